#include "event_monitor.h"

#include <commctrl.h>
#include <commdlg.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "bridge_binding.h"
#include "component_item.h"
#include "copy_locator.h"
#include "event_capture.h"
#include "event_format.h"
#include "failure.h"
#include "inspector_state.h"
#include "inspector_tree.h"
#include "resource.h"
#include "tracking.h"
#include "tree_items.h"
#include "tree_path.h"

const char kEventMonitorClass[] = "ArbolensEvents";
const char kEventMonitorTitle[] = "Event Monitor";

namespace {

const char kMonitorMenuName[] = "EVENTMONITORMENU";
// Events moved into the list by one message, and the time it may take;
// more come with the next, so the loop answers between them.
const int kMovesPerMessage = 2000;
const double kSecondsPerMessage = 0.005;
// A command that arrived while a walk or a report ran comes back this late.
const UINT kRetryMilliseconds = 50;
const UINT_PTR kArrivedRetryTimer = 1;
const UINT_PTR kShowTimer = 2;
// The list view takes new rows at most this often: under Wine a virtual
// list view of 10,000 rows takes tens of milliseconds to change its count
// and scroll to its end, and a flood must not hold the loop that long.
const UINT kShowMilliseconds = 250;
// Labels are read outside painting, by this message, for the rows that the
// list view asked for and those on screen; one message reads for at most
// this long, and posts itself again when rows are still waiting. A read is
// a bridge call that lets the bridge's waiting events in, so painting that
// read labels held the loop for as long as the flood let it.
const UINT kLabelsWanted = WM_APP + 0x43;
const double kSecondsPerLabelStep = 0.004;
const UINT_PTR kLabelsRetryTimer = 3;
// Rows asked for and not read yet, by sequence; an older request beyond
// this many is forgotten (the rows on screen are read in any case).
const int kWantedRows = 128;
// What the component cell shows until the label has been read.
const char kLabelPlaceholder[] = "...";

// Save As and Copy are jobs of their own, one at a time: each message
// handles rows for at most this long, so that a list of 10,000 whose labels
// (and for a save, whose sources' climbs) go through the bridge leaves the
// loop answering.
const UINT kJobStep = WM_APP + 0x44;
const double kSecondsPerJobStep = 0.005;
const UINT_PTR kJobRetryTimer = 4;
// Another program may hold the clipboard open for a moment: Copy tries
// again this often, this many times, then gives up with a beep.
const UINT_PTR kClipboardRetryTimer = 5;
const UINT kClipboardRetryMilliseconds = 20;
const int kClipboardTries = 25;
// Clear empties the list at once and gives its references back in
// messages of at most this long: 10,000 releases at 50 us each held the
// loop for over half a second.
const UINT kClearedStep = WM_APP + 0x45;
const double kSecondsPerClearedStep = 0.004;
const UINT_PTR kClearedRetryTimer = 6;
// Sources that a save remembers having placed in the tree (or not): an
// event of one of them costs one isSameObject each instead of a climb.
const size_t kKnownSources = 8;

const char* const kGroupTitles[kEventGroupCount] = {"&Focus", "&Caret", "&Property Changes", "&Menus and Popups",
                                                    "M&ouse", "&Shutdown"};

// A source that the save has placed: the row whose source stands for it
// (the list's reference: the list drops no row while a save runs), and its
// item and locator when it is in the tree.
struct KnownSource {
    uint64_t sequence;
    VmId vm;
    HTREEITEM item;          // null: not in the tree
    std::string locator;     // UTF-8
};

enum JobKind : int { kNoJob, kSaveJob, kCopyJob };

// The job in progress. While one runs the list drops no row (it takes new
// events only while it has room) and Clear waits, so the rows it began with
// stay until it ends; the job holds no reference of its own.
struct ListJob {
    JobKind kind;
    bool posted;
    int total;
    int done;
    // Save As: the rows numbered up to lastSequence, as the list held them
    // when the save began, written into `bytes`, then to `path`.
    std::string path;
    std::string bytes;
    uint64_t nextSequence;
    uint64_t lastSequence;
    unsigned generation;             // of the tree that `known` and climbDepth are about
    int climbDepth;                  // the shown tree's deepest level
    std::vector<KnownSource> known;  // the one met last first
    // Copy: the rows selected when it began, by sequence, in list order;
    // their lines gather in `text` and go on the clipboard at the end.
    std::vector<uint64_t> rows;
    std::wstring text;
};

// The window's own state; the capture's is in gCapture.
struct MonitorState {
    HWND window;
    HWND list;
    HWND status;
    EventScope scope;
    bool paused;
    int64_t receivedAtPause;
    LONGLONG lastShown;      // when the list view last took the list's rows
    int unshownShift;        // rows gone from the list's start since then
    bool showTimer;
    uint64_t wanted[kWantedRows];   // sequences of rows whose label the list view asked for
    int wantedCount;
    bool labelsPosted;
    ListJob job;
    std::wstring clipboardText;   // copied text waiting for the clipboard to open
    int clipboardTries;
    bool clearedPosted;
};

MonitorState gMonitor = {};

// Every bridge call of the monitor runs inside one of these: the busy guard
// puts off what would free the tree's records, and the capture keeps its
// storage until the call is over.
struct MonitorCall {
    MonitorCall() {
        beginBusy();
        holdCapture();
    }
    ~MonitorCall() {
        releaseCapture();
        endBusy();
    }
    MonitorCall(const MonitorCall&) = delete;
    MonitorCall& operator=(const MonitorCall&) = delete;
};

bool listAlive() {
    return gCapture.capturing && gCapture.list.slots != nullptr;
}

std::string narrowText(const std::wstring& text) {
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Whether the label is the bridge's to give: an event without a source has
// none, and is shown as such without a call.
bool labelNeedsBridge(const CapturedEvent& event) {
    return event.source != 0 && event.kind != kEventJavaShutdown;
}

// The list row of the event numbered `sequence`, or -1 when it is gone.
// The list holds its events in the order they were numbered.
int rowOfSequence(uint64_t sequence) {
    if (!listAlive())
        return -1;
    int low = 0;
    int high = gCapture.list.count - 1;
    while (low <= high) {
        int middle = low + (high - low) / 2;
        uint64_t at = ringAt(&gCapture.list, middle)->sequence;
        if (at == sequence)
            return middle;
        if (at < sequence)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

// Reads the label of the event in list row `row` once: "name [role]".
void readLabel(int row) {
    if (!listAlive() || row < 0 || row >= gCapture.list.count)
        return;
    CapturedEvent* event = ringAt(&gCapture.list, row);
    if (event->labelState != kLabelUnread)
        return;
    if (!labelNeedsBridge(*event)) {
        event->labelState = kLabelFailed;
        return;
    }
    uint64_t sequence = event->sequence;
    VmId vm = event->vm;
    ObjectRef source = event->source;
    ContextInfo info;
    memset(&info, 0, sizeof info);
    BridgeBool ok;
    {
        MonitorCall call;
        ok = getAccessibleContextInfo(vm, source, &info);
        // The row may have gone meanwhile (cleared, dropped, the monitor
        // closed): the slot is looked up afresh.
        if (!listAlive() || row >= gCapture.list.count || ringAt(&gCapture.list, row)->sequence != sequence)
            return;
    }
    event = ringAt(&gCapture.list, row);
    if (ok == 0) {
        event->labelState = kLabelFailed;
        return;
    }
    info.name[1023] = L'\0';
    info.role[255] = L'\0';
    _snwprintf(event->label, kEventLabelUnits, L"%ls [%ls]", info.name, info.role);
    event->label[kEventLabelUnits - 1] = L'\0';
    event->labelState = kLabelRead;
}

// The list view asked for the label of event `sequence`: the label step
// reads it soon.
void wantLabel(uint64_t sequence) {
    for (int i = 0; i < gMonitor.wantedCount; ++i) {
        if (gMonitor.wanted[i] == sequence)
            return;
    }
    if (gMonitor.wantedCount == kWantedRows) {
        memmove(gMonitor.wanted, gMonitor.wanted + 1, sizeof gMonitor.wanted[0] * (kWantedRows - 1));
        --gMonitor.wantedCount;
    }
    gMonitor.wanted[gMonitor.wantedCount++] = sequence;
    if (!gMonitor.labelsPosted && gMonitor.window != nullptr &&
        PostMessageA(gMonitor.window, kLabelsWanted, 0, 0))
        gMonitor.labelsPosted = true;
}

// The next row whose label is to be read: asked for first, oldest request
// first, then the rows on screen; -1 when none is left.
int nextUnreadRow() {
    while (gMonitor.wantedCount > 0) {
        uint64_t sequence = gMonitor.wanted[0];
        memmove(gMonitor.wanted, gMonitor.wanted + 1, sizeof gMonitor.wanted[0] * (kWantedRows - 1));
        --gMonitor.wantedCount;
        int row = rowOfSequence(sequence);
        if (row >= 0 && ringAt(&gCapture.list, row)->labelState == kLabelUnread)
            return row;
    }
    if (!listAlive() || gMonitor.list == nullptr)
        return -1;
    int top = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETCOUNTPERPAGE, 0, 0));
    int shown = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETITEMCOUNT, 0, 0));
    // One partly shown row below the page.
    int end = top + perPage + 1;
    if (end > shown)
        end = shown;
    if (end > gCapture.list.count)
        end = gCapture.list.count;
    for (int row = top < 0 ? 0 : top; row < end; ++row) {
        if (ringAt(&gCapture.list, row)->labelState == kLabelUnread)
            return row;
    }
    return -1;
}

