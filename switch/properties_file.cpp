#include "properties_file.h"

#include <windows.h>

#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

const char kBridgeKey[] = "assistive_technologies";
const char kMagnifierKey[] = "screen_magnifier_present";
const char kBridgeLine[] = "assistive_technologies=com.vesper.java.accessibility.Tessel\n";
const char kCommentedBridgeLine[] = "#assistive_technologies=com.vesper.java.accessibility.Tessel\n";
const char kMagnifierLine[] = "screen_magnifier_present=true\n";
const char kCommentedMagnifierLine[] = "#screen_magnifier_present=true\n";

const char kPropertiesName[] = "\\.accessibility.properties";
const char kTempName[] = "\\.acce$$ibility.properties";

// A 233-character profile and the 26-character file name fill a 260-byte
// path exactly, so nothing longer is accepted.
const size_t kMaxProfileLength = 233;
const size_t kPathSize = 260;
const int kProfileTooLong = 123;
const int kProfileNotSet = ERROR_ENVVAR_NOT_FOUND;

// The two keys in the order in which enable adds their lines at the end.
struct KeyLines {
    const char* key;
    const char* line;
    const char* commentedLine;
};

const KeyLines kKeyLines[] = {
    {kBridgeKey, kBridgeLine, kCommentedBridgeLine},
    {kMagnifierKey, kMagnifierLine, kCommentedMagnifierLine},
};
const size_t kKeyCount = sizeof kKeyLines / sizeof kKeyLines[0];

// One line of the input, pointing into it; `length` counts the "\n" when the
// line has one. Files may hold zero bytes, so lengths, never terminators.
struct Line {
    const char* text;
    size_t length;
};

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whole-line comparison, ASCII letters folded. The last line of a file may
// lack its "\n"; it still counts as the fixed line it spells.
bool equalsIgnoringCase(const Line* line, const char* fixed) {
    size_t fixedLength = strlen(fixed);
    bool hasLineEnd = line->length > 0 && line->text[line->length - 1] == '\n';
    if (!hasLineEnd)
        fixedLength--;
    if (line->length != fixedLength)
        return false;
    for (size_t i = 0; i < fixedLength; i++) {
        if (foldAscii(line->text[i]) != foldAscii(fixed[i]))
            return false;
    }
    return true;
}

// Keys are matched case-sensitively anywhere in the line.
bool mentions(const Line* line, const char* key) {
    size_t keyLength = strlen(key);
    for (size_t i = 0; i + keyLength <= line->length; i++) {
        if (memcmp(line->text + i, key, keyLength) == 0)
            return true;
    }
    return false;
}

// Only blanks are skipped before the "#": a tab in front makes the line active.
bool isCommented(const Line* line) {
    size_t i = 0;
    while (i < line->length && line->text[i] == ' ')
        i++;
    return i < line->length && line->text[i] == '#';
}

void writeAsRead(const Line* line, std::string* out) {
    out->append(line->text, line->length);
}

void writeCommentedOut(const Line* line, std::string* out) {
    out->push_back('#');
    out->append(line->text, line->length);
}

// A line the rewrite adds always starts a line of its own, even after a last
// line that came without a line end.
void writeFixedLine(const char* fixed, std::string* out) {
    if (!out->empty() && out->back() != '\n')
        out->push_back('\n');
    out->append(fixed);
}

bool nextLine(const char* text, size_t length, size_t* offset, Line* line) {
    if (*offset >= length)
        return false;
    const char* start = text + *offset;
    const void* end = memchr(start, '\n', length - *offset);
    line->text = start;
    line->length = end ? static_cast<size_t>(static_cast<const char*>(end) - start) + 1 : length - *offset;
    *offset += line->length;
    return true;
}

// Returns true when the line belonged to `key` and has been written.
bool enableLine(const Line* line, const KeyLines* key, bool* seen, std::string* out) {
    if (equalsIgnoringCase(line, key->commentedLine)) {
        writeFixedLine(key->line, out);
        *seen = true;
    } else if (equalsIgnoringCase(line, key->line)) {
        writeAsRead(line, out);
        *seen = true;
    } else if (mentions(line, key->key)) {
        if (isCommented(line)) {
            writeAsRead(line, out);
        } else {
            writeCommentedOut(line, out);
            writeFixedLine(key->line, out);
            *seen = true;
        }
    } else {
        return false;
    }
    return true;
}

// The C runtime's own report of `errorNumber` on standard error, after the
// message on standard output.
void reportFailure(int errorNumber) {
    errno = errorNumber;
    perror("Error");
}

// rename() and remove() set errno from the Windows error; MoveFileExA does not,
// so its failures are mapped the same way for the message and the exit code.
struct ErrorMapping {
    DWORD windowsError;
    int errorNumber;
};

const ErrorMapping kErrorMappings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},     {ERROR_PATH_NOT_FOUND, ENOENT},    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_FILENAME_EXCED_RANGE, ENOENT}, {ERROR_ACCESS_DENIED, EACCES},   {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},     {ERROR_WRITE_PROTECT, EACCES},     {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILE_EXISTS, EEXIST},        {ERROR_NOT_SAME_DEVICE, EXDEV},    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},   {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
};

int errorNumberFor(DWORD windowsError) {
    for (const ErrorMapping& mapping : kErrorMappings) {
        if (mapping.windowsError == windowsError)
            return mapping.errorNumber;
    }
    return EINVAL;
}

// errno after a failed stdio call; a runtime that failed without saying why
// still must not be taken for success.
int currentErrorNumber() {
    return errno != 0 ? errno : EIO;
}

