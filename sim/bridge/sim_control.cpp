// Control functions for tests, exported next to the 96 bridge entries under
// names of the simulator's own (FIXTURES.md, "Control functions").
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "sim_state.h"

#define SIM_CONTROL extern "C"

namespace {

int clampToInt(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

}  // namespace

SIM_CONTROL int simLoadFixture(const char* path) {
    ensureCallLog();
    Fixture fixture;
    char error[512];
    int rc = loadFixtureFile(path, &fixture, error, sizeof error);
    return installFixture(rc, &fixture, error);
}

SIM_CONTROL int simLoadFixtureText(const char* json) {
    ensureCallLog();
    Fixture fixture;
    char error[512];
    int rc = parseFixture(json, json ? strlen(json) : 0, &fixture, error, sizeof error);
    return installFixture(rc, &fixture, error);
}

SIM_CONTROL int simLastError(char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    snprintf(buffer, static_cast<size_t>(size), "%s", gSim.lastError);
    return static_cast<int>(strlen(buffer));
}

SIM_CONTROL int simOutstandingReferences() {
    return clampToInt(gSim.counters.outstanding);
}

SIM_CONTROL int simReferencesIssued() {
    return clampToInt(gSim.counters.issued);
}

SIM_CONTROL int simBadReleases() {
    return clampToInt(gSim.counters.badReleases);
}

SIM_CONTROL int simStaleUses() {
    return clampToInt(gSim.counters.staleUses);
}

SIM_CONTROL int simUnknownUses() {
    return clampToInt(gSim.counters.unknownUses);
}

SIM_CONTROL int simWindowsRunCount() {
    return clampToInt(gSim.counters.windowsRuns);
}

SIM_CONTROL int simCallCount(const char* entry) {
    int number = bridgeEntryNumber(entry);
    return number < 0 ? -1 : clampToInt(gSim.counters.calls[number]);
}

SIM_CONTROL void simResetCounters() {
    int64_t outstanding = gSim.counters.outstanding;
    gSim.counters = SimCounters();
    gSim.counters.outstanding = outstanding;
}

SIM_CONTROL int simSetCallLog(const char* path) {
    // The environment's log, if any, is replaced rather than reopened later.
    gSim.callLogFromEnvironment = true;
    return openCallLog(path);
}

SIM_CONTROL unsigned simFixtureTag() {
    ensureFixture();
    return gSim.fixture.tag;
}

SIM_CONTROL int simSetLatency(int microseconds) {
    return setLatency(microseconds);
}