// The label step: reads labels for at most kSecondsPerLabelStep, then has
// the rows read drawn again. Waits while a walk or a report runs, as the
// other commands of the list do.
void onLabelsWanted() {
    gMonitor.labelsPosted = false;
    if (!listAlive() || gMonitor.window == nullptr)
        return;
    if (inspectorBusy()) {
        SetTimer(gMonitor.window, kLabelsRetryTimer, kRetryMilliseconds, nullptr);
        return;
    }
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    LONGLONG budget = static_cast<LONGLONG>(kSecondsPerLabelStep * static_cast<double>(gCapture.ticksPerSecond));
    std::vector<uint64_t> read;
    bool more = false;
    for (;;) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (!read.empty() && now.QuadPart - begin.QuadPart > budget) {
            more = true;
            break;
        }
        int row = nextUnreadRow();
        if (row < 0)
            break;
        read.push_back(ringAt(&gCapture.list, row)->sequence);
        readLabel(row);
        if (!listAlive() || gMonitor.window == nullptr)
            return;
    }
    // The rows are found afresh: events may have moved the list meanwhile.
    int first = -1;
    int last = -1;
    for (uint64_t sequence : read) {
        int row = rowOfSequence(sequence);
        if (row < 0)
            continue;
        first = first < 0 || row < first ? row : first;
        last = row > last ? row : last;
    }
    if (first >= 0)
        SendMessageA(gMonitor.list, LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
    if (more && !gMonitor.labelsPosted && PostMessageA(gMonitor.window, kLabelsWanted, 0, 0))
        gMonitor.labelsPosted = true;
}

// The target of the scope: the selected record, or its window's root.
const NodeRecord* scopeTarget() {
    const NodeRecord* node = gInspector.selectedNode;
    if (node == nullptr || node->context == 0)
        return nullptr;
    if (gMonitor.scope == kScopeWindow) {
        while (node->parent != nullptr)
            node = node->parent;
    }
    return node;
}