int buildPaths(char* path, size_t pathSize, char* tempPath, size_t tempPathSize) {
    const char* profilePath = getenv("USERPROFILE");
    // Without a profile the paths would name the root of the current drive.
    if (profilePath == nullptr || profilePath[0] == '\0') {
        fputs("The USERPROFILE environment variable is not set.\n", stdout);
        return kProfileNotSet;
    }
    if (strlen(profilePath) > kMaxProfileLength) {
        fputs("The USERPROFILE environment variable is too long.\n", stdout);
        fputs("It must be no longer than 233 characters.\n", stdout);
        return kProfileTooLong;
    }
    snprintf(path, pathSize, "%s%s", profilePath, kPropertiesName);
    snprintf(tempPath, tempPathSize, "%s%s", profilePath, kTempName);
    return 0;
}

// Writes `bytes` in text mode and makes sure they reached the disk before the
// stream is given up; 0 or the C runtime error number.
int writeAndClose(FILE* file, const char* bytes, size_t length) {
    errno = 0;
    int result = 0;
    if (fwrite(bytes, 1, length, file) != length || fflush(file) != 0 || _commit(_fileno(file)) != 0)
        result = currentErrorNumber();
    if (fclose(file) != 0 && result == 0)
        result = currentErrorNumber();
    return result;
}

int readWhole(FILE* file, std::string* text) {
    char chunk[4096];
    errno = 0;
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text->append(chunk, got);
    return ferror(file) ? currentErrorNumber() : 0;
}

// Enable with no properties file: a new file with the two lines.
int createEnabledFile(const char* path) {
    FILE* file = fopen(path, "w");
    if (file == nullptr) {
        int result = errno;
        printf("Couldn't create file: %s\n", path);
        reportFailure(result);
        return result;
    }
    std::string lines = std::string(kBridgeLine) + kMagnifierLine;
    int result = writeAndClose(file, lines.data(), lines.size());
    if (result != 0) {
        // A half-written file would be read by every Java virtual machine.
        remove(path);
        printf("Couldn't write file: %s\n", path);
        reportFailure(result);
    }
    return result;
}

// Reads the properties file into `text`; 0, or a failure already reported.
// `*missing` tells that there is no file at all.
int readPropertiesFile(const char* path, std::string* text, bool* missing) {
    *missing = false;
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        int result = errno;
        if (result == ENOENT) {
            *missing = true;
            return 0;
        }
        // A file that is there but cannot be read is not a file that is off.
        printf("Couldn't open file: %s\n", path);
        reportFailure(result);
        return result;
    }
    int result = readWhole(file, text);
    fclose(file);
    if (result != 0) {
        printf("Couldn't read file: %s\n", path);
        reportFailure(result);
    }
    return result;
}

// The new content goes to the temporary file first and then takes the
// properties file's place in one step, so the file is never absent or partial.
int replaceThroughTempFile(const char* path, const char* tempPath, const std::string* content) {
    FILE* temp = fopen(tempPath, "w");
    if (temp == nullptr) {
        int result = errno;
        printf("Couldn't open temp file: %s\n", tempPath);
        reportFailure(result);
        return result;
    }
    int result = writeAndClose(temp, content->data(), content->size());
    if (result != 0) {
        remove(tempPath);
        printf("Couldn't write temp file: %s\n", tempPath);
        reportFailure(result);
        return result;
    }
    if (!MoveFileExA(tempPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        result = errorNumberFor(GetLastError());
        printf("Couldn't rename %s to %s.\n", tempPath, path);
        reportFailure(result);
        return result;
    }
    return 0;
}

}  // namespace

void rewriteForEnable(const char* text, size_t length, std::string* out) {
    bool seen[kKeyCount] = {};
    size_t offset = 0;
    Line line;
    while (nextLine(text, length, &offset, &line)) {
        // The first key wins: a line naming both is a bridge line only.
        bool handled = false;
        for (size_t k = 0; k < kKeyCount && !handled; k++)
            handled = enableLine(&line, &kKeyLines[k], &seen[k], out);
        if (!handled)
            writeAsRead(&line, out);
    }
    for (size_t k = 0; k < kKeyCount; k++) {
        if (!seen[k])
            writeFixedLine(kKeyLines[k].line, out);
    }
}

void rewriteForDisable(const char* text, size_t length, std::string* out) {
    size_t offset = 0;
    Line line;
    while (nextLine(text, length, &offset, &line)) {
        bool active = false;
        for (const KeyLines& key : kKeyLines) {
            if (mentions(&line, key.key)) {
                active = !isCommented(&line);
                break;
            }
        }
        if (active)
            writeCommentedOut(&line, out);
        else
            writeAsRead(&line, out);
    }
}

int updatePropertiesFile(bool enable) {
    char path[kPathSize];
    char tempPath[kPathSize];
    int result = buildPaths(path, sizeof path, tempPath, sizeof tempPath);
    if (result != 0)
        return result;

    try {
        std::string text;
        bool missing = false;
        result = readPropertiesFile(path, &text, &missing);
        if (result != 0)
            return result;
        if (missing)
            return enable ? createEnabledFile(path) : 0;

        std::string content;
        content.reserve(text.size() + sizeof kBridgeLine + sizeof kMagnifierLine);
        if (enable)
            rewriteForEnable(text.data(), text.size(), &content);
        else
            rewriteForDisable(text.data(), text.size(), &content);
        return replaceThroughTempFile(path, tempPath, &content);
    } catch (const std::bad_alloc&) {
        // A properties file too large to hold in memory is left as it is.
        printf("Couldn't read file: %s\n", path);
        reportFailure(ENOMEM);
        return ENOMEM;
    }
}
