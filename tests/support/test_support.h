// Helpers that every test program shares: where the build put things, scratch
// folders, running a real executable with captured output, files as bytes.
#pragma once

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ts {

// Folders of the build, found from the running test program (build/tests).
std::wstring buildDir();
std::wstring binDir();    // the deliverables
std::wstring simDir();    // stand-in DLLs and the sample application
std::wstring testDir();   // test programs and their data

// A new, empty folder under build/tests/scratch, unique to this process.
std::wstring makeScratchDir(const std::wstring& name);

// One environment change for a child process: a value, or nullopt to remove.
using EnvChange = std::pair<std::wstring, std::optional<std::wstring>>;

struct RunOptions {
    std::vector<EnvChange> env;
    std::wstring workingDir;    // empty: the test's own
    std::string stdinText;      // fed to the child, then closed
    DWORD timeoutMs = 60000;
};

struct RunResult {
    bool started = false;       // false: CreateProcess failed (startError says why)
    DWORD startError = 0;
    bool timedOut = false;      // the child was killed after timeoutMs
    DWORD exitCode = 0;
    std::string out;            // standard output, bytes as written
    std::string err;            // standard error
};

// Starts `exe` with the raw command-line tail `args` (the child's command line
// is the quoted exe path, a blank and args; an empty args gives no blank) and
// waits for it. A start that Wine refuses with ERROR_INTERNAL_ERROR, as it now
// and then does on a loaded machine, is tried again up to three times.
RunResult run(const std::wstring& exe, const std::wstring& args, const RunOptions& options = {});

// The same with the whole command line given verbatim.
RunResult runCommandLine(const std::wstring& exe, const std::wstring& commandLine,
                         const RunOptions& options = {});

// A started process, ended (if still running) and closed on scope exit.
struct ChildProcess {
    PROCESS_INFORMATION info = {};
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { reset(); }
    void reset();
    // Exit code, or -1 when the process did not end within `timeoutMs`.
    long long waitExit(DWORD timeoutMs);
};

// Starts `exe` in `workDir` with the raw command-line tail `args` (as run
// does) and returns without waiting. Each NAME=VALUE in `environment` is set
// for the start only: the child inherits it, then it is removed here again.
bool startProcess(const std::wstring& exe, const std::wstring& args, const std::wstring& workDir,
                  ChildProcess* process,
                  const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});

// Whole files as bytes (no text-mode translation).
std::optional<std::string> readFile(const std::wstring& path);
bool writeFile(const std::wstring& path, const std::string& bytes);
bool fileExists(const std::wstring& path);
// The names in a folder ("." and ".." left out); empty when it cannot be read.
std::set<std::wstring> namesIn(const std::wstring& folder);

std::wstring widen(const std::string& text);     // ANSI code page to UTF-16
std::string narrow(const std::wstring& text);    // UTF-16 to the ANSI code page

// What a text-mode stream stores for `text`: every line feed as CR LF.
std::string asStored(const std::string& text);

// Shows control characters, so a failed byte comparison is readable.
std::string visible(const std::string& bytes);

}  // namespace ts
