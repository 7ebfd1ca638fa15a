#include "properties_file.h"

#include <windows.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "properties_rewrite.h"

namespace {

const wchar_t kProfileVariable[] = L"USERPROFILE";
const wchar_t kPropertiesName[] = L"\\.accessibility.properties";
const wchar_t kTempName[] = L"\\.acce$$ibility.properties";

// A 233-unit profile and the 26-character file name fill a path of 260
// units exactly, so nothing longer is accepted. Units are UTF-16 units.
const size_t kMaxProfileUnits = 233;
const int kProfileTooLong = 123;
const int kProfileNotSet = ERROR_ENVVAR_NOT_FOUND;

// How long a run waits for another program that holds the temporary file
// (as a second run does), and for one that holds the properties file open
// against its replacement (a Java virtual machine reading it, or the run
// before this one closing the file it has just put in place).
const DWORD kTempWaitMs = 5000;
const DWORD kReplaceWaitMs = 1000;
const DWORD kRetryPauseMs = 10;

// Larger files are read and written in pieces of this size; what the rewrite
// writes between runs of the input is gathered up to kGatherBytes.
const DWORD kPieceBytes = 1u << 26;
const size_t kGatherBytes = 1u << 20;

// The paths as the file calls take them, and as the messages show them.
// `tempFinal` is where the temporary name leads when nothing but a file of
// its own stands there (its folder's final path and its name); empty when
// the folder's final path is not known.
struct FilePaths {
    std::wstring path;
    std::wstring tempPath;
    std::wstring tempFinal;
    std::string pathText;
    std::string tempPathText;
};

// The C runtime's own report of `errorNumber` on standard error, after the
// message on standard output.
void reportFailure(int errorNumber) {
    errno = errorNumber;
    perror("Error");
}

// The file calls report Windows errors; the messages and the exit code use
// the C runtime's numbers for them, as its own file functions would.
struct ErrorMapping {
    DWORD windowsError;
    int errorNumber;
};

const ErrorMapping kErrorMappings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},     {ERROR_PATH_NOT_FOUND, ENOENT},    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_FILENAME_EXCED_RANGE, ENOENT}, {ERROR_ACCESS_DENIED, EACCES},   {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},     {ERROR_WRITE_PROTECT, EACCES},     {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILE_EXISTS, EEXIST},        {ERROR_NOT_SAME_DEVICE, EXDEV},    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},   {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_OUTOFMEMORY, ENOMEM},
};

int errorNumberFor(DWORD windowsError) {
    for (const ErrorMapping& mapping : kErrorMappings) {
        if (mapping.windowsError == windowsError)
            return mapping.errorNumber;
    }
    return EINVAL;
}

// Messages are 8-bit text in the ANSI code page; what it lacks shows as "?".
std::string ansiText(const std::wstring& text) {
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                     nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr, nullptr);
    return out;
}

void printFailure(const char* format, const std::string& path, int errorNumber) {
    printf(format, path.c_str());
    reportFailure(errorNumber);
}

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

// A path as people write it: the final paths that Windows gives carry the
// long-path prefix.
std::wstring shownPath(const std::wstring& path) {
    if (startsWith(path, kLongUncPrefix))
        return L"\\\\" + path.substr(wcslen(kLongUncPrefix));
    if (startsWith(path, kLongPrefix))
        return path.substr(wcslen(kLongPrefix));
    return path;
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring folderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

bool finalPathOfHandle(HANDLE handle, std::wstring* out) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; attempt++) {
        DWORD units = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()), 0);
        if (units == 0)
            return false;
        if (units < buffer.size()) {
            buffer.resize(units);
            *out = buffer;
            return true;
        }
        buffer.assign(units + 1, L'\0');
    }
    return false;
}

// Where `path` leads once every link on the way is followed, without
// opening it for reading or writing.
bool finalPathOf(const std::wstring& path, std::wstring* out) {
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool found = finalPathOfHandle(handle, out);
    CloseHandle(handle);
    return found;
}

