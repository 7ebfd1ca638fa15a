// The bridge's event callbacks: what the 26 setters of the entry table
// install, and the record that doAccessibleActions takes.
//
// A setter takes the address of a function with the calling convention of
// the other entries, or null to remove it. The bridge calls the function on
// the thread that called Windows_run, from that thread's message dispatch,
// also while that thread waits inside another bridge call. Every callback
// that receives an event and a source reference owns both and gives each
// back with releaseJavaObject; so do the two callbacks that carry an old and
// a new child, for each of those that is not null. Texts live only during
// the call.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "bridge_types.h"

typedef void(__cdecl* JavaShutdownFn)(VmId vm);
typedef void(__cdecl* EventFn)(VmId vm, ObjectRef event, ObjectRef source);
typedef void(__cdecl* TextChangeFn)(VmId vm, ObjectRef event, ObjectRef source, const wchar_t* oldValue,
                                    const wchar_t* newValue);
typedef void(__cdecl* CaretChangeFn)(VmId vm, ObjectRef event, ObjectRef source, int32_t oldPosition,
                                     int32_t newPosition);
typedef void(__cdecl* ChildChangeFn)(VmId vm, ObjectRef event, ObjectRef source, ObjectRef oldChild,
                                     ObjectRef newChild);

// What a callback receives after (vm, event, source).
enum EventShape : int {
    kShapeShutdown,   // (vm) only
    kShapePlain,      // nothing more
    kShapeTexts,      // old and new text
    kShapeCaret,      // old and new position
    kShapeChildren,   // old and new reference
};

// The kinds, in the order of their setters in the entry table (positions 2
// to 27), so kind k is set by entry k + 1.
enum EventKind : int {
    kEventJavaShutdown,
    kEventFocusGained,
    kEventFocusLost,
    kEventCaretUpdate,
    kEventMouseClicked,
    kEventMouseEntered,
    kEventMouseExited,
    kEventMousePressed,
    kEventMouseReleased,
    kEventMenuCanceled,
    kEventMenuDeselected,
    kEventMenuSelected,
    kEventPopupMenuCanceled,
    kEventPopupMenuWillBecomeInvisible,
    kEventPopupMenuWillBecomeVisible,
    kEventNameChange,
    kEventDescriptionChange,
    kEventStateChange,
    kEventValueChange,
    kEventSelectionChange,
    kEventTextChange,
    kEventCaretChange,
    kEventVisibleDataChange,
    kEventChildChange,
    kEventActiveDescendentChange,
    kEventTableModelChange,
    kEventKindCount
};

enum EventGroup : int {
    kGroupFocus,
    kGroupCaret,
    kGroupProperty,
    kGroupMenu,
    kGroupMouse,
    kGroupShutdown,
    kEventGroupCount
};

struct EventKindInfo {
    EventKind kind;
    const char* setter;     // the entry that installs it
    const char* fixtureName;  // the simulator's name for it
    const char* label;      // as people read it
    EventShape shape;
    EventGroup group;
};