// Whether the event's source is the target or below it: climbs the
// source's parents, at most as deep as a tree can be. Every reference met
// on the way is given back.
bool inScope(const CapturedEvent& event) {
    if (gMonitor.scope == kScopeAll)
        return true;
    const NodeRecord* target = scopeTarget();
    if (target == nullptr || event.source == 0 || event.vm != target->vmId)
        return false;
    VmId vm = event.vm;
    ObjectRef targetRef = target->context;   // the busy guard keeps the record alive
    MonitorCall call;
    if (isSameObject(vm, event.source, targetRef) != 0)
        return true;
    ObjectRef held = 0;
    bool found = false;
    for (int level = 0; level < kMaxWalkDepth && !found; ++level) {
        ObjectRef parent = getAccessibleParentFromContext(vm, held != 0 ? held : event.source);
        if (held != 0) {
            ObjectRef previous = held;
            held = 0;
            releaseJavaObject(vm, previous);
        }
        if (parent == 0)
            break;
        held = parent;
        found = isSameObject(vm, held, targetRef) != 0;
    }
    if (held != 0)
        releaseJavaObject(vm, held);
    return found;
}

void updateStatus() {
    if (gMonitor.status == nullptr)
        return;
    std::string text;
    if (gCapture.list.slots != nullptr) {
        text = groupedNumber(gCapture.list.count) + " events, " + groupedNumber(gCapture.counters.dropped) +
               " dropped";
        if (gMonitor.paused)
            text = "Paused: " + groupedNumber(gCapture.counters.received - gMonitor.receivedAtPause) +
                   " new events (" + text + ")";
        if (gMonitor.job.kind != kNoJob)
            text = std::string(gMonitor.job.kind == kSaveJob ? "Saving: " : "Copying: ") +
                   groupedNumber(gMonitor.job.done) + " of " + groupedNumber(gMonitor.job.total) + " events (" +
                   text + ")";
    }
    SetWindowTextA(gMonitor.status, text.c_str());
}

// Whether the last row is on screen, so that the list follows the end.
bool followingEnd() {
    int count = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETITEMCOUNT, 0, 0));
    if (count == 0)
        return true;
    int top = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETTOPINDEX, 0, 0));
    int perPage = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETCOUNTPERPAGE, 0, 0));
    return top + perPage >= count;
}

// The list view's rows after the list changed: `shifted` rows went from its
// start, so the selection moves up with the events it named.
void showRows(bool follow, int shifted) {
    HWND list = gMonitor.list;
    int count = gCapture.list.slots != nullptr ? gCapture.list.count : 0;
    std::vector<int> selected;
    if (shifted > 0) {
        for (int i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
             i >= 0; i = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED)))
            selected.push_back(i);
    }
    SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    if (shifted > 0) {
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        state.stateMask = LVIS_SELECTED;
        for (int i : selected) {
            if (i - shifted >= 0)
                SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i - shifted), reinterpret_cast<LPARAM>(&state));
        }
    }
    if (follow && count > 0)
        SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(count - 1), FALSE);
    InvalidateRect(list, nullptr, FALSE);
}

// The list view takes the rows now, or when kShowMilliseconds have passed
// since it last did.
void showNow() {
    if (gMonitor.window == nullptr)
        return;
    // Not inside a callback or a call of the monitor: that may be the list
    // view's own painting, which must not see its count change under it.
    if (gCapture.depth > 0) {
        gMonitor.showTimer = SetTimer(gMonitor.window, kShowTimer, kShowMilliseconds, nullptr) != 0;
        return;
    }
    if (gMonitor.showTimer) {
        KillTimer(gMonitor.window, kShowTimer);
        gMonitor.showTimer = false;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    gMonitor.lastShown = now.QuadPart;
    int shifted = gMonitor.unshownShift;
    gMonitor.unshownShift = 0;
    showRows(followingEnd(), shifted);
    updateStatus();
}

void showSoon() {
    if (gMonitor.window == nullptr || gMonitor.showTimer)
        return;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    LONGLONG since = (now.QuadPart - gMonitor.lastShown) * 1000 / gCapture.ticksPerSecond;
    if (gMonitor.lastShown == 0 || since >= kShowMilliseconds) {
        showNow();
        return;
    }
    gMonitor.showTimer = SetTimer(gMonitor.window, kShowTimer, kShowMilliseconds - static_cast<UINT>(since), nullptr) != 0;
    if (!gMonitor.showTimer)
        showNow();
}

// The coalesced message: events go from the capture's ring into the list,
// the scope's test first (bridge calls, outside every callback).
void onEventsArrived() {
    gCapture.notifyPosted = false;
    if (!listAlive())
        return;
    if (gMonitor.paused) {
        updateStatus();
        return;
    }
    int shifted = 0;
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    LONGLONG budget = static_cast<LONGLONG>(kSecondsPerMessage * static_cast<double>(gCapture.ticksPerSecond));
    // A job keeps the rows it reads: the list takes no more than it has
    // room for meanwhile, and the rest waits for the job's end.
    bool held = false;
    for (int moved = 0; moved < kMovesPerMessage && listAlive(); ++moved) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (moved > 0 && now.QuadPart - begin.QuadPart > budget)
            break;
        if (gMonitor.job.kind != kNoJob && gCapture.list.count == gCapture.list.capacity) {
            held = true;
            break;
        }
        CapturedEvent event;
        if (!ringPop(&gCapture.incoming, &event))
            break;
        bool keep = inScope(event);
        if (!keep || !listAlive()) {
            if (listAlive())
                ++gCapture.counters.filtered;
            releaseEvent(&event);
            continue;
        }
        CapturedEvent dropped;
        ++gCapture.counters.listed;
        if (ringPush(&gCapture.list, event, &dropped)) {
            ++gCapture.counters.dropped;
            ++shifted;
            MonitorCall call;
            releaseEvent(&dropped);
        }
    }
    if (!listAlive() || gMonitor.window == nullptr)
        return;
    if (gCapture.incoming.count > 0 && !held && !gCapture.notifyPosted &&
        PostMessageA(gMonitor.window, kEventsArrived, 0, 0))
        gCapture.notifyPosted = true;
    gMonitor.unshownShift += shifted;
    showSoon();
}

