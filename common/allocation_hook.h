// The allocation-failure test hook (allocation_hook.cpp), linked into every
// program (target halvane_allocation_hook) and the tests that drive one in
// process.
#pragma once

// Reads HALVANE_FAIL_ALLOCATION; called first thing in main or WinMain.
void armAllocationFailure();

// Makes the `count`th allocation from now on fail, once (0: none), for
// in-process tests.
void failAllocationAfter(long long count);

// True while the failure set up has not happened yet.
bool allocationFailurePending();