// One row per kind, in kind order.
inline constexpr EventKindInfo kEventKinds[kEventKindCount] = {
    {kEventJavaShutdown, "setJavaShutdownFP", "javaShutdown", "Java shutdown", kShapeShutdown, kGroupShutdown},
    {kEventFocusGained, "setFocusGainedFP", "focusGained", "focus gained", kShapePlain, kGroupFocus},
    {kEventFocusLost, "setFocusLostFP", "focusLost", "focus lost", kShapePlain, kGroupFocus},
    {kEventCaretUpdate, "setCaretUpdateFP", "caretUpdate", "caret update", kShapePlain, kGroupCaret},
    {kEventMouseClicked, "setMouseClickedFP", "mouseClicked", "mouse clicked", kShapePlain, kGroupMouse},
    {kEventMouseEntered, "setMouseEnteredFP", "mouseEntered", "mouse entered", kShapePlain, kGroupMouse},
    {kEventMouseExited, "setMouseExitedFP", "mouseExited", "mouse exited", kShapePlain, kGroupMouse},
    {kEventMousePressed, "setMousePressedFP", "mousePressed", "mouse pressed", kShapePlain, kGroupMouse},
    {kEventMouseReleased, "setMouseReleasedFP", "mouseReleased", "mouse released", kShapePlain, kGroupMouse},
    {kEventMenuCanceled, "setMenuCanceledFP", "menuCanceled", "menu canceled", kShapePlain, kGroupMenu},
    {kEventMenuDeselected, "setMenuDeselectedFP", "menuDeselected", "menu deselected", kShapePlain, kGroupMenu},
    {kEventMenuSelected, "setMenuSelectedFP", "menuSelected", "menu selected", kShapePlain, kGroupMenu},
    {kEventPopupMenuCanceled, "setPopupMenuCanceledFP", "popupMenuCanceled", "popup menu canceled", kShapePlain, kGroupMenu},
    {kEventPopupMenuWillBecomeInvisible, "setPopupMenuWillBecomeInvisibleFP", "popupMenuWillBecomeInvisible", "popup menu will become invisible", kShapePlain, kGroupMenu},
    {kEventPopupMenuWillBecomeVisible, "setPopupMenuWillBecomeVisibleFP", "popupMenuWillBecomeVisible", "popup menu will become visible", kShapePlain, kGroupMenu},
    {kEventNameChange, "setPropertyNameChangeFP", "nameChange", "name change", kShapeTexts, kGroupProperty},
    {kEventDescriptionChange, "setPropertyDescriptionChangeFP", "descriptionChange", "description change", kShapeTexts, kGroupProperty},
    {kEventStateChange, "setPropertyStateChangeFP", "stateChange", "state change", kShapeTexts, kGroupProperty},
    {kEventValueChange, "setPropertyValueChangeFP", "valueChange", "value change", kShapeTexts, kGroupProperty},
    {kEventSelectionChange, "setPropertySelectionChangeFP", "selectionChange", "selection change", kShapePlain, kGroupProperty},
    {kEventTextChange, "setPropertyTextChangeFP", "textChange", "text change", kShapePlain, kGroupProperty},
    {kEventCaretChange, "setPropertyCaretChangeFP", "caretChange", "caret change", kShapeCaret, kGroupCaret},
    {kEventVisibleDataChange, "setPropertyVisibleDataChangeFP", "visibleDataChange", "visible data change", kShapePlain, kGroupProperty},
    {kEventChildChange, "setPropertyChildChangeFP", "childChange", "child change", kShapeChildren, kGroupProperty},
    {kEventActiveDescendentChange, "setPropertyActiveDescendentChangeFP", "activeDescendentChange", "active descendant change", kShapeChildren, kGroupProperty},
    {kEventTableModelChange, "setPropertyTableModelChangeFP", "tableModelChange", "table model change", kShapeTexts, kGroupProperty},
};

constexpr bool eventKindsInOrder() {
    for (int k = 0; k < kEventKindCount; ++k) {
        if (kEventKinds[k].kind != k)
            return false;
    }
    return true;
}
static_assert(eventKindsInOrder(), "kEventKinds is in kind order");

// The entry number (resolution order, Windows_run at 0) of kind k's setter.
constexpr int eventSetterEntry(int kind) {
    return kind + 1;
}

// The actions-to-do record of doAccessibleActions: a count, then up to 32
// action names of 256 UTF-16 units each. The out index names the action
// that failed.
enum : int {
    kMaxActionsToDo = 32,
    kActionNameLength = 256,
};

struct ActionsToDo {
    int32_t actionsCount;
    wchar_t actions[kMaxActionsToDo][kActionNameLength];
};

static_assert(sizeof(ActionsToDo) == 16388, "ActionsToDo size");
static_assert(offsetof(ActionsToDo, actions) == 4, "ActionsToDo layout");
