// Resource and control numbers of arbolens: 101xx File menu, 102xx
// "Display Accessibility Information", 1001 the tree view, 2001 the text
// control of an information window.
#pragma once

#define IDM_REFRESH_TREE      10101
#define IDM_EXIT              10103
#define IDM_DISPLAY_SELECTED  10201
#define IDM_DISPLAY_POPUP     10202

#define IDC_TREE_VIEW         1001
#define IDC_STATUS_BAR        1002
#define IDC_INFO_TEXT         2001

// Finding components: File menu additions and the Track menu (103xx). The
// numbers are fixed: scripts and tests send them.
#define IDM_FIND              10104
#define IDM_FIND_NEXT         10105
#define IDM_SAVE_TREE         10106
// In no menu: the Find dialog's Find Next, put off while the inspector was
// busy, runs as this command.
#define IDM_FIND_FROM_DIALOG  10107
#define IDM_HIGHLIGHT         10301
#define IDM_FOLLOW_FOCUS      10302
#define IDM_FOLLOW_MOUSE      10303
#define IDM_INSPECT_AT_MOUSE  10304

// The accessibility check: Panels menu and popup commands, and the controls
// of its window.
#define IDM_CHECK_SELECTED    10203
#define IDM_CHECK_POPUP       10204
// The popup's "Copy Locator" (for the item right-clicked) and its key,
// Ctrl+Shift+C, for the selected item.
#define IDM_COPY_LOCATOR      10206
#define IDM_COPY_LOCATOR_SELECTED 10209
#define IDC_CHECK_LIST        3001
#define IDC_CHECK_COUNT       3002

// The check list's popup menu (105xx, clear of Do Action's 10400 to 10432):
// Shift+F10, the Menu key or a right click on the list; sorting from it is
// the keyboard's way to what a click on a column's header does.
#define IDM_CHECK_GO          10501
#define IDM_CHECK_COPY        10502
#define IDM_CHECK_SELECT_ALL  10503
#define IDM_CHECK_SORT_FIRST  10510   // + the column: Level 10510 ... Path 10515

// Check Options: the Panels command, its dialog and the dialog's controls.
// (10205 is the Event Monitor's, 10206 Copy Locator's, 10207 Request Focus's.)
#define IDM_CHECK_OPTIONS     10208
#define IDD_CHECK_OPTIONS     200
#define IDC_OPTIONS_RULES     3101
#define IDC_OPTIONS_HIDDEN    3102
#define IDC_OPTIONS_DEFAULTS  3103
// The Event Monitor (Panels menu, Ctrl+E), its window's commands (105xx) and
// controls; the tree popup's actions: Request Focus and Do Action's items,
// one per action of the component (10401 to 10432).
#define IDM_EVENT_MONITOR     10205
#define IDM_REQUEST_FOCUS     10207
#define IDM_NO_ACTIONS        10400
#define IDM_ACTION_FIRST      10401
#define IDM_ACTION_LAST       10432
#define IDM_EVENTS_SAVE       10501
#define IDM_EVENTS_CLOSE      10502
#define IDM_EVENTS_COPY       10503
#define IDM_EVENTS_CLEAR      10504
#define IDM_EVENTS_PAUSE      10505
#define IDM_EVENTS_SELECT_ALL 10506
#define IDM_SCOPE_ALL         10510
#define IDM_SCOPE_WINDOW      10511
#define IDM_SCOPE_SUBTREE     10512
#define IDM_EVENT_KIND_FIRST  10520
#define IDC_EVENT_LIST        4001
#define IDC_EVENT_STATUS      4002
