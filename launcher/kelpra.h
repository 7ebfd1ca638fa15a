// The six operations of the runtime's launch library kelpra.dll, linked by
// import. The library owns every text and record it hands out; the launchers
// never free any of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef KELPRA_BUILDING_LIBRARY
#define KELPRA_API extern "C" __declspec(dllexport)
#else
#define KELPRA_API extern "C" __declspec(dllimport)
#endif

// The library's booleans are one byte wide: 1 true, 0 false.
typedef unsigned char KelpraBool;

// One argument as the library keeps it, 16 bytes: the text, then 8 bytes that
// belong to the library and that callers do not read.
struct KelpraArg {
    char* text;
    uint64_t libraryOwn;
};
static_assert(sizeof(KelpraArg) == 16, "the library's argument record is 16 bytes");
static_assert(sizeof(KelpraBool) == 1, "the library's booleans are one byte");

KELPRA_API void KELPRA_InitArgProcessing(KelpraBool firstArgFlag, KelpraBool secondArgFlag);
KELPRA_API void KELPRA_CmdToArgs(char* commandLine);
KELPRA_API int KELPRA_GetStdArgc(void);
KELPRA_API void* KELPRA_MemAlloc(size_t byteCount);
KELPRA_API KelpraArg* KELPRA_GetStdArgs(void);
KELPRA_API int KELPRA_Launch(int argCount, char** args, int fixedOptionCount, const char* const* fixedOptions,
                             int secondCount, const char* const* secondList, const char* fullVersion,
                             const char* dotVersion, const char* programName, const char* launcherName,
                             KelpraBool flagA, KelpraBool flagB, KelpraBool flagC, int numberD);