// A properties file that is a link (into a dotfiles folder, say) stays a
// link: the file it leads to is the one rewritten, through a temporary file
// beside it. A link that leads nowhere reads as no file.
void followLink(FilePaths* paths) {
    std::wstring target;
    if (!finalPathOf(paths->path, &target) || sameName(shownPath(target), paths->path))
        return;
    paths->path = target;
    paths->tempPath = folderOf(target) + kTempName;
}

// The profile folder as UTF-16, straight from the environment: a conversion
// to the ANSI code page could name another folder.
int buildPaths(FilePaths* paths) {
    std::wstring profile;
    DWORD units = GetEnvironmentVariableW(kProfileVariable, nullptr, 0);
    while (units > 0) {
        profile.resize(units);
        DWORD got = GetEnvironmentVariableW(kProfileVariable, &profile[0], units);
        if (got < units) {
            profile.resize(got);
            break;
        }
        units = got;  // it grew meanwhile
    }
    // Without a profile the paths would name the root of the current drive.
    if (profile.empty()) {
        fputs("The USERPROFILE environment variable is not set.\n", stdout);
        return kProfileNotSet;
    }
    if (profile.size() > kMaxProfileUnits) {
        fputs("The USERPROFILE environment variable is too long.\n", stdout);
        fputs("It must be no longer than 233 characters.\n", stdout);
        return kProfileTooLong;
    }
    paths->path = profile + kPropertiesName;
    paths->tempPath = profile + kTempName;
    followLink(paths);
    paths->tempFinal.clear();
    std::wstring tempFolder = folderOf(paths->tempPath);
    if (finalPathOf(tempFolder, &paths->tempFinal))
        paths->tempFinal += kTempName;
    paths->pathText = ansiText(shownPath(paths->path));
    paths->tempPathText = ansiText(shownPath(paths->tempPath));
    return 0;
}

bool isMissing(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

struct HandleHolder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~HandleHolder() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

// The temporary file, held from its creation until it has become the
// properties file. Holding it is what keeps a second run out: it is created
// only where none exists, and its writing is not shared. Unless `placed`,
// it is deleted while still held, so that it can never be another run's.
struct TempFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool placed = false;
    ~TempFile() {
        if (handle == INVALID_HANDLE_VALUE)
            return;
        if (!placed) {
            FILE_DISPOSITION_INFO disposition = {TRUE};
            SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
        }
        CloseHandle(handle);
    }
};

// Puts an empty file of this run's own in place of whatever stands at the
// temporary name, by renaming it there: a rename replaces a link itself,
// never what the link leads to. The name then holds an ordinary stale file.
// A held file is never replaced: the rename fails onto it.
DWORD replaceTempName(const FilePaths* paths) {
    std::wstring folder = folderOf(paths->tempPath);
    for (unsigned attempt = 0; attempt < 16; attempt++) {
        wchar_t name[32];
        swprintf(name, 32, L"\\.acce$$%08lx.tmp",
                 static_cast<unsigned long>(GetCurrentProcessId() * 40503u + GetTickCount() + attempt * 7919u));
        std::wstring scratch = folder + name;
        HANDLE file = CreateFileW(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return error;
        }
        CloseHandle(file);
        if (MoveFileExW(scratch.c_str(), paths->tempPath.c_str(), MOVEFILE_REPLACE_EXISTING))
            return 0;
        DWORD error = GetLastError();
        DeleteFileW(scratch.c_str());
        return error;
    }
    return ERROR_FILE_EXISTS;
}

// Whether what is at the temporary name leads to another file than the name
// itself: Windows opens a link itself with FILE_FLAG_OPEN_REPARSE_POINT,
// Wine follows it, and only the final path tells. A handle without one is
// the name's own.
bool leadsElsewhere(const FilePaths* paths, HANDLE handle) {
    std::wstring leadsTo;
    if (!finalPathOfHandle(handle, &leadsTo))
        return false;
    return paths->tempFinal.empty() ? !sameName(shownPath(leadsTo), paths->tempPath)
                                    : !sameName(leadsTo, paths->tempFinal);
}

