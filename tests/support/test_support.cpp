/*
 * Starts programs for tests, captures what they do, and helps with the folders, files and text
 * those tests compare. A captured run goes from run to runCommandLine, which repeats runOnce on
 * one particular start failure; runOnce builds the environment, wires three pipes and collects
 * output on two threads. startProcess is the other path: it redirects nothing and returns at once,
 * leaving the handles in a ChildProcess for waitExit and reset. Folder names are derived from
 * where the running executable lies, and text conversions use the ANSI code page.
 */
#include "test_support.h"

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace ts {

namespace {

// A null module handle means the executable of this process, so the result does not depend on the
// current directory. It has no trailing separator.
std::wstring moduleDir() {
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring quoteArg(const std::wstring& arg) {
    return L"\"" + arg + L"\"";
}

// A Unicode environment block: the current environment with `changes` applied.
std::vector<wchar_t> environmentBlock(const std::vector<EnvChange>& changes) {
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
        std::wstring entry(p);
        // Searching from index 1 splits "=C:=C:\work" into "=C:" and "C:\work"; from index 0 the
        // name would be empty.
        size_t eq = entry.find(L'=', 1);  // names like "=C:" start with '='
        if (eq == std::wstring::npos)
            continue;
        vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : changes) {
        // Every entry of that name goes first, ignoring case as Windows does, so a change to
        // "path" replaces "Path" instead of adding a second one. A change without a value stops
        // here and so removes the variable; of two changes to one name, the later wins.
        for (auto it = vars.begin(); it != vars.end();) {
            if (_wcsicmp(it->first.c_str(), name.c_str()) == 0)
                it = vars.erase(it);
            else
                ++it;
        }
        if (value)
            vars.emplace_back(name, *value);
    }
    // Layout that CreateProcessW expects: each "name=value" ends in a null, and one more null ends
    // the block.
    std::vector<wchar_t> out;
    for (const auto& [name, value] : vars) {
        std::wstring entry = name + L"=" + value;
        out.insert(out.end(), entry.begin(), entry.end());
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

// Reads until the pipe breaks, which happens only when every write handle to it is closed. The
// sink belongs to this thread until it is joined.
void drain(HANDLE pipe, std::string* sink) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0)
        sink->append(buf, got);
}

}  // namespace

std::wstring testDir() { return moduleDir(); }
// With the executable in C:\b\tests this gives C:\b, so binDir is C:\b\bin and simDir is C:\b\sim.
std::wstring buildDir() { return fs::path(moduleDir()).parent_path().wstring(); }
std::wstring binDir() { return buildDir() + L"\\bin"; }
std::wstring simDir() { return buildDir() + L"\\sim"; }

std::wstring makeScratchDir(const std::wstring& name) {
    // Wine reuses process ids from one run to the next, and what an earlier
    // run left may be deeper than remove_all reaches: the start time keeps
    // every run's folders apart.
    static const std::wstring run = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    static int counter = 0;
    // The counter separates calls within one process: asking twice for "a" gives folders ending in
    // -1 and -2.
    fs::path dir = fs::path(testDir()) / L"scratch" / (name + L"-" + run + L"-" + std::to_wstring(++counter));
    std::error_code ec;
    // A failed removal is ignored through ec, whereas create_directories has no error code and
    // throws if it fails.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir.wstring();
}

// Only the program path is quoted here; args is appended as given, so the caller quotes any
// argument that contains spaces.
RunResult run(const std::wstring& exe, const std::wstring& args, const RunOptions& options) {
    std::wstring commandLine = quoteArg(exe);
    if (!args.empty())
        commandLine += L" " + args;
    return runCommandLine(exe, commandLine, options);
}

namespace {

RunResult runOnce(const std::wstring& exe, const std::wstring& commandLine, const RunOptions& options) {
    RunResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite, inRead, inWrite;
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    CreatePipe(&errRead, &errWrite, &inherit, 0);
    CreatePipe(&inRead, &inWrite, &inherit, 0);
    // All six handles were created inheritable, so the parent's ends are taken out again. A child
    // holding its own copy of inWrite would never see the end of its standard input.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> env = environmentBlock(options.env);
    // CreateProcessW may write into the command line, so it gets a private, null-terminated copy.
    std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back(L'\0');
    BOOL ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                             env.data(), options.workingDir.empty() ? nullptr : options.workingDir.c_str(), &si,
                             &pi);
    // The error is fetched before the CloseHandle calls below, which could overwrite it.
    result.startError = ok ? 0 : GetLastError();
    // The child has its own copies of these ends. If the parent kept its write ends open, drain
    // would not see the end of the output and the joins below would hang.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    CloseHandle(inRead);
    if (!ok) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        CloseHandle(inWrite);
        return result;
    }
    result.started = true;
    // Both readers start before standard input is written. Otherwise a child that fills an output
    // pipe while the parent is still writing would leave each waiting for the other.
    std::thread outThread(drain, outRead, &result.out);
    std::thread errThread(drain, errRead, &result.err);
    DWORD written = 0;
    if (!options.stdinText.empty())
        WriteFile(inWrite, options.stdinText.data(), static_cast<DWORD>(options.stdinText.size()), &written, nullptr);
    // Closing the write end is what gives the child end of file, also when there was no text to
    // send.
    CloseHandle(inWrite);
    if (WaitForSingleObject(pi.hProcess, options.timeoutMs) == WAIT_TIMEOUT) {
        result.timedOut = true;
        TerminateProcess(pi.hProcess, 259);
        // TerminateProcess only requests the end; waiting here makes the exit code read below
        // final.
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    // The threads append to result, so both must finish before it is returned.
    outThread.join();
    errThread.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return result;
}

}  // namespace

