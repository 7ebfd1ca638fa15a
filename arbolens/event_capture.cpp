/*
 * Receives the bridge's callbacks, copies each into a ring of events and sees that the Java
 * references it was handed are given back. Callbacks of whatever shape end in capture(), which
 * appends to the incoming ring and wakes the `notify` window with a posted message. All of it
 * shares gCapture, and since a release is a bridge call that can let in another callback or a
 * stop, the work is counted in `depth`. leave() lowers that count, and the outermost one carries
 * out what a stop left pending: references first, then storage.
 */
#include "event_capture.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>
#include <utility>

#include "bridge_binding.h"

CaptureState gCapture = {};

// Counts from the oldest and wraps: with capacity 4 and head 3, index 2 is slot 1. The ring needs
// storage, since a capacity of 0 would divide by zero, and an index at or beyond `count` reaches a
// stale slot.
CapturedEvent* ringAt(EventRing* ring, int index) {
    return &ring->slots[(ring->head + index) % ring->capacity];
}

// A full ring first gives up its oldest slot, and the new event lands in it: with capacity 4, head
// 1 and count 4, head becomes 2, count 3, and the write goes to (2 + 3) % 4 = 1. `dropped` is
// written only when the result is true.
bool ringPush(EventRing* ring, const CapturedEvent& event, CapturedEvent* dropped) {
    bool full = ring->count == ring->capacity;
    if (full) {
        *dropped = ring->slots[ring->head];
        ring->head = (ring->head + 1) % ring->capacity;
        --ring->count;
    }
    ring->slots[(ring->head + ring->count) % ring->capacity] = event;
    ++ring->count;
    return full;
}

bool ringPop(EventRing* ring, CapturedEvent* out) {
    if (ring->count == 0)
        return false;
    *out = ring->slots[ring->head];
    // The slot keeps its old bytes, but the reference now belongs to `out`; only that copy may be
    // released.
    ring->head = (ring->head + 1) % ring->capacity;
    --ring->count;
    return true;
}

void releaseEvent(CapturedEvent* event) {
    // Forgotten first: the release is a bridge call, and whatever runs
    // meanwhile must not find the reference still here.
    ObjectRef source = event->source;
    event->source = 0;
    if (source != 0)
        releaseJavaObject(event->vm, source);
}

bool kindOnByDefault(int kind) {
    return kind >= 0 && kind < kEventKindCount && kEventKinds[kind].group != kGroupMouse;
}