// A temporary file that nobody holds open was left by a run that died: it is
// deleted, which only succeeds while nobody has it open. Only the name's own
// file is opened for deletion, and deleted once the handle shows it is that;
// anything that leads elsewhere (a link) is replaced as a name, and what it
// leads to is never opened but to read where it is. 0 when it is gone;
// ERROR_FILE_NOT_FOUND when nothing could be opened at the name.
DWORD removeStaleTemp(const FilePaths* paths) {
    const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE look = CreateFileW(paths->tempPath.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (look == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return ERROR_FILE_NOT_FOUND;
    } else {
        bool elsewhere = leadsElsewhere(paths, look);
        CloseHandle(look);
        if (elsewhere)
            return replaceTempName(paths);
    }
    HANDLE stale = CreateFileW(paths->tempPath.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (stale == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    }
    // It may have been put there since the look.
    bool elsewhere = leadsElsewhere(paths, stale);
    DWORD error = 0;
    if (!elsewhere) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (!SetFileInformationByHandle(stale, FileDispositionInfo, &disposition, sizeof disposition))
            error = GetLastError();
    }
    CloseHandle(stale);
    if (elsewhere)
        error = replaceTempName(paths);
    return error;
}

// Creates and holds the temporary file. Once another program has been seen
// holding it (a second run does), this run waits up to kTempWaitMs, however
// often the name is free for a moment in between; a file that cannot be
// removed for another reason (on Windows also one that is being deleted)
// gets kReplaceWaitMs. 0 or a Windows error code; `*inUse` tells that
// another program held it.
DWORD takeTempFile(const FilePaths* paths, TempFile* temp, bool* inUse) {
    *inUse = false;
    DWORD start = GetTickCount();
    bool removedOnce = false;
    bool heldSeen = false;
    int goneInARow = 0;
    for (;;) {
        temp->handle = CreateFileW(paths->tempPath.c_str(), GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
        if (temp->handle != INVALID_HANDLE_VALUE)
            return 0;
        DWORD error = GetLastError();
        // Windows refuses access, rather than saying it exists, to a file
        // that is being deleted.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
            return error;
        DWORD attributes = GetFileAttributesW(paths->tempPath.c_str());
        DWORD removal = 0;    // 0: it is gone (meanwhile, or removed now)
        bool gone = false;
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            DWORD lookup = GetLastError();
            gone = lookup == ERROR_FILE_NOT_FOUND || lookup == ERROR_PATH_NOT_FOUND;
            if (gone && error == ERROR_ACCESS_DENIED)
                return error;    // the folder refuses new files
            if (!gone && lookup != ERROR_ACCESS_DENIED) {
                // A link to something that cannot be looked at.
                removal = removeStaleTemp(paths);
                if (removal != 0 && removal != ERROR_SHARING_VIOLATION)
                    return removal;
            } else if (!gone) {
                removal = ERROR_ACCESS_DENIED;
            }
        } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
            // Not something a run leaves behind, and not ours to remove.
            return ERROR_ACCESS_DENIED;
        } else {
            removal = removeStaleTemp(paths);
            gone = removal == ERROR_FILE_NOT_FOUND;
            if (gone)
                removal = 0;
            else if (removal != 0 && removal != ERROR_SHARING_VIOLATION && removal != ERROR_ACCESS_DENIED)
                return removal;
        }
        // Gone between the creation and the look: another run took it away,
        // or (under Wine) it is a link that leads nowhere, which exists only
        // for the creation and which only a rename reaches.
        goneInARow = gone ? goneInARow + 1 : 0;
        if (goneInARow >= 2) {
            removal = replaceTempName(paths);
            if (removal != 0 && removal != ERROR_ACCESS_DENIED)
                return removal;
        }
        heldSeen = heldSeen || removal == ERROR_SHARING_VIOLATION;
        DWORD waited = GetTickCount() - start;
        if (waited >= kTempWaitMs || (!heldSeen && waited >= kReplaceWaitMs)) {
            *inUse = heldSeen;
            if (heldSeen)
                return ERROR_SHARING_VIOLATION;
            return removal != 0 ? removal : error;
        }
        // Creation is tried again at once after the first removal, after a
        // pause otherwise.
        if (removal != 0 || removedOnce || goneInARow > 1)
            Sleep(kRetryPauseMs);
        removedOnce = removedOnce || (removal == 0 && !gone);
    }
}