// Gives back what Clear took out of the list for at most `seconds`; true
// when some is left.
bool releaseClearedFor(double seconds) {
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    LONGLONG budget = static_cast<LONGLONG>(seconds * static_cast<double>(gCapture.ticksPerSecond));
    MonitorCall call;
    for (int done = 0; listAlive(); ++done) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (done > 0 && now.QuadPart - begin.QuadPart > budget)
            break;
        if (!releaseOneCleared())
            return false;
    }
    return listAlive() && gCapture.clearedCount > 0;
}

void postClearedStep() {
    if (!gMonitor.clearedPosted && gMonitor.window != nullptr && PostMessageA(gMonitor.window, kClearedStep, 0, 0))
        gMonitor.clearedPosted = true;
}

// Waits while a walk or a report runs, as the other commands of the list do.
void onClearedStep() {
    gMonitor.clearedPosted = false;
    if (!listAlive() || gMonitor.window == nullptr)
        return;
    if (inspectorBusy()) {
        SetTimer(gMonitor.window, kClearedRetryTimer, kRetryMilliseconds, nullptr);
        return;
    }
    if (releaseClearedFor(kSecondsPerClearedStep))
        postClearedStep();
}

void onClear() {
    if (!listAlive())
        return;
    gCapture.counters.cleared += clearList();
    gMonitor.unshownShift = 0;
    showNow();
    if (releaseClearedFor(kSecondsPerClearedStep))
        postClearedStep();
}

void onPause() {
    gMonitor.paused = !gMonitor.paused;
    gMonitor.receivedAtPause = gCapture.counters.received;
    CheckMenuItem(GetMenu(gMonitor.window), IDM_EVENTS_PAUSE, MF_BYCOMMAND | (gMonitor.paused ? MF_CHECKED : 0));
    if (!gMonitor.paused)
        onEventsArrived();
    updateStatus();
}

void setScope(EventScope scope) {
    gMonitor.scope = scope;
    CheckMenuRadioItem(GetMenu(gMonitor.window), IDM_SCOPE_ALL, IDM_SCOPE_SUBTREE, IDM_SCOPE_ALL + scope,
                       MF_BYCOMMAND);
}

void toggleKind(int kind) {
    gCapture.kindOn[kind] = !gCapture.kindOn[kind];
    CheckMenuItem(GetMenu(gMonitor.window), static_cast<UINT>(IDM_EVENT_KIND_FIRST + kind),
                  MF_BYCOMMAND | (gCapture.kindOn[kind] ? MF_CHECKED : MF_UNCHECKED));
}

// The rows selected, in order; all of them when `all`.
std::vector<int> selectedRows(bool all) {
    std::vector<int> rows;
    int count = gCapture.list.slots != nullptr ? gCapture.list.count : 0;
    for (int i = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                               all ? LVNI_ALL : LVNI_SELECTED));
         i >= 0 && i < count;
         i = static_cast<int>(SendMessageA(gMonitor.list, LVM_GETNEXTITEM, static_cast<WPARAM>(i),
                                           all ? LVNI_ALL : LVNI_SELECTED)))
        rows.push_back(i);
    return rows;
}

// The text waiting in gMonitor.clipboardText on the clipboard as Unicode
// text (what it held before goes), or a retry a little later.
void tryClipboard() {
    if (gMonitor.window == nullptr)
        return;
    if (!OpenClipboard(gMonitor.window)) {
        if (++gMonitor.clipboardTries < kClipboardTries &&
            SetTimer(gMonitor.window, kClipboardRetryTimer, kClipboardRetryMilliseconds, nullptr) != 0)
            return;
        gMonitor.clipboardText.clear();
        gMonitor.clipboardTries = 0;
        MessageBeep(MB_ICONWARNING);
        return;
    }
    std::wstring text;
    text.swap(gMonitor.clipboardText);
    gMonitor.clipboardTries = 0;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (memory != nullptr) {
        wchar_t* out = static_cast<wchar_t*>(GlobalLock(memory));
        memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
            GlobalFree(memory);
    }
    CloseClipboard();
}

// A newer copy replaces one still waiting for the clipboard.
void putOnClipboard(std::wstring* text) {
    KillTimer(gMonitor.window, kClipboardRetryTimer);
    gMonitor.clipboardText.swap(*text);
    gMonitor.clipboardTries = 0;
    tryClipboard();
}

void startCopy(const std::vector<int>& rows);

// Ctrl+C: the selected rows at once when every label among them is known;
// otherwise a job reads the missing ones in slices and copies at its end.
void onCopy() {
    if (gMonitor.job.kind != kNoJob) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    std::vector<int> rows = selectedRows(false);
    if (rows.empty() || !listAlive())
        return;
    for (int row : rows) {
        const CapturedEvent* event = ringAt(&gCapture.list, row);
        if (event->labelState == kLabelUnread && labelNeedsBridge(*event)) {
            startCopy(rows);
            return;
        }
    }
    std::wstring text;
    for (int row : rows) {
        readLabel(row);   // one without a source: no bridge call
        text += eventCopyLine(*ringAt(&gCapture.list, row), gCapture.startTicks, gCapture.ticksPerSecond);
    }
    putOnClipboard(&text);
}

