// The stand-in launch library. Instead of starting a Java tool it prints, on
// standard output, what the launcher asked it to start, and returns the exit
// code chosen by the caller. Its own environment variables:
//   KELPRA_STANDIN_EXIT     the launch result (a decimal number; default 0)
//   KELPRA_STANDIN_NO_ARGS  present: KELPRA_GetStdArgc reports 0 arguments
//   KELPRA_STANDIN_ARGC     a negative decimal number: KELPRA_GetStdArgc
//                           reports it (a broken library's count)
//   KELPRA_STANDIN_NO_MEMORY  present: KELPRA_MemAlloc returns null
//   KELPRA_STANDIN_NO_RECORDS present: KELPRA_GetStdArgs returns null while
//                           KELPRA_GetStdArgc still counts the arguments
//   KELPRA_STANDIN_TRACE    present: each call prints one line as it arrives
// A launcher is a single-threaded process that calls each operation once, so
// the state below is plain process-wide storage.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "command_line_split.h"
#include "kelpra.h"

namespace {

constexpr int kMaxCalls = 32;

// Readable in place of an argument text, should a caller take the record's
// second half for a text pointer.
const char kRecordOwnMarker[] = "(second half of an argument record)";

struct StandinState {
    const char* calls[kMaxCalls];  // operation names, in the order received
    int callCount;                 // may exceed kMaxCalls; the rest is counted only
    int argFlagCalls;
    KelpraBool firstArgFlag;
    KelpraBool secondArgFlag;
    char* commandLine;             // copy of what KELPRA_CmdToArgs received
    char* texts;                   // the split arguments, owned here until exit
    KelpraArg* records;
    int recordCount;
    void* block;                   // the last block handed out by KELPRA_MemAlloc
    size_t blockSize;
};

StandinState gState;

bool envPresent(const char* name) {
    return getenv(name) != nullptr;
}

void noteCall(const char* name) {
    if (gState.callCount < kMaxCalls)
        gState.calls[gState.callCount] = name;
    gState.callCount++;
    if (envPresent("KELPRA_STANDIN_TRACE")) {
        printf("kelpra stand-in: %s\n", name);
        fflush(stdout);
    }
}

const char* orNull(const char* text) {
    return text != nullptr ? text : "(null)";
}

void printCalls() {
    printf("calls:");
    int shown = gState.callCount < kMaxCalls ? gState.callCount : kMaxCalls;
    for (int i = 0; i < shown; i++)
        printf(" %s", gState.calls[i]);
    if (gState.callCount > shown)
        printf(" ... (%d in all)", gState.callCount);
    printf("\n");
}

void printList(const char* title, int count, const char* const* list) {
    printf("%s: %d\n", title, count);
    if (count <= 0)
        return;
    if (list == nullptr) {
        printf("  (null list)\n");
        return;
    }
    for (int i = 0; i < count; i++)
        printf("  [%d] %s\n", i, orNull(list[i]));
}

bool isLibraryText(const char* text) {
    for (int i = 0; i < gState.recordCount; i++) {
        if (gState.records[i].text == text)
            return true;
    }
    return false;
}

// Only the block this library handed out is read, and only as far as it goes:
// anything else the caller passed is reported, not followed.
void printArguments(int argCount, char** args) {
    printf("arguments: %d\n", argCount);
    if (argCount < 0)
        return;
    if (args == nullptr) {
        printf("  vector: (null)\n");
        return;
    }
    if (args != gState.block) {
        printf("  vector: not the block from KELPRA_MemAlloc\n");
        return;
    }
    size_t entries = gState.blockSize / sizeof(char*);
    for (size_t i = 0; i < entries && i <= static_cast<size_t>(argCount); i++) {
        const char* text = args[i];
        if (i == static_cast<size_t>(argCount))
            printf("  [%zu] %s\n", i, text == nullptr ? "(null)" : "NOT NULL");
        else if (text == nullptr)
            printf("  [%zu] (null)\n", i);
        else if (i < static_cast<size_t>(gState.recordCount) && text == gState.records[i].text)
            printf("  [%zu] %s\n", i, text);
        else if (isLibraryText(text))
            printf("  [%zu] %s (out of place)\n", i, text);
        else
            printf("  [%zu] (not one of the library's texts)\n", i);
    }
    if (entries <= static_cast<size_t>(argCount))
        printf("  vector: block too small for %d entries\n", argCount + 1);
}

// The 32-bit number in environment variable `name`; `fallback` when it is
// unset, empty or no such number (said on standard error).
int envNumber(const char* name, int fallback) {
    const char* text = getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < -2147483647L - 1 || value > 2147483647L) {
        fprintf(stderr, "kelpra stand-in: %s is not a 32-bit number: %s\n", name, text);
        return fallback;
    }
    return static_cast<int>(value);
}

