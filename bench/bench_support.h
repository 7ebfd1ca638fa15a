// Plumbing shared by the benchmarks: finding the bridge simulator and a
// clock for the rounds.
#pragma once

// Puts the build's sim folder (../sim from the running program) first on
// PATH, so that bindBridge finds the simulator by its bare name.
void putSimulatorOnPath();

// Seconds on the performance counter; only differences between two calls
// mean anything.
double nowSeconds();
