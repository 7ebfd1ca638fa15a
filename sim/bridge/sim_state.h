// The simulator's process-wide state: the loaded fixture, the references it
// has handed out, the fault counters and the call log. The bridge entries
// have fixed signatures with no context argument, so this state cannot be
// anything but global; every entry runs on the caller's thread and the
// simulator, like the inspector, expects one thread at a time.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "bridge_types.h"
#include "sim_model.h"

enum RefKind : int {
    kRefContext,
    kRefTable,
    kRefEvent,     // the event object a callback receives: not a context
};

struct RefEntry {
    RefKind kind = kRefContext;
    NodeId node;            // the context, or the table's owner
    int32_t table = -1;     // kRefTable: index into Fixture::tables
    VmId vm = 0;
    bool released = false;
};

struct SimCounters {
    int64_t issued = 0;
    int64_t outstanding = 0;
    int64_t badReleases = 0;
    int64_t staleUses = 0;
    int64_t unknownUses = 0;
    int64_t windowsRuns = 0;
    int64_t calls[96] = {};
};

struct SimState {
    bool loaded = false;
    Fixture fixture;
    char lastError[512] = "";
    std::unordered_map<ObjectRef, RefEntry> refs;
    ObjectRef nextRef = 0x10001;   // never reused within the process
    SimCounters counters;
    FILE* callLog = nullptr;
    bool callLogFromEnvironment = false;
    // Round-trip delay of every entry call, microseconds; kept across
    // fixture loads. Taken from the environment at the first call unless
    // simSetLatency came first.
    int latencyMicroseconds = 0;
    bool latencyFromEnvironment = false;
    // Per fixture delivery: calls of its entry counted so far, and whether it
    // has fired. Reset with every fixture load.
    std::vector<int64_t> deliveryCalls;
    std::vector<bool> deliveryDone;
    // Benchmarks: a reference given back is forgotten at once, so that the
    // simulator's bookkeeping stays flat under floods (simForgetReleased).
    bool forgetReleased = false;
};

extern SimState gSim;

// Opens the call log that the environment names, once.
void ensureCallLog();
// Loads the fixture named by the environment or the default file next to the
// DLL, once, before the first entry answers.
void ensureFixture();
// Replaces the fixture; all counters are reset and every live reference
// becomes stale. 0 on success, 1 with an empty desktop otherwise.
int installFixture(int loadResult, Fixture* fixture, const char* error);

// Hands out a fresh reference.
ObjectRef issueRef(VmId vm, const RefEntry& entry);
// Looks a reference up for an entry call: null (and the fault counted and
// `fault` set to "STALE" or "UNKNOWN") when it is not live.
const RefEntry* useRef(ObjectRef ref, const char** fault);

// The message-only window "HalvaneSimControl" through which another process
// reads the counters (FIXTURES.md); made once, on the calling thread.
void createControlWindow();

// Counts the call of entry `entry` (its number in the entry table).
void countCall(int entry);

// What the call costs its caller besides the answer, as a cross-process
// round trip would: the fixture's deliveries due at this call, then the
// latency wait (sim_call.cpp). Runs before the entry reads any state, so
// whatever the delivered messages do to references shows in this call.
void callCost(int entry);
// Sets the latency (negative: 0) and returns the previous one.
int setLatency(int microseconds);
// The latency from the environment, read once.
void ensureLatency();

// Writes one call-log line (a printf format, no line break needed).
void logLine(const char* format, ...);
bool callLogOpen();
int openCallLog(const char* path);

// The fixture window (0-based index) marked on `window`, or -1.
int32_t windowIndexOf(HWND window);
// "w3" for fixture window 3, "w?" for an unmarked one.
void windowLabel(HWND window, char* out, size_t size);

// The override for `entry` in `results`; false when there is none.
bool findResult(const ResultOverrides& results, int entry, int32_t* value);
