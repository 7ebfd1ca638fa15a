// The bridge simulator's control functions, found in the loaded simulator
// DLL (the one bindBridge loaded), for in-process inspector tests.
#pragma once

#include <windows.h>

#include <string>

struct SimControl {
    int (*loadFixtureText)(const char* json);
    int (*loadFixture)(const char* path);
    int (*lastError)(char* buffer, int size);
    int (*outstandingReferences)();
    int (*referencesIssued)();
    int (*badReleases)();
    int (*staleUses)();
    int (*unknownUses)();
    int (*windowsRunCount)();
    int (*callCount)(const char* entry);
    void (*resetCounters)();
    int (*setLatency)(int microseconds);   // returns the previous latency
    int (*started)();                      // 1 once Windows_run's start-up message was dispatched
};

// Dispatches this thread's messages until the simulator has had its
// start-up message (as a client of the real bridge must), at most
// `limitMs`; false when it did not come.
bool pumpUntilStarted(const SimControl* control, DWORD limitMs);

// Fills `control` from `module`; false when any function is missing.
bool loadSimControl(HMODULE module, SimControl* control);

// Loads a fixture from JSON text; on failure the text of the simulator's
// complaint goes to `error`.
bool loadFixture(const SimControl* control, const std::string& json, std::string* error);

// Marks a window as fixture window `number`, as the sample application does.
void markSimWindow(HWND window, int number);

// Puts the simulator's folder (build/sim) in front of PATH, where the
// standard DLL search finds it.
void putSimulatorOnPath();
