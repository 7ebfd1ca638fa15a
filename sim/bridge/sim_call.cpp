// What a bridge call costs its caller besides the answer. A real bridge call
// is a round trip to another process: the caller's thread waits tens of
// microseconds or more, and while it waits the messages sent to its windows
// (from other threads or processes, or from the bridge's own window) still
// run. An in-process stand-in hides both unless told to show them
// (FIXTURES.md, "Latency" and "Messages during a call").
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "sim_events.h"
#include "sim_state.h"

namespace {

const char kLatencyVariable[] = "HALVANE_SIM_LATENCY_US";
const char kMainClass[] = "arbolens";
const char kInfoClass[] = "AccessInfoWin";
const int kTreeViewId = 1001;
// Posted messages run by one delivery at most; a window that keeps posting
// to itself cannot hold the call forever.
const int kMaxPumped = 10000;
// The popup menu of a delivered right click closes this long after it opens.
const UINT kPopupMilliseconds = 20;
// The largest latency accepted: one minute.
const int kMaxLatency = 60 * 1000 * 1000;

LONGLONG counterFrequency() {
    static LONGLONG frequency = 0;
    if (frequency == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        frequency = f.QuadPart > 0 ? f.QuadPart : 1;
    }
    return frequency;
}

// Waits `microseconds` of real time on this thread. Sleep cannot do it: its
// granularity is a millisecond under Wine and 15.6 ms by default on Windows,
// twenty to three hundred times a typical round trip. So the wait spins on
// the performance counter (10 MHz under Wine), yielding the core's pipeline
// between reads; only the whole milliseconds beyond the last two of a long
// wait are slept, so that a latency of seconds does not burn a core.
void waitMicroseconds(int microseconds) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    LONGLONG end = start.QuadPart + static_cast<LONGLONG>(microseconds) * counterFrequency() / 1000000;
    if (microseconds > 3000)
        Sleep(static_cast<DWORD>((microseconds - 2000) / 1000));
    LARGE_INTEGER now;
    do {
        YieldProcessor();
        QueryPerformanceCounter(&now);
    } while (now.QuadPart < end);
}

struct WindowSearch {
    const char* className;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM parameter) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, search->className) == 0)
        search->found.push_back(window);
    return TRUE;
}

// The caller's own windows of the delivery's class: the bridge is called on
// the thread that owns the inspector's windows.
std::vector<HWND> targetsOf(const Delivery& d) {
    WindowSearch search = {d.toInfoWindows ? kInfoClass : kMainClass, {}};
    EnumThreadWindows(GetCurrentThreadId(), collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void CALLBACK closePopup(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    EndMenu();
}

// Sent right-click notifications point at this header; a posted one must
// outlive the call that posts it.
NMHDR rightClickHeader;

void deliverTo(const Delivery& d, HWND window) {
    auto pass = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        if (d.post)
            PostMessageA(window, message, wParam, lParam);
        else
            SendMessageA(window, message, wParam, lParam);
    };
    switch (d.kind) {
    case kDeliverClose:
        pass(WM_CLOSE, 0, 0);
        break;
    case kDeliverDestroy:
        DestroyWindow(window);
        break;
    case kDeliverCommand:
        pass(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(d.command), 0), 0);
        break;
    case kDeliverRightClick: {
        HWND tree = GetDlgItem(window, kTreeViewId);
        if (d.hasPoint && tree != nullptr) {
            POINT point = {d.point[0], d.point[1]};
            ClientToScreen(tree, &point);
            SetCursorPos(point.x, point.y);
        }
        // Whatever loop runs the popup dispatches the timer that ends it.
        SetTimer(nullptr, 0, kPopupMilliseconds, closePopup);
        rightClickHeader = {tree, static_cast<UINT_PTR>(kTreeViewId), static_cast<UINT>(NM_RCLICK)};
        pass(WM_NOTIFY, kTreeViewId, reinterpret_cast<LPARAM>(&rightClickHeader));
        break;
    }
    case kDeliverResize: {
        RECT rect = {};
        GetWindowRect(window, &rect);
        int width = d.hasSize ? d.size[0] : rect.right - rect.left + 20;
        int height = d.hasSize ? d.size[1] : rect.bottom - rect.top + 10;
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    }
}

// Runs what is queued for this thread, as a bridge that waits in a message
// loop does. A quit message is put back for the caller's own loop.
void pumpMessages() {
    MSG message;
    for (int i = 0; i < kMaxPumped && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

const char* deliveryName(const Delivery& d) {
    static const char* const kNames[] = {"close", "destroy", "command", "rightClick", "resize"};
    return kNames[d.kind];
}

void deliver(size_t index, int entry) {
    // Copied: the messages may run code that calls back into the simulator.
    Delivery d = gSim.fixture.deliveries[index];
    std::vector<HWND> targets = targetsOf(d);
    logLine("deliver %s %d to %s (%d window%s) at %s call %lld%s", deliveryName(d), static_cast<int>(d.command),
            d.toInfoWindows ? kInfoClass : kMainClass, static_cast<int>(targets.size()),
            targets.size() == 1 ? "" : "s", kSimEntryNames[entry], static_cast<long long>(d.call),
            d.post ? " posted" : "");
    for (HWND window : targets) {
        if (IsWindow(window))
            deliverTo(d, window);
    }
    if (d.post)
        pumpMessages();
}

}  // namespace

void ensureLatency() {
    if (gSim.latencyFromEnvironment)
        return;
    gSim.latencyFromEnvironment = true;
    const char* text = getenv(kLatencyVariable);
    if (text != nullptr && text[0] != '\0')
        setLatency(atoi(text));
}

int setLatency(int microseconds) {
    gSim.latencyFromEnvironment = true;
    int previous = gSim.latencyMicroseconds;
    if (microseconds < 0)
        microseconds = 0;
    gSim.latencyMicroseconds = microseconds > kMaxLatency ? kMaxLatency : microseconds;
    return previous;
}

void callCost(int entry) {
    ensureLatency();
    // Each delivery fires once; it is marked before its messages run, so a
    // call made by them cannot fire it again.
    for (size_t i = 0; i < gSim.deliveryDone.size() && i < gSim.fixture.deliveries.size(); ++i) {
        const Delivery& d = gSim.fixture.deliveries[i];
        if (gSim.deliveryDone[i] || (d.entry >= 0 && d.entry != entry))
            continue;
        if (++gSim.deliveryCalls[i] < d.call)
            continue;
        gSim.deliveryDone[i] = true;
        deliver(i, entry);
    }
    // Events that the bridge's hidden window has waiting reach the caller now
    // too, on the Windows_run thread.
    eventsAtCall(entry);
    if (gSim.latencyMicroseconds > 0)
        waitMicroseconds(gSim.latencyMicroseconds);
}
