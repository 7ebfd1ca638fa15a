// The check without any window of its own: the inspector's walk over every
// Java window (top-level and inside browser frames, the same limits and cut
// markers), each component checked while the walk visits it. The walk gives
// a component's record back as soon as its subtree is done, and the report
// keeps a row (parent index, names, roles) only for the components that its
// findings lie at or under, so the check holds the open path, the findings
// and those rows, however large or deep the tree.
#pragma once

#include <string>

#include "check_report.h"

struct HeadlessOptions {
    bool filterTitle;
    std::wstring title;   // windows whose top-level title contains this, compared without regard to case
    bool keepTree;        // fill CheckReport::tree
    CheckChoice choice;   // the rules that run; components not showing
};

// Checks the desktop into `report`. The bridge must be bound. 0 on success,
// -1 when the check's storage could not be allocated (the walk then stops
// and gives back what it holds).
int runHeadlessCheck(const HeadlessOptions* options, CheckReport* report);