// Makes up to four attempts, 200 ms apart. Only a run that never started is repeated, so the
// program's side effects cannot happen twice.
RunResult runCommandLine(const std::wstring& exe, const std::wstring& commandLine, const RunOptions& options) {
    RunResult result = runOnce(exe, commandLine, options);
    // Wine's CreateProcess fails now and then with ERROR_INTERNAL_ERROR on a
    // loaded machine; that says nothing about the program started.
    for (int retry = 0; retry < 3 && !result.started && result.startError == ERROR_INTERNAL_ERROR; retry++) {
        Sleep(200);
        result = runOnce(exe, commandLine, options);
    }
    return result;
}

// The wide sharing flags allow reading a file that another process still has open for writing. An
// empty file gives an empty string, a file that cannot be opened gives nullopt.
std::optional<std::string> readFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        bytes.append(buf, got);
    CloseHandle(h);
    return bytes;
}

// Replaces existing content, and reports success only if every byte was written.
bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// True for folders as well as files.
bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Lists files and subfolders by bare name, without descending. A folder that cannot be searched
// gives an empty set, just like an empty one.
std::set<std::wstring> namesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.insert(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::wstring widen(const std::string& text) {
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call only measures. Because the length is passed explicitly, no terminator is
    // counted and embedded nulls survive.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Makes control and non-ASCII bytes readable: "a\r\n" comes out as a\r\n followed by a real line
// break, so the output keeps its lines. The unsigned loop variable matters, since byte 0xE9 must
// print as \xE9 and not as a sign-extended number.
std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// Gives the bytes that text has after a text-mode write on Windows: "a\nb" becomes "a\r\nb".
std::string asStored(const std::string& text) {
    std::string stored;
    for (char c : text) {
        if (c == '\n')
            stored += '\r';
        stored += c;
    }
    return stored;
}

// Can be called repeatedly, because info is cleared at the end and a null process handle means
// nothing is held.
void ChildProcess::reset() {
    if (info.hProcess != nullptr) {
        // A wait of zero merely asks whether the process is still running; one that has already
        // exited is not terminated.
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info.hProcess, 99);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    info = {};
}

// Returns -1 when there is no process or it has not ended in time. The wide return type keeps that
// apart from exit code 0xFFFFFFFF, which comes back as 4294967295. The handles stay open until
// reset.
long long ChildProcess::waitExit(DWORD timeoutMs) {
    if (info.hProcess == nullptr || WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
}

bool startProcess(const std::wstring& exe, const std::wstring& args, const std::wstring& workDir,
                  ChildProcess* process, const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    // The child gets a copy of this process's environment, so the variables are set here just for
    // the duration of the start and deleted afterwards, whether or not it succeeded.
    for (const auto& change : environment)
        SetEnvironmentVariableW(change.first.c_str(), change.second.c_str());
    std::wstring commandLine = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    bool started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(),
                                  &startup, &process->info) != 0;
    for (const auto& change : environment)
        SetEnvironmentVariableW(change.first.c_str(), nullptr);
    return started;
}

}  // namespace ts
