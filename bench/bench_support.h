// Plumbing shared by the benchmarks: finding the bridge simulator and a
// clock for the rounds.
#pragma once

// Puts the build's sim folder (../sim from the running program) first on
// PATH, so that bindBridge finds the simulator by its bare name.
void putSimulatorOnPath();

// Seconds on the performance counter; only differences between two calls
// mean anything.
double nowSeconds();

// The simulator's round-trip delay per bridge call, in microseconds (0: none),
// for the simulator that bindBridge loaded. Returns the previous value, or -1
// when the bound bridge is not the simulator.
int setBridgeLatency(int microseconds);

// The latency of the benchmarks' second set of figures: a cross-process call
// costs tens of microseconds.
const int kBenchLatencyMicroseconds = 50;

// After bindBridge: dispatches this thread's messages until the bridge (the
// simulator) has taken its start-up message, at most `limitMs`; the
// simulator, like the real bridge, shows no Java window before. 0 when it
// started.
int waitForBridgeStart(unsigned limitMs);
