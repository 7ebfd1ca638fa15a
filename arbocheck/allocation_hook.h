// The allocation-failure test hook (allocation_hook.cpp), linked into the
// arbocheck program only.
#pragma once

// Reads HALVANE_FAIL_ALLOCATION; called first thing in main.
void armAllocationFailure();
