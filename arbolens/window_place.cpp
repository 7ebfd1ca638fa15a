/*
 * Turns stored placement text into window rectangles and back. Plain rectangle functions hold the
 * rules; the window functions gather work areas, settings and open windows and feed them in.
 * Placing a window reads its remembered rectangle, accepts it only if its top edge can be reached
 * on a present monitor, falls back to a default otherwise, and then moves the window. Information
 * and check windows are also cascaded off visible windows of their own class. Saving writes the
 * same text form that the parser accepts.
 */
#include "window_place.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "info_window.h"
#include "check_window.h"
#include "settings.h"

const char kMainPlacementName[] = "Main Window";
const char kInfoPlacementName[] = "Information Window";
const char kCheckPlacementName[] = "Check Window";

namespace {

// Keeps widths and heights computed from parsed values within 200000, far from int overflow.
const long kCoordinateLimit = 100000;

int width(const RECT& r) {
    return r.right - r.left;
}

int height(const RECT& r) {
    return r.bottom - r.top;
}

// One decimal number, optionally negative, within the limit; advances `text`
// past it.
bool readNumber(const char** text, long* value) {
    const char* p = *text;
    // strtol would also skip leading blanks and take a plus sign; this test refuses both.
    if (!(*p == '-' || (*p >= '0' && *p <= '9')))
        return false;
    char* stop = nullptr;
    long number = strtol(p, &stop, 10);
    // A lone minus sign leaves stop at p. A number too large for long comes back as the largest or
    // smallest long, so the limit refuses it too. On failure the caller's pointer and value stay
    // unchanged.
    if (stop == p || number < -kCoordinateLimit || number > kCoordinateLimit)
        return false;
    *value = number;
    *text = stop;
    return true;
}

}  // namespace

bool parsePlacement(const char* text, Placement* out) {
    if (text == nullptr)
        return false;
    long values[4] = {};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (!readNumber(&p, &values[i]))
            return false;
        // Only the first three numbers need a comma after them, and p steps past it. After the
        // fourth, p rests on the end of the text or on the suffix.
        if (i < 3 && *p++ != ',')
            return false;
    }
    bool maximized = false;
    if (*p != '\0') {
        if (strcmp(p, ",maximized") != 0)
            return false;
        maximized = true;
    }
    // The output is written only after this last check, so a refused text leaves it as it was.
    if (values[2] <= values[0] || values[3] <= values[1])
        return false;
    out->rect = {values[0], values[1], values[2], values[3]};
    out->maximized = maximized;
    return true;
}

void formatPlacement(const Placement* placement, char* out, size_t size) {
    const RECT& r = placement->rect;
    // With 32-bit coordinates the text takes at most 57 characters: four numbers of 11, three
    // commas and the 10 of the suffix.
    snprintf(out, size, "%ld,%ld,%ld,%ld%s", static_cast<long>(r.left), static_cast<long>(r.top),
             static_cast<long>(r.right), static_cast<long>(r.bottom), placement->maximized ? ",maximized" : "");
}

RECT defaultMainRect(RECT work) {
    // A work area 1920 wide gives 640, cut to 560; one 900 wide gives 300, raised to 360. The work
    // area's own width is applied last because the minimum of 360 may exceed it.
    int w = width(work) / 3;
    if (w < 360)
        w = 360;
    if (w > 560)
        w = 560;
    if (w > width(work))
        w = width(work);
    return {work.right - w, work.top, work.right, work.bottom};
}

bool reachable(RECT rect, const RECT* monitors, int monitorCount) {
    // The top edge: the strip where the title bar is.
    RECT top = {rect.left, rect.top, rect.right, rect.top + kMinVisible / 2};
    for (int i = 0; i < monitorCount; ++i) {
        RECT shown = {};
        // Each monitor is judged alone, and the strip is only 24 pixels high, so all of its height
        // must show: a top edge one pixel above the work area already fails.
        if (IntersectRect(&shown, &top, &monitors[i]) && width(shown) >= kMinVisible &&
            height(shown) >= kMinVisible / 2)
            return true;
    }
    return false;
}