// The file's bytes as stored. 0, or a failure already reported; `*missing`
// tells that there is no file at all, `*readOnly` that it has the read-only
// attribute (Windows would refuse to replace it, and under Wine it would be
// replaced all the same).
int readPropertiesFile(const FilePaths* paths, std::unique_ptr<char[]>* text, size_t* length, bool* missing,
                       bool* readOnly) {
    *missing = false;
    *readOnly = false;
    *length = 0;
    HandleHolder file;
    // Sharing deletion too lets this run read the file that the run before
    // it has just put in place while that run still holds it.
    file.handle = CreateFileW(paths->path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            *missing = true;
            return 0;
        }
        // A file that is there but cannot be read is not a file that is off.
        int result = errorNumberFor(error);
        printFailure("Couldn't open file: %s\n", paths->pathText, result);
        return result;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file.handle, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        *readOnly = true;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file.handle, &size);
    // One byte more than the size, so that the end is seen without growing.
    size_t capacity = static_cast<size_t>(size.QuadPart) + 1;
    text->reset(new char[capacity]);
    for (;;) {
        if (*length == capacity) {
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            memcpy(larger.get(), text->get(), *length);
            text->swap(larger);
            capacity *= 2;
        }
        DWORD piece = static_cast<DWORD>(capacity - *length < kPieceBytes ? capacity - *length : kPieceBytes);
        DWORD got = 0;
        if (!ReadFile(file.handle, text->get() + *length, piece, &got, nullptr)) {
            int result = errorNumberFor(GetLastError());
            printFailure("Couldn't read file: %s\n", paths->pathText, result);
            return result;
        }
        if (got == 0)
            return 0;
        *length += got;
    }
}

// Writes what a rewrite gives into the held temporary file: small pieces
// are gathered first, long runs of the input go to the file as they are.
// After the first failure nothing more is written.
struct TempWriter {
    HANDLE handle;
    std::unique_ptr<char[]> gathered;
    size_t used;
    DWORD error;
};

void writeThrough(TempWriter* writer, const char* bytes, size_t length) {
    while (length > 0 && writer->error == 0) {
        DWORD piece = static_cast<DWORD>(length < kPieceBytes ? length : kPieceBytes);
        DWORD written = 0;
        if (!WriteFile(writer->handle, bytes, piece, &written, nullptr) || written == 0) {
            writer->error = GetLastError();
            if (writer->error == 0)
                writer->error = ERROR_WRITE_FAULT;
        }
        bytes += written;
        length -= written;
    }
}

void flushGathered(TempWriter* writer) {
    writeThrough(writer, writer->gathered.get(), writer->used);
    writer->used = 0;
}

void writeToTemp(void* context, const char* bytes, size_t length) {
    TempWriter* writer = static_cast<TempWriter*>(context);
    if (writer->used + length <= kGatherBytes) {
        memcpy(writer->gathered.get() + writer->used, bytes, length);
        writer->used += length;
        return;
    }
    flushGathered(writer);
    if (length >= kGatherBytes) {
        writeThrough(writer, bytes, length);
    } else {
        memcpy(writer->gathered.get(), bytes, length);
        writer->used = length;
    }
}

// Rewrites `text` into the held temporary file and makes sure all of it
// reached the disk before the file takes the properties file's place.
// A step that could not change the file, told only once the run knows that
// the file cannot be left as it is.
struct StepFailure {
    std::string message;    // on standard output
    int errorNumber = 0;    // reported on standard error; 0: no failure
};

void setFailure(StepFailure* failure, const std::string& message, int errorNumber) {
    failure->message = message;
    failure->errorNumber = errorNumber;
}

void printStepFailure(const StepFailure* failure) {
    fputs(failure->message.c_str(), stdout);
    reportFailure(failure->errorNumber);
}

