// The simulator's event callbacks and actions (FIXTURES.md, "Events",
// "Actions" and "Threads"): the callbacks that the setters install, the
// hidden window through whose messages they are called on the Windows_run
// thread, the scripts that play events, the actions that succeed, fail or
// block, and the one lock that every entry call holds.
#pragma once

#include <stdint.h>

#include "bridge_callbacks.h"
#include "bridge_types.h"
#include "sim_model.h"

// The lock of the simulator's state. Recursive: callbacks and messages run
// inside calls on the same thread. Every entry holds it for its whole call,
// except a blocked action while it waits.
void lockSim();
void unlockSim();

// An entry's whole call: the lock, the count, the round trip's costs.
// Calls from a thread other than the one that called Windows_run are
// counted as wrong-thread uses unless the entry is one that any thread may
// call (releaseJavaObject, isSameObject, getAccessibleActions,
// doAccessibleActions, requestFocus).
void noteCallThread(int entry);

// Windows_run: the hidden window "HalvaneSimEvents" on this thread, and the
// start-up message it gets a handshake time later (HALVANE_SIM_HANDSHAKE_MS,
// default 200; 0: none).
void startEventWindow();

// True from Windows_run until its thread has dispatched the start-up
// message: no window is a Java window meanwhile, as with the real bridge.
bool bridgeStarting();

// A setter: kind's callback (null removes it).
void setEventCallback(int kind, void* callback);

// A fixture was installed: scripts stop, blocked actions are let go, the
// event counters start again. Callbacks stay installed.
void eventsReset();

// Part of a call's cost (callCost): scripts that start at this call, then,
// on the Windows_run thread and outside any callback, the events due now.
void eventsAtCall(int entry);

// doAccessibleActions on a live context `node` of virtual machine `vm`.
// 1 when every action was done; 0 with `*failure` the index of the first
// that failed. A blocking action returns only once released.
int32_t performActions(VmId vm, const NodeId& node, const ActionsToDo* todo, int32_t* failure);

// A control command (UTF-8 JSON, FIXTURES.md): 0 when done, -1 when the
// command is not understood.
int eventCommand(const char* json, size_t length);

// Counters by number (kSimEvent... in sim_control_window.h); -1 for an
// unknown one.
int64_t eventCounter(int what);