int launchResult() {
    return envNumber("KELPRA_STANDIN_EXIT", 0);
}

}  // namespace

KELPRA_API void KELPRA_InitArgProcessing(KelpraBool firstArgFlag, KelpraBool secondArgFlag) {
    noteCall("KELPRA_InitArgProcessing");
    gState.argFlagCalls++;
    gState.firstArgFlag = firstArgFlag;
    gState.secondArgFlag = secondArgFlag;
}

KELPRA_API void KELPRA_CmdToArgs(char* commandLine) {
    noteCall("KELPRA_CmdToArgs");
    free(gState.commandLine);
    free(gState.texts);
    free(gState.records);
    gState.commandLine = nullptr;
    gState.texts = nullptr;
    gState.records = nullptr;
    gState.recordCount = 0;
    if (commandLine == nullptr)
        return;
    size_t size = splitBufferSize(commandLine);
    gState.commandLine = strdup(commandLine);
    gState.texts = static_cast<char*>(malloc(size));
    if (gState.commandLine == nullptr || gState.texts == nullptr)
        return;
    int count = splitCommandLine(commandLine, gState.texts, size);
    if (count <= 0)
        return;
    gState.records = static_cast<KelpraArg*>(calloc(count, sizeof(KelpraArg)));
    if (gState.records == nullptr)
        return;
    char* text = gState.texts;
    for (int i = 0; i < count; i++) {
        gState.records[i].text = text;
        gState.records[i].libraryOwn = reinterpret_cast<uintptr_t>(kRecordOwnMarker);
        text += strlen(text) + 1;
    }
    gState.recordCount = count;
}

KELPRA_API int KELPRA_GetStdArgc(void) {
    noteCall("KELPRA_GetStdArgc");
    if (envPresent("KELPRA_STANDIN_NO_ARGS"))
        return 0;
    // Only a negative count is taken: a larger one than the split's would
    // make the caller read past the records.
    int count = envNumber("KELPRA_STANDIN_ARGC", 0);
    return count < 0 ? count : gState.recordCount;
}

// The block is filled with a pattern, so entries the caller leaves unset do
// not pass for null.
KELPRA_API void* KELPRA_MemAlloc(size_t byteCount) {
    noteCall("KELPRA_MemAlloc");
    if (envPresent("KELPRA_STANDIN_NO_MEMORY")) {
        gState.block = nullptr;
        gState.blockSize = 0;
        return nullptr;
    }
    void* block = malloc(byteCount != 0 ? byteCount : 1);
    if (block != nullptr)
        memset(block, 0xA5, byteCount);
    gState.block = block;
    gState.blockSize = block != nullptr ? byteCount : 0;
    return block;
}

KELPRA_API KelpraArg* KELPRA_GetStdArgs(void) {
    noteCall("KELPRA_GetStdArgs");
    if (envPresent("KELPRA_STANDIN_NO_RECORDS"))
        return nullptr;
    return gState.records;
}

KELPRA_API int KELPRA_Launch(int argCount, char** args, int fixedOptionCount, const char* const* fixedOptions,
                             int secondCount, const char* const* secondList, const char* fullVersion,
                             const char* dotVersion, const char* programName, const char* launcherName,
                             KelpraBool flagA, KelpraBool flagB, KelpraBool flagC, int numberD) {
    noteCall("KELPRA_Launch");
    printf("kelpra stand-in: launch\n");
    printCalls();
    if (gState.argFlagCalls > 0)
        printf("argument processing flags: %u %u\n", gState.firstArgFlag, gState.secondArgFlag);
    else
        printf("argument processing flags: never set\n");
    printf("command line: %s\n", orNull(gState.commandLine));
    printf("memory block: %zu bytes\n", gState.blockSize);
    printf("program name: %s\n", orNull(programName));
    printf("launcher name: %s\n", orNull(launcherName));
    printf("full version: %s\n", orNull(fullVersion));
    printf("dot version: %s\n", orNull(dotVersion));
    printf("launch flags: A=%u B=%u C=%u\n", flagA, flagB, flagC);
    printf("launch number D: %d\n", numberD);
    printList("fixed options", fixedOptionCount, fixedOptions);
    printList("second list", secondCount, secondList);
    if (secondList == nullptr)
        printf("  second list pointer: null\n");
    printArguments(argCount, args);
    fflush(stdout);
    return launchResult();
}
