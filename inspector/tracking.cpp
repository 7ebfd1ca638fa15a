#include "tracking.h"

#include "highlight_window.h"
#include "inspector_main.h"
#include "resource.h"
#include "tree_walk.h"

TrackState gTrack = {true, false, false};

namespace {

// Between the main window's creation and its destruction: a selection change
// while the tree goes down must not make the outline window again.
bool gTracking = false;

void showCheck(HWND mainWindow, int id, bool checked) {
    CheckMenuItem(GetMenu(mainWindow), static_cast<UINT>(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

void startTracking(HWND mainWindow) {
    gTracking = true;
    showCheck(mainWindow, IDM_HIGHLIGHT, gTrack.highlight);
    showCheck(mainWindow, IDM_FOLLOW_FOCUS, gTrack.followFocus);
    showCheck(mainWindow, IDM_FOLLOW_MOUSE, gTrack.followMouse);
}

void stopTracking(HWND) {
    gTracking = false;
    destroyHighlight();
}

void selectionChanged() {
    const NodeRecord* node = gInspector.selectedNode;
    if (!gTracking)
        return;
    if (gTrack.highlight && node != nullptr && node->context != 0)
        highlightComponent(node->vmId, node->context);
    else
        hideHighlight();
}

void onToggleHighlight(HWND mainWindow) {
    gTrack.highlight = !gTrack.highlight;
    showCheck(mainWindow, IDM_HIGHLIGHT, gTrack.highlight);
    selectionChanged();
}