RECT fitInto(RECT wanted, RECT work) {
    int w = width(wanted) < width(work) ? width(wanted) : width(work);
    int h = height(wanted) < height(work) ? height(wanted) : height(work);
    int left = wanted.left;
    int top = wanted.top;
    // The size is already cut to the work area, so these moves cannot undo each other. A window
    // from 1800 to 2200 in an area ending at 1920 moves to 1520.
    if (left + w > work.right)
        left = work.right - w;
    if (top + h > work.bottom)
        top = work.bottom - h;
    if (left < work.left)
        left = work.left;
    if (top < work.top)
        top = work.top;
    return {left, top, left + w, top + h};
}

bool besideRect(RECT component, SIZE size, RECT work, RECT* out) {
    if (size.cx > width(work) || size.cy > height(work))
        return false;
    int left;
    // With a work area from 0 to 1920 and a window 400 wide, a component from 100 to 700 puts it
    // at 708; one from 1400 to 1900 leaves no room at the right, so it goes to 992.
    if (component.right + kBesideGap + size.cx <= work.right)
        left = component.right + kBesideGap;
    else if (component.left - kBesideGap - size.cx >= work.left)
        left = component.left - kBesideGap - size.cx;
    else
        return false;
    *out = fitInto({left, component.top, left + size.cx, component.top + size.cy}, work);
    return true;
}

// A corner blocks a position only when it is nearer than a step both across and down. With corners
// at (100,100) and (128,128), a window wanted at (100,100) ends at (156,156) if the work area has
// room. The step count bounds the loop even when wrapping leads back to blocked positions.
RECT cascadeRect(RECT wanted, const POINT* taken, int count, RECT work) {
    RECT rect = wanted;
    for (int step = 0; step <= count; ++step) {
        bool free = true;
        for (int i = 0; i < count && free; ++i)
            free = labs(taken[i].x - rect.left) >= kCascadeStep || labs(taken[i].y - rect.top) >= kCascadeStep;
        if (free)
            return rect;
        OffsetRect(&rect, kCascadeStep, kCascadeStep);
        if (rect.right > work.right || rect.bottom > work.bottom)
            rect = fitInto({work.left, work.top, work.left + width(rect), work.top + height(rect)}, work);
    }
    return rect;
}

// --- Applied to windows ---

namespace {

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info))
        reinterpret_cast<std::vector<RECT>*>(list)->push_back(info.rcWork);
    // Goes on to the next monitor even when this one could not be read.
    return TRUE;
}

std::vector<RECT> monitorWorkAreas() {
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

RECT primaryWorkArea() {
    // The full primary screen stands in if the work area cannot be read.
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The work area of the monitor that shows most of `rect`.
RECT workAreaOf(RECT rect) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // A rectangle that touches no monitor gets the primary one.
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY);
    if (monitor != nullptr && GetMonitorInfoA(monitor, &info))
        return info.rcWork;
    return primaryWorkArea();
}

// False when the setting is not read or does not parse; the placement then keeps the caller's
// values.
bool remembered(const char* name, Placement* placement) {
    char text[128];
    return readSettingText(name, text, sizeof text) && parsePlacement(text, placement);
}

// Carries the search terms into the enumeration callback and the found corners back out. It can
// live on the caller's stack because EnumThreadWindows returns only after the last callback.
struct Taken {
    const char* className;
    HWND except;
    std::vector<POINT> corners;
};

BOOL CALLBACK addTaken(HWND window, LPARAM list) {
    Taken* taken = reinterpret_cast<Taken*>(list);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    // The window being placed is left out, or it would be cascaded off its own current position.
    if (window != taken->except && IsWindowVisible(window) && strcmp(className, taken->className) == 0) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        taken->corners.push_back({rect.left, rect.top});
    }
    return TRUE;
}

// `wanted`, moved off the top-left corners of this thread's open windows of
// the class of `window`.
RECT cascadeOffOthers(HWND window, const char* className, RECT wanted) {
    Taken taken = {className, window, {}};
    EnumThreadWindows(GetCurrentThreadId(), addTaken, reinterpret_cast<LPARAM>(&taken));
    // The work area is that of the wanted rectangle, so wrapping stays on the same monitor.
    return cascadeRect(wanted, taken.corners.data(), static_cast<int>(taken.corners.size()), workAreaOf(wanted));
}

