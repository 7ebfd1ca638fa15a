// pivotel's rewrite of a large properties file against a plain copy of the
// same file through the same C runtime (read, write, commit, rename), side by
// side in one run. Usage: switch_bench [MEGABYTES [ROUNDS]] (default 100, 10).
#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "properties_file.h"

namespace {

double nowSeconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A file as people keep them: settings, comments and blank lines, CR LF line
// ends, the two keys near the top.
std::string makeProperties(size_t bytes) {
    std::string text =
        "# accessibility settings\r\n"
        "assistive_technologies=com.vesper.java.accessibility.Tessel\r\n"
        "screen_magnifier_present=true\r\n";
    text.reserve(bytes + 128);
    char line[160];
    for (unsigned i = 0; text.size() < bytes; i++) {
        int length;
        if (i % 10 == 0)
            length = snprintf(line, sizeof line, "# section %u: settings of the application window\r\n", i / 10);
        else if (i % 10 == 5)
            length = snprintf(line, sizeof line, "\r\n");
        else
            length = snprintf(line, sizeof line, "app.window.setting.%u = value %u, with some text after it\r\n",
                              i, i * 7);
        text.append(line, static_cast<size_t>(length));
    }
    return text;
}

bool writeWhole(const std::wstring& path, const std::string& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

// The floor: what any rewrite of the file through a temporary file must do,
// with nothing in between, through the C runtime's binary streams: read it,
// write the copy and commit it, and put it in the place of the file `to`
// (which exists, as the properties file does for pivotel).
bool plainCopy(const std::wstring& from, const std::wstring& temp, const std::wstring& to) {
    FILE* in = _wfopen(from.c_str(), L"rb");
    if (in == nullptr)
        return false;
    long long size = _filelengthi64(_fileno(in));
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
    size_t got = fread(bytes.get(), 1, static_cast<size_t>(size), in);
    fclose(in);
    FILE* out = _wfopen(temp.c_str(), L"wb");
    if (out == nullptr)
        return false;
    bool ok = fwrite(bytes.get(), 1, got, out) == got && fflush(out) == 0 && _commit(_fileno(out)) == 0;
    ok = fclose(out) == 0 && ok;
    return ok && _wremove(to.c_str()) == 0 && _wrename(temp.c_str(), to.c_str()) == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 100;
    int rounds = argc > 2 ? atoi(argv[2]) : 10;
    if (megabytes == 0 || rounds <= 0) {
        fputs("usage: switch_bench [MEGABYTES [ROUNDS]]\n", stderr);
        return 2;
    }

    // A profile folder of its own, next to the program.
    wchar_t exe[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe, length);
    folder = folder.substr(0, folder.find_last_of(L'\\')) + L"\\switch-bench";
    CreateDirectoryW(folder.c_str(), nullptr);
    SetEnvironmentVariableW(L"USERPROFILE", folder.c_str());
    const std::wstring properties = folder + L"\\.accessibility.properties";
    const std::wstring copyTemp = folder + L"\\copy.tmp";
    const std::wstring copy = folder + L"\\copy.properties";

    std::string text = makeProperties(megabytes << 20);
    if (!writeWhole(properties, text)) {
        fputs("switch_bench: cannot write the properties file\n", stderr);
        return 1;
    }
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    printf("properties file: %zu bytes, %zu lines; %d rounds\n", text.size(), lines, rounds);
    text.clear();
    text.shrink_to_fit();
    if (!CopyFileW(properties.c_str(), copy.c_str(), FALSE)) {
        fputs("switch_bench: cannot make the copy's target\n", stderr);
        return 1;
    }

    // Each round: disable and a copy, then enable and a copy. Disable and
    // enable turn the file off and on again, so that every round rewrites the
    // same content. Each is set against the copy next to it, which ran under
    // the same conditions (the disk's own flushing varies a lot from one
    // second to the next); which of the two goes first alternates.
    std::vector<double> copyTimes, disableTimes, enableTimes, disableRatios, enableRatios;
    for (int round = 0; round < rounds; round++) {
        for (bool enable : {false, true}) {
            double copyTime = 0;
            double rewriteTime = 0;
            for (int step = 0; step < 2; step++) {
                bool copyNow = (step == 0) == (round % 2 == 0);
                double start = nowSeconds();
                if (copyNow && !plainCopy(properties, copyTemp, copy)) {
                    fputs("switch_bench: the plain copy failed\n", stderr);
                    return 1;
                }
                if (!copyNow && updatePropertiesFile(enable) != 0)
                    return 1;
                (copyNow ? copyTime : rewriteTime) = nowSeconds() - start;
            }
            copyTimes.push_back(copyTime);
            (enable ? enableTimes : disableTimes).push_back(rewriteTime);
            (enable ? enableRatios : disableRatios).push_back(rewriteTime / copyTime);
        }
    }
    _wremove(copy.c_str());
    _wremove(properties.c_str());
    RemoveDirectoryW(folder.c_str());

    printf("%-10s %10s %10s %22s\n", "", "best ms", "median ms", "median rewrite / copy");
    struct Row {
        const char* name;
        const std::vector<double>* times;
        const std::vector<double>* ratios;
    };
    const Row rows[] = {
        {"copy", &copyTimes, nullptr}, {"/disable", &disableTimes, &disableRatios}, {"/enable", &enableTimes, &enableRatios}};
    for (const Row& row : rows) {
        double best = *std::min_element(row.times->begin(), row.times->end());
        printf("%-10s %10.1f %10.1f", row.name, best * 1000, median(*row.times) * 1000);
        if (row.ratios != nullptr)
            printf(" %22.2f", median(*row.ratios));
        printf("\n");
    }
    return 0;
}