void writeTempFile(const FilePaths* paths, const TempFile* temp, bool enable, const char* text, size_t length,
                   EnableNote* note, StepFailure* failure) {
    TempWriter writer = {temp->handle, std::unique_ptr<char[]>(new char[kGatherBytes]), 0, 0};
    RewriteSink sink = {writeToTemp, &writer};
    note->stopLine = 0;
    if (enable)
        rewriteForEnable(text, length, &sink, note);
    else
        rewriteForDisable(text, length, &sink);
    flushGathered(&writer);
    if (writer.error == 0 && !FlushFileBuffers(temp->handle))
        writer.error = GetLastError();
    if (writer.error != 0)
        setFailure(failure, "Couldn't write temp file: " + paths->tempPathText + "\n", errorNumberFor(writer.error));
}

// The temporary file takes the properties file's place in one step, while it
// is still held, so that the file is never absent or partial.
void placeTempFile(const FilePaths* paths, TempFile* temp, StepFailure* failure) {
    DWORD start = GetTickCount();
    for (;;) {
        if (MoveFileExW(paths->tempPath.c_str(), paths->path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            temp->placed = true;
            return;
        }
        DWORD error = GetLastError();
        bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        if (!held || GetTickCount() - start >= kReplaceWaitMs) {
            setFailure(failure, "Couldn't rename " + paths->tempPathText + " to " + paths->pathText + ".\n",
                       errorNumberFor(error));
            return;
        }
        Sleep(kRetryPauseMs);
    }
}

int updateFile(const FilePaths* paths, bool enable) {
    bool missing = isMissing(paths->path);
    // Nothing to turn off, and nothing is created.
    if (missing && !enable)
        return 0;

    StepFailure failure;
    TempFile temp;
    bool inUse = false;
    DWORD error = takeTempFile(paths, &temp, &inUse);
    if (error != 0) {
        int result = errorNumberFor(error);
        if (inUse) {
            printFailure("The temp file is in use by another program: %s\n", paths->tempPathText, result);
            return result;
        }
        if (missing) {
            printFailure("Couldn't create file: %s\n", paths->pathText, result);
            return result;
        }
        setFailure(&failure, "Couldn't open temp file: " + paths->tempPathText + "\n", result);
    }

    // Read only now: a run that waited starts from what the one before it left.
    std::unique_ptr<char[]> text;
    size_t length = 0;
    bool readOnly = false;
    int result = readPropertiesFile(paths, &text, &length, &missing, &readOnly);
    if (result != 0)
        return result;
    if (missing && !enable)
        return 0;
    if (!missing && startsWithUtf16Mark(text.get(), length)) {
        printFailure("Couldn't change UTF-16 file, which Java cannot read: %s\n", paths->pathText, EILSEQ);
        return EILSEQ;
    }
    if (failure.errorNumber == 0 && readOnly)
        setFailure(&failure, "Couldn't change read-only file: " + paths->pathText + "\n", EACCES);

    if (failure.errorNumber == 0) {
        EnableNote note;
        writeTempFile(paths, &temp, enable, text.get(), length, &note, &failure);
        if (failure.errorNumber == 0)
            placeTempFile(paths, &temp, &failure);
        if (failure.errorNumber == 0) {
            if (note.stopLine != 0)
                fprintf(stderr,
                        "Line %zu of %s has a malformed \\uXXXX escape, after which Java reads nothing: the lines "
                        "that enable the Java Tessel were put before it.\n",
                        note.stopLine, paths->pathText.c_str());
            return 0;
        }
    }
    // What cannot be written but already reads as wanted is no failure.
    if (!missing && readsAsWanted(text.get(), length, enable)) {
        fprintf(stderr, "File %s left as it is: it cannot be changed, and Java already reads it as %s.\n",
                paths->pathText.c_str(), enable ? "enabled" : "disabled");
        return 0;
    }
    printStepFailure(&failure);
    return failure.errorNumber;
}

}  // namespace

int updatePropertiesFile(bool enable) {
    FilePaths paths;
    try {
        int result = buildPaths(&paths);
        if (result != 0)
            return result;
        return updateFile(&paths, enable);
    } catch (const std::bad_alloc&) {
        // A properties file too large to hold in memory is left as it is.
        printf("Couldn't read file: %s\n", paths.pathText.c_str());
        reportFailure(ENOMEM);
        return ENOMEM;
    }
}