void moveTo(HWND window, RECT rect) {
    // Neither shows nor activates the window and keeps its place in the stacking order.
    SetWindowPos(window, nullptr, rect.left, rect.top, width(rect), height(rect), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Where a window of the size of `window` opens when nothing says where: a
// step in from the corner of the work area.
RECT cornerRect(HWND window, SIZE size) {
    (void)window;
    RECT work = primaryWorkArea();
    return fitInto({work.left + kCascadeStep, work.top + kCascadeStep, work.left + kCascadeStep + size.cx,
                    work.top + kCascadeStep + size.cy},
                   work);
}

SIZE sizeOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return {width(rect), height(rect)};
}

}  // namespace

int placeMainWindow(HWND window, int showCommand) {
    RECT work = primaryWorkArea();
    Placement placement = {};
    RECT rect = defaultMainRect(work);
    bool maximized = false;
    if (remembered(kMainPlacementName, &placement)) {
        std::vector<RECT> monitors = monitorWorkAreas();
        if (reachable(placement.rect, monitors.data(), static_cast<int>(monitors.size()))) {
            rect = placement.rect;
        } else {
            // Its monitor has gone: the same size where a first start puts it.
            RECT size = fitInto(placement.rect, work);
            // Only the size of the fitted rectangle is used. A remembered 800 by 600 window in a
            // work area of 1920 by 1040 at the origin opens at 1120,0.
            rect = {work.right - width(size), work.top, work.right, work.top + height(size)};
        }
        maximized = placement.maximized;
    }
    // Moved to the restored rectangle even when it will be maximized, so that restoring it later
    // brings it back there.
    moveTo(window, rect);
    // Only the ordinary show commands give way to the remembered state; a request to start
    // minimized, say, is passed through.
    if (maximized && (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOWDEFAULT || showCommand == SW_SHOW))
        return SW_SHOWMAXIMIZED;
    return showCommand;
}

void placeInfoWindow(HWND window, const RECT* component) {
    Placement placement = {};
    bool known = remembered(kInfoPlacementName, &placement);
    // The remembered size counts even when the remembered position does not, as when the window
    // goes beside its component.
    SIZE size = known ? SIZE{width(placement.rect), height(placement.rect)} : sizeOf(window);
    RECT rect = {};
    RECT work = component != nullptr ? workAreaOf(*component) : primaryWorkArea();
    bool beside = component != nullptr && !IsRectEmpty(component) && besideRect(*component, size, work, &rect);
    if (!beside) {
        std::vector<RECT> monitors = monitorWorkAreas();
        if (known && reachable(placement.rect, monitors.data(), static_cast<int>(monitors.size())))
            rect = fitInto(placement.rect, workAreaOf(placement.rect));
        else
            rect = cornerRect(window, size);
    }
    // Cascading applies beside a component too, so a second window for the same component does not
    // cover the first exactly.
    moveTo(window, cascadeOffOthers(window, kInfoWindowClassName, rect));
}

void placeCheckWindow(HWND window) {
    Placement placement = {};
    std::vector<RECT> monitors = monitorWorkAreas();
    RECT rect;
    if (remembered(kCheckPlacementName, &placement) &&
        reachable(placement.rect, monitors.data(), static_cast<int>(monitors.size())))
        rect = fitInto(placement.rect, workAreaOf(placement.rect));
    else
        rect = cornerRect(window, sizeOf(window));
    moveTo(window, cascadeOffOthers(window, kCheckWindowClassName, rect));
}

void saveWindowPlacement(HWND window, const char* name) {
    WINDOWPLACEMENT shown = {};
    shown.length = sizeof shown;
    // The window must still exist here; otherwise the earlier setting is kept.
    if (window == nullptr || !GetWindowPlacement(window, &shown))
        return;
    Placement placement = {};
    placement.maximized = shown.showCmd == SW_SHOWMAXIMIZED;
    // In these two states GetWindowRect would give the maximized or minimized position instead of
    // the one to restore.
    if (placement.maximized || shown.showCmd == SW_SHOWMINIMIZED) {
        // The restored rectangle is in work-area coordinates.
        placement.rect = shown.rcNormalPosition;
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        // With a 40-pixel taskbar at the top of the monitor, a stored top of 60 becomes 100 on the
        // screen. A taskbar at the bottom changes nothing.
        if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info))
            OffsetRect(&placement.rect, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    } else {
        GetWindowRect(window, &placement.rect);
    }
    char text[128];
    formatPlacement(&placement, text, sizeof text);
    writeSettingText(name, text);
}
