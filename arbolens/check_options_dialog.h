// "Check Options": which rules the check window's checks run, and whether
// components that are visible but not showing are looked at (as arbocheck's
// /only, /skip and /hidden). The choice lasts until arbolens ends.
#pragma once

#include <windows.h>

#include "check_rules.h"

// The choice the next check takes; defaultCheckChoice() at start.
const CheckChoice* currentCheckChoice();
void setCheckChoice(const CheckChoice* choice);

// The modal dialog over `owner`: a list of the rules with a check box each
// (Space toggles the selected one), "Defaults" and the check box for
// components not showing. OK takes the choice; Cancel and Escape leave it.
// IDOK or IDCANCEL; -1 when the dialog could not be shown.
INT_PTR showCheckOptions(HWND owner);

INT_PTR CALLBACK checkOptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
