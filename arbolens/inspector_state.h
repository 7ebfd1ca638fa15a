// What the inspector's windows and features share: the main window and its
// tree view, the tree's records and the selection, and the busy guard that
// keeps them alive while a bridge call lets messages through. Features use
// this module; it uses none of them.
#pragma once

#include <windows.h>

#include "tree_walk.h"

// One per process: the enumeration callbacks of the walk get no state of
// their own, and every handler runs on the one GUI thread.
struct InspectorState {
    HINSTANCE instance;        // for every class, window and resource
    HWND mainWindow;
    HWND treeView;
    HWND statusBar;            // null when it could not be made
    HMENU popupMenu;           // first submenu of "POPUPMENU"; owned by the loaded menu
    NodeRecord* selectedNode;  // record of the tree's selection, or null
    NodeRecord* popupNode;     // record under the last right click; null when it hit no item
};

extern InspectorState gInspector;

// The busy guard. A refresh or a report waits on the bridge many times, and
// a real bridge lets the thread's sent messages (and, in some builds, a
// message loop) run while it waits: a close, a command, a timer can reach
// the inspector in the middle of a walk. Whatever would start another walk
// or report, free the tree's records or give back their references must
// first ask inspectorBusy():
// - commands that start a walk, a report or another long bridge job are put
//   off with deferCommand and run, each once, after the last busy job ends;
// - timers and other repeated work skip their turn;
// - a close makes the walk stop at its next step, and the window goes once
//   nothing uses the tree any more.
int inspectorBusy();
// A walk or a report starts; every beginBusy has its endBusy.
void beginBusy();
// ...and ends. The last end frees the tree's records if the main window has
// gone meanwhile, then posts the close or the commands put off.
void endBusy();
// How many jobs are running now (nested or not).
int busyDepth();
// A handler failed: the jobs begun since the depth was `depth` are over, as
// their endBusy would have made them.
void abandonJobsAbove(int depth);
// Puts command `id` off until the inspector is no longer busy (once, however
// often it comes). Dropped when the main window closes meanwhile.
void deferCommand(int id);
// A close arrived while busy: the last endBusy posts it again.
void deferClose();
// Exit was chosen: the commands put off are dropped.
void dropDeferredCommands();
// The inspector is ending: nothing put off (commands or a close) is posted.
void dropDeferredWork();

// The current tree's records and the references they hold: filled by the
// refresh, freed here.
RecordStore* treeRecords();

// File > Exit was chosen: until the shutdown, no command runs and no tick
// starts, whatever is still queued before the loop's end (commands put off
// and posted, keys, timers). A new main window starts afresh.
void beginExit();
bool inspectorExiting();
void endExit();

// Records of the current tree, and the references they hold.
int liveRecordCount();

// Frees every record and gives its reference back with releaseJavaObject;
// selectedNode and popupNode are cleared first. The tree's items must be
// gone first (or be deleted right after), since their lParams name these
// records. The storage is kept for the next tree.
void freeAllRecords();

// Gives back the record storage that the current records do not use; not
// while busy, since a job may be going through the records.
void trimRecordStorage();