namespace {

// Gives back no references, so it must come after releaseAllHeld. The emptied rings and null
// pointers are what the other functions test to see that nothing is held.
void freeStorage() {
    delete[] gCapture.incoming.slots;
    delete[] gCapture.list.slots;
    delete[] gCapture.cleared;
    gCapture.incoming = EventRing();
    gCapture.list = EventRing();
    gCapture.cleared = nullptr;
    gCapture.clearedCount = 0;
    gCapture.freePending = false;
}

// Gives back every reference the rings hold.
void releaseAllHeld() {
    CapturedEvent e;
    // Each event leaves its ring before its release, and the conditions are read afresh every
    // turn, because the release may run other code on the same state.
    while (gCapture.incoming.slots != nullptr && ringPop(&gCapture.incoming, &e))
        releaseEvent(&e);
    while (gCapture.list.slots != nullptr && ringPop(&gCapture.list, &e))
        releaseEvent(&e);
    while (gCapture.cleared != nullptr && gCapture.clearedCount > 0) {
        ClearedReference held = gCapture.cleared[--gCapture.clearedCount];
        releaseJavaObject(held.vm, held.source);
    }
}

// The outermost holder gives back what a stop left (a reference may be the
// argument of a bridge call in flight further out), then the storage goes.
void leave() {
    // Tested before the count drops, so callbacks let in by these releases run at depth 2 and
    // neither release nor free anything. A stop inside a callback likewise sees depth 2 and leaves
    // the work to that callback's own leave().
    if (gCapture.depth == 1 && gCapture.releasePending) {
        gCapture.releasePending = false;
        releaseAllHeld();
    }
    if (--gCapture.depth == 0 && gCapture.freePending)
        freeStorage();
}

// Keeps at most kEventTextUnits - 1 units and says whether more came.
uint8_t copyValue(const wchar_t* text, wchar_t* out) {
    if (text == nullptr) {
        out[0] = L'\0';
        return 0;
    }
    // A text of 95 units is kept whole; one of 96 or more is cut to 95 and flagged, leaving room
    // for the terminator.
    size_t n = wcsnlen(text, kEventTextUnits);
    uint8_t cut = n >= kEventTextUnits ? 1 : 0;
    if (cut)
        n = kEventTextUnits - 1;
    wmemcpy(out, text, n);
    out[n] = L'\0';
    return cut;
}

// The one path of every callback. `event` and the two children are given
// back at once, each release a bridge call after which anything may have
// happened (the monitor closed, capture stopped); only then is the state
// looked at.
void capture(int kind, VmId vm, ObjectRef event, ObjectRef source, const wchar_t* oldText, const wchar_t* newText,
             ObjectRef oldChild, ObjectRef newChild) {
    // Raised before the first release, so that a stop let in by it cannot free the rings under
    // this call.
    ++gCapture.depth;
    if (event != 0)
        releaseJavaObject(vm, event);
    if (oldChild != 0)
        releaseJavaObject(vm, oldChild);
    if (newChild != 0)
        releaseJavaObject(vm, newChild);
    // No ring will hold the source on this path, so it is given back here. An event after a stop
    // is not counted as filtered.
    if (!gCapture.capturing || !gCapture.kindOn[kind]) {
        if (gCapture.capturing)
            ++gCapture.counters.filtered;
        if (source != 0)
            releaseJavaObject(vm, source);
        leave();
        return;
    }
    ++gCapture.counters.received;
    CapturedEvent e;
    e.sequence = gCapture.nextSequence++;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    e.ticks = now.QuadPart;
    // The event owns the source from here on, until it is popped or dropped and then released.
    e.source = source;
    e.vm = vm;
    e.kind = static_cast<int16_t>(kind);
    e.hasValues = oldText != nullptr || newText != nullptr;
    e.oldCut = copyValue(oldText, e.oldValue);
    e.newCut = copyValue(newText, e.newValue);
    e.labelState = kLabelUnread;
    e.label[0] = L'\0';
    CapturedEvent dropped;
    if (ringPush(&gCapture.incoming, e, &dropped)) {
        ++gCapture.counters.dropped;
        releaseEvent(&dropped);
    }
    // `capturing` is read again because releasing the dropped event may have stopped capture. The
    // flag is set only when the post succeeded, so after a failed post the next event tries again.
    if (gCapture.capturing && !gCapture.notifyPosted && gCapture.notify != nullptr &&
        PostMessageA(gCapture.notify, kEventsArrived, 0, 0))
        gCapture.notifyPosted = true;
    leave();
}

void __cdecl onShutdown(VmId vm) {
    capture(kEventJavaShutdown, vm, 0, 0, nullptr, nullptr, 0, 0);
}

// The kind is a template argument because the bridge's call does not carry it: each kind gets a
// function of its own.
template <int K>
void __cdecl onPlain(VmId vm, ObjectRef event, ObjectRef source) {
    capture(K, vm, event, source, nullptr, nullptr, 0, 0);
}

template <int K>
void __cdecl onTexts(VmId vm, ObjectRef event, ObjectRef source, const wchar_t* oldValue, const wchar_t* newValue) {
    // Null becomes an empty text, since capture() takes two nulls to mean a kind without values.
    capture(K, vm, event, source, oldValue ? oldValue : L"", newValue ? newValue : L"", 0, 0);
}

template <int K>
void __cdecl onCaret(VmId vm, ObjectRef event, ObjectRef source, int32_t oldPosition, int32_t newPosition) {
    wchar_t oldText[16];
    wchar_t newText[16];
    // _snwprintf writes no terminator when the buffer is full, hence the one set below; the
    // longest value, -2147483648, takes 11 units.
    _snwprintf(oldText, 16, L"%d", static_cast<int>(oldPosition));
    _snwprintf(newText, 16, L"%d", static_cast<int>(newPosition));
    oldText[15] = newText[15] = L'\0';
    capture(K, vm, event, source, oldText, newText, 0, 0);
}

// The children are not kept: the row says whether there was one.
template <int K>
void __cdecl onChildren(VmId vm, ObjectRef event, ObjectRef source, ObjectRef oldChild, ObjectRef newChild) {
    capture(K, vm, event, source, oldChild ? L"(component)" : L"(none)", newChild ? L"(component)" : L"(none)",
            oldChild, newChild);
}

// The cast to void* drops the signature, so the compiler cannot check it: a kind's shape in
// kEventKinds must agree with the arguments the bridge passes, or the callback reads wrong ones.
template <int K>
constexpr void* callbackFor() {
    switch (kEventKinds[K].shape) {
    case kShapeShutdown:
        return reinterpret_cast<void*>(&onShutdown);
    case kShapeTexts:
        return reinterpret_cast<void*>(&onTexts<K>);
    case kShapeCaret:
        return reinterpret_cast<void*>(&onCaret<K>);
    case kShapeChildren:
        return reinterpret_cast<void*>(&onChildren<K>);
    default:
        return reinterpret_cast<void*>(&onPlain<K>);
    }
}

template <int... K>
void installAll(std::integer_sequence<int, K...>) {
    // The pack expands in order, so the table's index is the kind. `capturing` is tested every
    // turn, so that a stop during a setter is not followed by more installs.
    void* const callbacks[] = {callbackFor<K>()...};
    for (int k = 0; k < kEventKindCount && gCapture.capturing; ++k)
        setBridgeCallback(k, callbacks[k]);
}

}  // namespace