// Wine's list view selects all rows one by one, each invalidated on its
// own: 10,000 took 0.4 s that way. Without redrawing meanwhile it is the
// selection alone, and the list is drawn once after.
void onSelectAll() {
    LVITEMA state = {};
    state.state = LVIS_SELECTED;
    state.stateMask = LVIS_SELECTED;
    SendMessageA(gMonitor.list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(gMonitor.list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    SendMessageA(gMonitor.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(gMonitor.list, nullptr, FALSE);
}

// Writes `bytes` to `path` whole or not at all: a file beside it, then
// moved over it. 0, or the Windows error.
DWORD writeWhole(const char* path, const std::string& bytes) {
    std::string temporary = std::string(path) + ".partial";
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    DWORD error = ok && written == bytes.size() ? 0 : GetLastError();
    if (error == 0 && !FlushFileBuffers(file))
        error = GetLastError();
    CloseHandle(file);
    if (error == 0 && !MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0)
        DeleteFileA(temporary.c_str());
    return error == 0 ? 0 : (error != 0 ? error : ERROR_WRITE_FAULT);
}

void startSave(const char* path);

// Asks where to save, then starts the save.
void onSaveAs() {
    if (gMonitor.job.kind != kNoJob) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    char path[MAX_PATH] = "events.jsonl";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = gMonitor.window;
    dialog.lpstrFilter = "JSON Lines (*.jsonl)\0*.jsonl\0All files (*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrDefExt = "jsonl";
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&dialog) || !listAlive() || gMonitor.job.kind != kNoJob)
        return;
    startSave(path);
}

// A search for an event's item: below the roots of its VM, while the tree
// view is the one asked and the event is still in the list.
struct SourceSearch {
    HWND treeView;
    VmId vm;
    uint64_t sequence;
};

bool takesVmRoot(void* context, const NodeRecord* root) {
    return root->vmId == static_cast<const SourceSearch*>(context)->vm;
}

bool sourceSearchGoesOn(void* context) {
    const SourceSearch* source = static_cast<const SourceSearch*>(context);
    return gInspector.treeView == source->treeView && rowOfSequence(source->sequence) >= 0;
}

// The tree item of the event numbered `sequence`, whose source is
// `source`, climbing at most `maxDepth`; null when it has none. Inside a
// MonitorCall.
HTREEITEM findSourceItem(HWND treeView, VmId vm, ObjectRef source, uint64_t sequence, int maxDepth) {
    ContextInfo info;
    std::vector<ClimbStep> chain;
    SourceSearch context = {treeView, vm, sequence};
    ItemSearch search = {&context, takesVmRoot, sourceSearchGoesOn};
    return findComponentItem(treeView, vm, source, maxDepth, &search, &info, &chain);
}

// Enter or a double click: the event's component selected in the tree, as
// Find selects, with the main window brought forward; when the tree has no
// item for it, the main window's title says so.
void selectInTree(int row) {
    HWND treeView = gInspector.treeView;
    if (!listAlive() || row < 0 || row >= gCapture.list.count || treeView == nullptr || inspectorBusy())
        return;
    const CapturedEvent* event = ringAt(&gCapture.list, row);
    HTREEITEM found = nullptr;
    if (event->source != 0) {
        MonitorCall call;
        found = findSourceItem(treeView, event->vm, event->source, event->sequence, kMaxWalkDepth);
    }
    if (gInspector.mainWindow == nullptr || gInspector.treeView != treeView)
        return;
    SetWindowTextA(gInspector.mainWindow, found != nullptr ? "arbolens" : kNotInTreeTitle);
    if (found == nullptr)
        return;
    SendMessageA(treeView, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(found));
    SendMessageA(treeView, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
    SetForegroundWindow(gInspector.mainWindow);
    SetFocus(treeView);
}

// The deepest level of the shown tree, the root's children at 1: a source
// deeper than that has no item in it.
int shownTreeDepth() {
    const TreeItems* items = shownTreeItems();
    int deepest = -1;
    for (const TreeItem& item : items->items)
        deepest = item.depth > deepest ? item.depth : deepest;
    return deepest;
}

// Whether a job of `kind` still runs: a bridge call may have let in the
// monitor's close.
bool jobGoesOn(JobKind kind) {
    return gMonitor.job.kind == kind && listAlive();
}

bool saveGoesOn() {
    return jobGoesOn(kSaveJob);
}

// The locator of the component of list row `row` when it has an item in
// the tree: a source met before is known by one isSameObject, one met
// first is climbed, and an item's locator is asked of the bridge once.
// False when it has no item (or the save ended meanwhile).
bool locateEvent(int row, std::string* locator) {
    ListJob& job = gMonitor.job;
    HWND treeView = gInspector.treeView;
    const CapturedEvent* event = ringAt(&gCapture.list, row);
    if (event->source == 0 || event->kind == kEventJavaShutdown || treeView == nullptr)
        return false;
    VmId vm = event->vm;
    ObjectRef source = event->source;
    uint64_t sequence = event->sequence;
    if (job.generation != treeGeneration() || job.climbDepth < 0) {
        job.known.clear();
        job.generation = treeGeneration();
        job.climbDepth = shownTreeDepth();
    }
    if (job.climbDepth < 0)
        return false;   // no tree
    MonitorCall call;
    for (size_t i = 0; i < job.known.size();) {
        int at = job.known[i].vm == vm ? rowOfSequence(job.known[i].sequence) : -1;
        if (at < 0 || ringAt(&gCapture.list, at)->source == 0) {
            if (job.known[i].vm == vm)
                job.known.erase(job.known.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
            continue;
        }
        bool same = isSameObject(vm, source, ringAt(&gCapture.list, at)->source) != 0;
        if (!saveGoesOn() || gInspector.treeView != treeView)
            return false;
        if (same) {
            KnownSource known = job.known[i];
            job.known.erase(job.known.begin() + static_cast<std::ptrdiff_t>(i));
            job.known.insert(job.known.begin(), known);
            *locator = known.locator;
            return known.item != nullptr;
        }
        ++i;
    }
    HTREEITEM item = findSourceItem(treeView, vm, source, sequence, job.climbDepth);
    if (!saveGoesOn() || gInspector.treeView != treeView)
        return false;
    std::string text;
    bool located = false;
    for (const KnownSource& known : job.known) {
        if (item != nullptr && known.item == item) {
            text = known.locator;
            located = true;
            break;
        }
    }
    if (item != nullptr && !located) {
        const NodeRecord* record = itemRecord(treeView, item);
        located = record != nullptr && locatorOfNode(record, &text) == 0;
        if (!saveGoesOn() || gInspector.treeView != treeView)
            return false;
    }
    job.known.insert(job.known.begin(), KnownSource{sequence, vm, located ? item : nullptr, located ? text : ""});
    if (job.known.size() > kKnownSources)
        job.known.pop_back();
    *locator = text;
    return located;
}

void postJobStep() {
    if (!gMonitor.job.posted && gMonitor.window != nullptr && PostMessageA(gMonitor.window, kJobStep, 0, 0))
        gMonitor.job.posted = true;
}

// Save As and Copy are greyed while a job runs.
void enableJobCommands(bool enabled) {
    HMENU menu = GetMenu(gMonitor.window);
    UINT state = MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(menu, IDM_EVENTS_SAVE, state);
    EnableMenuItem(menu, IDM_EVENTS_COPY, state);
}

void beginJob() {
    enableJobCommands(false);
    updateStatus();
    postJobStep();
}

// The rows the list holds now, numbered up to their last, are saved.
void startSave(const char* path) {
    ListJob& job = gMonitor.job;
    job = ListJob();
    job.kind = kSaveJob;
    job.path = path;
    job.nextSequence = 0;
    job.lastSequence = gCapture.list.count > 0 ? ringAt(&gCapture.list, gCapture.list.count - 1)->sequence : 0;
    job.total = gCapture.list.count;
    job.climbDepth = -1;
    beginJob();
}

// The list rows `rows` (in order) are copied.
void startCopy(const std::vector<int>& rows) {
    ListJob& job = gMonitor.job;
    job = ListJob();
    job.rows.reserve(rows.size());
    for (int row : rows)
        job.rows.push_back(ringAt(&gCapture.list, row)->sequence);
    job.kind = kCopyJob;
    job.total = static_cast<int>(rows.size());
    beginJob();
}

void showError(const std::string& message) {
    if (gMonitor.window != nullptr)
        MessageBoxA(gMonitor.window, message.c_str(), kEventMonitorTitle, MB_OK | MB_ICONERROR);
}

// The job's end: when `finish`, the file written whole (or the error said)
// or the text put on the clipboard; the list taking events again.
void endJob(bool finish) {
    ListJob& job = gMonitor.job;
    JobKind kind = job.kind;
    std::string path = job.path;
    std::string bytes;
    bytes.swap(job.bytes);
    std::wstring text;
    text.swap(job.text);
    job = ListJob();
    if (gMonitor.window == nullptr)
        return;
    enableJobCommands(true);
    updateStatus();
    if (listAlive() && gCapture.incoming.count > 0 && !gCapture.notifyPosted &&
        PostMessageA(gMonitor.window, kEventsArrived, 0, 0))
        gCapture.notifyPosted = true;
    if (!finish)
        return;
    if (kind == kCopyJob) {
        putOnClipboard(&text);
        return;
    }
    DWORD error = writeWhole(path.c_str(), bytes);
    if (error == 0 || gMonitor.window == nullptr)
        return;
    char reason[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                   sizeof reason, nullptr);
    showError("The events could not be saved to " + path + ".\r\n" + reason);
}

// The row of the first event numbered `sequence` or later, or -1.
int rowAtOrAfter(uint64_t sequence) {
    if (!listAlive())
        return -1;
    int low = 0;
    int high = gCapture.list.count;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (ringAt(&gCapture.list, middle)->sequence < sequence)
            low = middle + 1;
        else
            high = middle;
    }
    return low < gCapture.list.count ? low : -1;
}

// The save's next row: its label, its locator and its line. True when no
// row is left.
bool saveNextRow() {
    ListJob& job = gMonitor.job;
    int row = rowAtOrAfter(job.nextSequence);
    if (row < 0 || ringAt(&gCapture.list, row)->sequence > job.lastSequence || job.lastSequence == 0)
        return true;
    uint64_t sequence = ringAt(&gCapture.list, row)->sequence;
    readLabel(row);
    if (!saveGoesOn())
        return false;
    row = rowOfSequence(sequence);
    std::string locator;
    bool located = row >= 0 && locateEvent(row, &locator);
    if (!saveGoesOn())
        return false;
    row = rowOfSequence(sequence);
    if (row >= 0) {
        job.bytes += eventJsonLine(*ringAt(&gCapture.list, row), gCapture.startTicks, gCapture.ticksPerSecond,
                                   located ? &locator : nullptr);
        ++job.done;
    }
    job.nextSequence = sequence + 1;
    return false;
}

// The copy's next row: its label, then its line. True when every row is
// copied.
bool copyNextRow() {
    ListJob& job = gMonitor.job;
    if (static_cast<size_t>(job.done) >= job.rows.size())
        return true;
    uint64_t sequence = job.rows[static_cast<size_t>(job.done)];
    int row = rowOfSequence(sequence);
    if (row >= 0) {
        readLabel(row);
        if (!jobGoesOn(kCopyJob))
            return false;
        row = rowOfSequence(sequence);
    }
    if (row >= 0)
        job.text += eventCopyLine(*ringAt(&gCapture.list, row), gCapture.startTicks, gCapture.ticksPerSecond);
    ++job.done;
    return static_cast<size_t>(job.done) >= job.rows.size();
}

// One slice of the job: rows for at most kSecondsPerJobStep, then the next
// slice is posted. Waits while a walk or a report runs: a label read inside
// it could outlive the records, and the save's climb reads the tree.
void onJobStep() {
    ListJob& job = gMonitor.job;
    job.posted = false;
    JobKind kind = job.kind;
    if (kind == kNoJob)
        return;
    if (!listAlive()) {
        endJob(false);
        return;
    }
    if (inspectorBusy()) {
        SetTimer(gMonitor.window, kJobRetryTimer, kRetryMilliseconds, nullptr);
        return;
    }
    LARGE_INTEGER begin;
    QueryPerformanceCounter(&begin);
    LONGLONG budget = static_cast<LONGLONG>(kSecondsPerJobStep * static_cast<double>(gCapture.ticksPerSecond));
    try {
        for (int done = 0;; ++done) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            if (done > 0 && now.QuadPart - begin.QuadPart > budget)
                break;
            bool finished = kind == kSaveJob ? saveNextRow() : copyNextRow();
            if (!jobGoesOn(kind))
                break;
            if (finished) {
                endJob(true);
                return;
            }
        }
    } catch (const std::bad_alloc&) {
        std::string path = job.path;
        endJob(false);
        showError(kind == kSaveJob ? "The events could not be saved to " + path + ".\r\nNot enough memory."
                                   : std::string("The events could not be copied.\r\nNot enough memory."));
        return;
    }
    if (!jobGoesOn(kind)) {
        if (job.kind != kNoJob)
            endJob(false);
        return;
    }
    updateStatus();
    postJobStep();
}

void onGetDisplayInfo(NMLVDISPINFOA* info) {
    if ((info->item.mask & LVIF_TEXT) == 0 || info->item.pszText == nullptr || info->item.cchTextMax <= 0)
        return;
    info->item.pszText[0] = '\0';
    int row = info->item.iItem;
    if (!listAlive() || row < 0 || row >= gCapture.list.count)
        return;
    CapturedEvent* event = ringAt(&gCapture.list, row);
    if (info->item.iSubItem == kColumnComponent && event->labelState == kLabelUnread) {
        if (labelNeedsBridge(*event)) {
            wantLabel(event->sequence);
            snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s", kLabelPlaceholder);
            return;
        }
        event->labelState = kLabelFailed;
    }
    std::string text = narrowText(
        eventCell(*ringAt(&gCapture.list, row), info->item.iSubItem, gCapture.startTicks, gCapture.ticksPerSecond));
    snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s", text.c_str());
}

// Commands that read or change the list wait while a walk or a report runs:
// a label read inside it could outlive the records.
bool waitsWhileBusy(int id) {
    return id == IDM_EVENTS_SAVE || id == IDM_EVENTS_COPY || id == IDM_EVENTS_CLEAR;
}

void onCommand(HWND window, int id) {
    // Clear waits for a job's end, and for the references of the last Clear
    // to be given back (they have room for one list).
    bool clearWaits = id == IDM_EVENTS_CLEAR && (gMonitor.job.kind != kNoJob ||
                                                 (gCapture.capturing && gCapture.clearedCount > 0));
    if ((waitsWhileBusy(id) && inspectorBusy()) || clearWaits) {
        SetTimer(window, static_cast<UINT_PTR>(id), kRetryMilliseconds, nullptr);
        return;
    }
    switch (id) {
    case IDM_EVENTS_SAVE:
        onSaveAs();
        break;
    case IDM_EVENTS_CLOSE:
        DestroyWindow(window);
        break;
    case IDM_EVENTS_COPY:
        onCopy();
        break;
    case IDM_EVENTS_SELECT_ALL:
        onSelectAll();
        break;
    case IDM_EVENTS_CLEAR:
        onClear();
        break;
    case IDM_EVENTS_PAUSE:
        onPause();
        break;
    case IDM_SCOPE_ALL:
    case IDM_SCOPE_WINDOW:
    case IDM_SCOPE_SUBTREE:
        setScope(static_cast<EventScope>(id - IDM_SCOPE_ALL));
        break;
    default:
        if (id >= IDM_EVENT_KIND_FIRST && id < IDM_EVENT_KIND_FIRST + kEventKindCount)
            toggleKind(id - IDM_EVENT_KIND_FIRST);
        break;
    }
}

void onTimer(HWND window, UINT_PTR timer) {
    KillTimer(window, timer);
    if (timer == kShowTimer) {
        gMonitor.showTimer = false;
        showNow();
    } else if (timer == kArrivedRetryTimer)
        onEventsArrived();
    else if (timer == kLabelsRetryTimer)
        onLabelsWanted();
    else if (timer == kJobRetryTimer)
        onJobStep();
    else if (timer == kClipboardRetryTimer)
        tryClipboard();
    else if (timer == kClearedRetryTimer)
        onClearedStep();
    else
        onCommand(window, static_cast<int>(timer));
}

// The list's keys: Ctrl+C, Ctrl+A, Ctrl+S, Ctrl+P, Delete.
void onListKey(HWND window, WORD key) {
    bool control = GetKeyState(VK_CONTROL) < 0;
    if (control && key == 'C')
        onCommand(window, IDM_EVENTS_COPY);
    else if (control && key == 'A')
        onCommand(window, IDM_EVENTS_SELECT_ALL);
    else if (control && key == 'S')
        onCommand(window, IDM_EVENTS_SAVE);
    else if (control && key == 'P')
        onCommand(window, IDM_EVENTS_PAUSE);
    else if (!control && key == VK_DELETE)
        onCommand(window, IDM_EVENTS_CLEAR);
}

void onNotify(HWND window, NMHDR* header) {
    if (header == nullptr || header->hwndFrom != gMonitor.list)
        return;
    switch (header->code) {
    case LVN_GETDISPINFOA:
        onGetDisplayInfo(reinterpret_cast<NMLVDISPINFOA*>(header));
        break;
    case NM_DBLCLK:
        selectInTree(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
        break;
    case NM_RETURN:
        selectInTree(static_cast<int>(SendMessageA(gMonitor.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)));
        break;
    case LVN_KEYDOWN:
        onListKey(window, reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
        break;
    default:
        break;
    }
}

// "&Name": the first letter of the label not yet taken in its menu.
std::string withMnemonic(const char* label, std::string* taken) {
    std::string text = label;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
        if (c >= 'a' && c <= 'z' && taken->find(c) == std::string::npos) {
            *taken += c;
            text.insert(i, "&");
            return text;
        }
    }
    return text;
}

// The Events menu: one submenu per group, a checked item per kind.
void buildEventsMenu(HMENU bar) {
    HMENU events = CreatePopupMenu();
    for (int group = 0; group < kEventGroupCount; ++group) {
        HMENU items = CreatePopupMenu();
        std::string taken;
        for (const EventKindInfo& info : kEventKinds) {
            if (info.group != group)
                continue;
            std::string label = withMnemonic(info.label, &taken);
            AppendMenuA(items, MF_STRING | (gCapture.kindOn[info.kind] ? MF_CHECKED : 0),
                        static_cast<UINT_PTR>(IDM_EVENT_KIND_FIRST + info.kind), label.c_str());
        }
        AppendMenuA(events, MF_POPUP, reinterpret_cast<UINT_PTR>(items), kGroupTitles[group]);
    }
    InsertMenuA(bar, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(events), "E&vents");
}

void layout(HWND, int width, int height) {
    SendMessageA(gMonitor.status, WM_SIZE, 0, 0);
    RECT status = {};
    GetWindowRect(gMonitor.status, &status);
    int statusHeight = status.bottom - status.top;
    SetWindowPos(gMonitor.list, nullptr, 0, 0, width, height > statusHeight ? height - statusHeight : 0,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

int onCreate(HWND window) {
    gMonitor.window = window;
    gMonitor.list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                    WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                                        LVS_SHOWSELALWAYS,
                                    0, 0, 100, 100, window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_EVENT_LIST)),
                                    gInspector.instance, nullptr);
    gMonitor.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_EVENT_STATUS)),
                                      gInspector.instance, nullptr);
    if (gMonitor.list == nullptr || gMonitor.status == nullptr)
        return -1;
    SendMessageA(gMonitor.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    static const int kWidths[kEventColumnCount] = {70, 190, 220, 170, 170, 40};
    for (int column = 0; column < kEventColumnCount; ++column) {
        LVCOLUMNA c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<char*>(kEventColumnTitles[column]);
        c.cx = kWidths[column];
        c.iSubItem = column;
        SendMessageA(gMonitor.list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    }
    if (startCapture(window) != 0)
        return -1;
    HMENU bar = GetMenu(window);
    if (bar != nullptr) {
        buildEventsMenu(bar);
        DrawMenuBar(window);
    }
    setScope(kScopeAll);
    updateStatus();
    return 0;
}

LRESULT CALLBACK eventMonitorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return onCreate(window) == 0 ? 0 : -1;
    case WM_SIZE:
        layout(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SETFOCUS:
        SetFocus(gMonitor.list);
        return 0;
    case WM_NOTIFY:
        onNotify(window, reinterpret_cast<NMHDR*>(lParam));
        return 0;
    case WM_COMMAND:
        onCommand(window, LOWORD(wParam));
        return 0;
    case WM_TIMER:
        onTimer(window, wParam);
        return 0;
    case kEventsArrived:
        // A walk or a report running: the scope's test would read its records.
        if (inspectorBusy()) {
            SetTimer(window, kArrivedRetryTimer, kRetryMilliseconds, nullptr);
            gCapture.notifyPosted = false;
            return 0;
        }
        onEventsArrived();
        return 0;
    case kLabelsWanted:
        onLabelsWanted();
        return 0;
    case kJobStep:
        onJobStep();
        return 0;
    case kClearedStep:
        onClearedStep();
        return 0;
    case WM_DESTROY:
        if (gMonitor.window == window) {
            stopCapture();
            gMonitor = MonitorState();
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int registerEventMonitorClass(HINSTANCE instance) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = guardedWindowProc<eventMonitorProc>;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszMenuName = kMonitorMenuName;
    windowClass.lpszClassName = kEventMonitorClass;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return -1;
    return 0;
}

void onEventMonitor(HWND) {
    if (gMonitor.window != nullptr) {
        ShowWindow(gMonitor.window, SW_RESTORE);
        SetForegroundWindow(gMonitor.window);
        return;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HWND window = CreateWindowExA(0, kEventMonitorClass, kEventMonitorTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 760, 420, nullptr, nullptr, gInspector.instance, nullptr);
    if (window == nullptr) {
        gMonitor = MonitorState();
        stopCapture();
        return;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
}

void closeEventMonitor() {
    // A callback or a call of the monitor may be running further out, even
    // inside the list view's own painting (a label read): the window must
    // not go under it. Then it only hides now and goes from its own close
    // message, or at the next call from outside.
    bool nested = gCapture.depth > 0;
    stopCapture();
    HWND window = gMonitor.window;
    if (window == nullptr || !IsWindow(window)) {
        gMonitor = MonitorState();
        return;
    }
    if (nested) {
        ShowWindow(window, SW_HIDE);
        PostMessageA(window, WM_CLOSE, 0, 0);
        return;
    }
    DestroyWindow(window);
    gMonitor = MonitorState();
}

HWND eventMonitorWindow() {
    return gMonitor.window;
}

int saveEventsTo(const char* path) {
    if (gMonitor.window == nullptr || !listAlive() || gMonitor.job.kind != kNoJob || path == nullptr)
        return -1;
    startSave(path);
    return 0;
}

bool eventMonitorSaving() {
    return gMonitor.job.kind == kSaveJob;
}

bool eventMonitorCopying() {
    return gMonitor.job.kind == kCopyJob;
}
