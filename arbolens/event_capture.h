// What the Event Monitor captures: the bridge's callbacks and the two rings
// they feed. The callbacks run inside the bridge's message dispatch, on the
// GUI thread, and may come inside any other bridge call the inspector
// makes; so they copy what a row needs (kind, VM, time, texts), keep one
// reference (the source), give back the others at once, append to a
// bounded ring and post one coalesced message. They never wait, allocate,
// or touch a window otherwise.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "bridge_callbacks.h"
#include "bridge_types.h"

enum : int {
    kEventRingSize = 10000,      // events the list holds; a full list drops its oldest
    kIncomingRingSize = 4096,    // events captured, not yet in the list
    kEventTextUnits = 96,        // old and new values are kept to this many units
    kEventLabelUnits = 128,      // the component's label, read once when its row is first shown
};

enum LabelState : uint8_t {
    kLabelUnread,
    kLabelRead,
    kLabelFailed,   // the bridge could not read the component
};

// One captured event.
struct CapturedEvent {
    uint64_t sequence;           // 1, 2, ... since the monitor opened
    LONGLONG ticks;              // performance counter at capture
    ObjectRef source;            // held while the event is kept; 0 for none
    VmId vm;
    int16_t kind;                // EventKind
    uint8_t oldCut, newCut;      // the value was longer than kept
    bool hasValues;              // old and new are meaningful for this kind
    wchar_t oldValue[kEventTextUnits];
    wchar_t newValue[kEventTextUnits];
    uint8_t labelState;          // LabelState
    wchar_t label[kEventLabelUnits];   // "name [role]", cut to fit
};

// A ring of events, oldest first; storage fixed at creation.
struct EventRing {
    CapturedEvent* slots;
    int capacity;
    int head;                    // index of the oldest
    int count;
};

CapturedEvent* ringAt(EventRing* ring, int index);   // 0 = the oldest
// Appends a copy; when full the oldest goes first and is copied to
// `dropped` (its reference is the caller's to give back). True when one was
// dropped.
bool ringPush(EventRing* ring, const CapturedEvent& event, CapturedEvent* dropped);
// Takes the oldest out into `out`; false when empty.
bool ringPop(EventRing* ring, CapturedEvent* out);

// A reference Clear took out of the list, not given back yet.
struct ClearedReference {
    ObjectRef source;
    VmId vm;
};

struct CaptureCounters {
    int64_t received;   // callbacks called while capturing
    int64_t filtered;   // given back at once: kind unchecked or outside the scope
    int64_t dropped;    // pushed out of a full ring
    int64_t listed;     // moved into the list
    int64_t cleared;    // taken out by Clear
};

// The capture's state, one per process: the bridge's callbacks carry no
// context of their own.
struct CaptureState {
    bool capturing;              // callbacks installed and rings present
    bool kindOn[kEventKindCount];
    LONGLONG startTicks;
    LONGLONG ticksPerSecond;
    uint64_t nextSequence;
    EventRing incoming;          // callbacks append here
    EventRing list;              // the rows of the list view
    ClearedReference* cleared;   // kEventRingSize slots: Clear's references, given back in slices
    int clearedCount;
    CaptureCounters counters;
    HWND notify;                 // gets kEventsArrived, posted once until handled
    bool notifyPosted;
    int depth;                   // callbacks and capture calls running now (nested)
    bool releasePending;         // references go when depth drops to 1 (the last holder's)
    bool freePending;            // storage goes when depth drops to 0
};

extern CaptureState gCapture;

// The message posted to `notify` when events arrived.
const UINT kEventsArrived = WM_APP + 0x41;

// Allocates the rings and installs all 26 callbacks. 0 on success.
int startCapture(HWND notify);
// Removes every callback (null) and gives back every reference held; when a
// callback or a call of the monitor is running (one of those references may
// be its argument), the references and the storage go when it returns.
// Safe inside a callback and inside any bridge call; does nothing when not
// capturing.
void stopCapture();
// Around a call that may let callbacks or stopCapture run while it uses
// the rings: the storage stays until the last release.
void holdCapture();
void releaseCapture();

// Gives back the reference of one event and forgets it.
void releaseEvent(CapturedEvent* event);

// Clear: the list's events out, without a bridge call; their references
// wait in `cleared` for releaseOneCleared (the rows beyond its room stay
// in the list). The number taken out.
int clearList();
// Gives back the last reference Clear took, forgotten first; false when
// none is left or capture stopped (its stop gives back the rest). Inside
// holdCapture.
bool releaseOneCleared();

// The kinds checked at start: all but the mouse's.
bool kindOnByDefault(int kind);

// Memory the capture holds now, in bytes.
size_t captureBytes();