// Each hold needs one releaseCapture. After a stop, startCapture returns -1 until the last hold
// has ended.
void holdCapture() {
    ++gCapture.depth;
}

void releaseCapture() {
    leave();
}

int startCapture(HWND notify) {
    // A capture already running stays as it is, with its own `notify`; the new window is ignored.
    if (gCapture.capturing)
        return 0;
    if (gCapture.depth > 0 || gCapture.freePending)
        return -1;   // the previous capture is still winding down inside a call
    CapturedEvent* incoming = new (std::nothrow) CapturedEvent[kIncomingRingSize];
    CapturedEvent* list = new (std::nothrow) CapturedEvent[kEventRingSize];
    ClearedReference* cleared = new (std::nothrow) ClearedReference[kEventRingSize];
    if (incoming == nullptr || list == nullptr || cleared == nullptr) {
        delete[] incoming;
        delete[] list;
        delete[] cleared;
        return -1;
    }
    // Overwriting the whole state loses no storage: the tests above let only a finished capture
    // through.
    gCapture = CaptureState();
    for (int k = 0; k < kEventKindCount; ++k)
        gCapture.kindOn[k] = kindOnByDefault(k);
    gCapture.incoming = {incoming, kIncomingRingSize, 0, 0};
    gCapture.list = {list, kEventRingSize, 0, 0};
    gCapture.cleared = cleared;
    LARGE_INTEGER t;
    QueryPerformanceFrequency(&t);
    gCapture.ticksPerSecond = t.QuadPart > 0 ? t.QuadPart : 1;
    QueryPerformanceCounter(&t);
    gCapture.startTicks = t.QuadPart;
    gCapture.nextSequence = 1;
    gCapture.notify = notify;
    // Set once the rings are ready and before the install, because installAll stops without it and
    // an event may arrive before the last callback is in place.
    gCapture.capturing = true;
    ++gCapture.depth;
    installAll(std::make_integer_sequence<int, kEventKindCount>());
    leave();
    return 0;
}

void stopCapture() {
    if (!gCapture.capturing)
        return;
    // Cleared first, so a nested stop returns at once and late callbacks only give their
    // references back.
    gCapture.capturing = false;
    gCapture.notify = nullptr;
    ++gCapture.depth;
    // Events that come while the setters run find capture stopped and give
    // their references back.
    for (int k = 0; k < kEventKindCount; ++k)
        setBridgeCallback(k, nullptr);
    // Both are only marked; leave() does the work now if this is the outermost call, otherwise the
    // outer holder does.
    gCapture.releasePending = true;
    gCapture.freePending = true;
    leave();
}

int clearList() {
    int taken = 0;
    CapturedEvent event;
    // Room is tested before the pop, so no event is taken out whose reference has nowhere to wait.
    // With 9999 waiting, one more reference fills the array and the remaining rows stay. Events
    // without a source are counted but take no slot.
    while (gCapture.capturing && gCapture.cleared != nullptr && gCapture.clearedCount < kEventRingSize &&
           ringPop(&gCapture.list, &event)) {
        if (event.source != 0)
            gCapture.cleared[gCapture.clearedCount++] = {event.source, event.vm};
        ++taken;
    }
    return taken;
}

bool releaseOneCleared() {
    if (!gCapture.capturing || gCapture.cleared == nullptr || gCapture.clearedCount == 0)
        return false;
    // Taken off the count before the release: a stop let in by it hands the remaining entries to
    // releaseAllHeld, which would otherwise give this one back twice.
    ClearedReference held = gCapture.cleared[--gCapture.clearedCount];
    gCapture.cleared[gCapture.clearedCount] = ClearedReference();
    releaseJavaObject(held.vm, held.source);
    return true;
}

// Storage that waits for the last holder after a stop is still counted; once freed, the result is
// 0.
size_t captureBytes() {
    return static_cast<size_t>(gCapture.incoming.capacity + gCapture.list.capacity) * sizeof(CapturedEvent) +
           (gCapture.cleared != nullptr ? kEventRingSize * sizeof(ClearedReference) : 0);
}
