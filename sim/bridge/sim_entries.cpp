// The 96 bridge entries, answered from the loaded fixture (FIXTURES.md).
// Records are written only within the simulator's own capacities (256
// visible children, 10 key bindings), whatever count the fixture reports.
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wctype.h>

#include <algorithm>
#include <vector>

#include "bridge_types.h"
#include "report_records.h"
#include "sim_model.h"
#include "sim_events.h"
#include "sim_state.h"

// Declarations generated from the entry table: a definition below whose
// parameters drift from the table no longer matches its C declaration and
// fails to compile.
extern "C" {
// The table header is included here with macros that turn each row into a C prototype. The #undefs
// afterwards matter: the same header is expanded again below with other macro bodies, and a
// leftover definition would clash with the new one.
#define BRIDGE_START(name) BridgeBool name();
#define BRIDGE_FN(result, name, params, args, notBound) result name params;
#define BRIDGE_PROC(name, params, args) void name params;
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
}

namespace {

// Entry numbers, in the table's order (the index into the call counters).
enum SimEntry : int {
// Each table row becomes one enumerator, so an entry's number is its position in bridge_entries.h.
// Moving a row renumbers the entries after it, and with them the slots in gSim.counters.calls and
// the event kinds derived from the setters.
#define BRIDGE_START(name) kEntry_##name,
#define BRIDGE_FN(result, name, params, args, notBound) kEntry_##name,
#define BRIDGE_PROC(name, params, args) kEntry_##name,
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
    // Stands after the last generated name, so its value equals the number of rows in the table.
    kEntryCount
};
// A row added to or lost from the table stops the build here instead of shifting entry numbers
// unnoticed.
static_assert(kEntryCount == 96, "the bridge has 96 entries");
// Both ends of the setter block are tied to the event kinds: the first setter to the first kind,
// the last setter to the last. The setters between them rely on the table and the event kinds
// having the same order, since SIM_SETTER passes its entry number minus 1 as the kind.
static_assert(kEntry_setJavaShutdownFP - 1 == kEventJavaShutdown &&
                  kEntry_setPropertyTableModelChangeFP - 1 == kEventTableModelChange,
              "event kind k is set by entry k + 1");

// The simulator's own record capacities where the bridge builds differ; the
// visible-children capacity is the fixture's (256 unless it says 257).
const int kSimKeyBindings = kBridgeKeyBindings;           // 10
// Walks over parent chains and point searches stop here, so that a cyclic
// fixture cannot hang a caller.
const int kMaxWalk = 100000;

// Holds a formatted reference by value, so that one logLine call can print several references
// without them sharing a buffer. The longest text is "0x", 16 hexadecimal digits and the
// terminator, 19 characters in all.
struct RefText {
    char s[24];
};

// The result is a temporary that lives until the end of the full expression it is used in. Writing
// rt(x).s directly as a logLine argument is therefore fine, but keeping the pointer past that
// statement would leave it dangling.
RefText rt(ObjectRef ref) {
    RefText t;
    // The null reference is printed as a plain 0, which is also how the log lines write a result
    // that has no reference.
    if (ref == 0)
        snprintf(t.s, sizeof t.s, "0");
    else
        snprintf(t.s, sizeof t.s, "0x%llx", static_cast<unsigned long long>(ref));
    return t;
}

// Turns a fault into a suffix for the end of a log line, with its own leading space, so that a
// call without a fault gets nothing appended.
const char* faultText(const char* fault) {
    if (fault == nullptr)
        return "";
    // One shared buffer: a second call overwrites the first text, so a log line may use faultText
    // once only. The callers hold the simulator's lock through SimCall, which keeps two threads
    // from writing it at the same time.
    static char text[32];
    snprintf(text, sizeof text, " %s", fault);
    return text;
}

// One entry's call: it holds the simulator's lock throughout (another
// thread may call too), counts the call, makes sure a fixture is there, and
// makes the caller pay for the round trip (latency, messages and events
// delivered meanwhile).
struct SimCall {
    // The lock comes first because the steps after it work on shared simulator state. Entries
    // declare this object before any other local and resolve their references after it, so
    // whatever callCost lets happen is over before they take pointers into the fixture.
    explicit SimCall(int entry) {
        lockSim();
        ensureFixture();
        countCall(entry);
        noteCallThread(entry);
        callCost(entry);
    }
    // The object is the first local of an entry, so it is destroyed last: the log line and the
    // return value are produced while the lock is still held.
    ~SimCall() { unlockSim(); }
    // A copy would run the destructor a second time and unlock a lock that was taken once.
    SimCall(const SimCall&) = delete;
    SimCall& operator=(const SimCall&) = delete;
};

// The result an entry gives when its outputs are filled: the nearest
// override (component or table, then the fixture's top level), else `value`.
int32_t pickResult(const ResultOverrides* nearest, int entry, int32_t value) {
    // The fixture-wide override is applied first and the nearest one second, so the nearest wins
    // when both exist. With a default of 1, a fixture-wide 0 and a component's 1, value goes 1, 0,
    // 1. A null `nearest` leaves just the fixture-wide level, as for a virtual machine that the
    // fixture does not describe.
    int32_t r = value;
    if (findResult(gSim.fixture.results, entry, &r))
        value = r;
    if (nearest && findResult(*nearest, entry, &r))
        value = r;
    return value;
}

// A live context reference, resolved to its node and component.
struct Target {
    // Null until contextTarget succeeds, and set back to null when it fails. headerEntry depends
    // on this to tell a bad reference from a component that has no header table.
    const RefEntry* ref = nullptr;
    NodeId node;
    const Component* component = nullptr;
    // The text for the log when the reference was refused. It stays null when the reference was
    // good but the entry failed for another reason, such as a null output pointer or a component
    // without text.
    const char* fault = nullptr;
};

// Entries call this first, and its false result short-circuits the rest of their condition. That
// is why they may use t.component in the later terms and in the body without a test of their own.
bool contextTarget(ObjectRef ref, Target* t) {
    t->ref = useRef(ref, &t->fault);
    if (!t->ref)
        return false;
    // A live reference of another kind, such as a table, is refused here, because its entry does
    // not describe a node that could be resolved.
    if (t->ref->kind != kRefContext) {
        t->fault = "NOT-A-CONTEXT";
        t->ref = nullptr;
        return false;
    }
    t->node = t->ref->node;
    t->component = nodeComponent(&gSim.fixture, t->node);
    return true;
}

// The counterpart of Target for references that issueTable hands out. The pointer leads into
// gSim.fixture.tables, so it is meant for use within the one call that resolved it.
struct TableTarget {
    const TableFixture* table = nullptr;
    const char* fault = nullptr;
};

bool tableTarget(ObjectRef ref, TableTarget* t) {
    const RefEntry* e = useRef(ref, &t->fault);
    if (!e)
        return false;
    // The index in the entry is checked against the tables of the fixture loaded now, so an index
    // past their end is reported as a fault instead of being used to read the vector.
    if (e->kind != kRefTable || e->table < 0 || e->table >= static_cast<int32_t>(gSim.fixture.tables.size())) {
        t->fault = "NOT-A-TABLE";
        return false;
    }
    t->table = &gSim.fixture.tables[e->table];
    return true;
}

// A null node gives reference 0 and issues nothing, so callers can pass the result of a failed
// lookup (no parent, no such child, no caption) straight in. A non-zero result comes from issueRef
// and is the caller's to give back through releaseJavaObject.
ObjectRef issueContext(VmId vm, const NodeId& node) {
    if (isNullNode(node))
        return 0;
    RefEntry e;
    e.kind = kRefContext;
    e.node = node;
    return issueRef(vm, e);
}

// The caller must pass a valid table index; it is stored as given and tested later, when
// tableTarget resolves the reference.
ObjectRef issueTable(VmId vm, int32_t table) {
    RefEntry e;
    e.kind = kRefTable;
    e.table = table;
    return issueRef(vm, e);
}

// Visible children of a node from index `start` on, at most `limit` of
// them: the fixture's list, or a generated node's children. `count` receives
// the number of all of them, as getVisibleChildrenCount reports it.
void visibleList(const NodeId& node, int64_t start, int64_t limit, std::vector<NodeId>* list, int32_t* count) {
    // A node with a component index uses the list written in the fixture; the others have their
    // children computed one at a time further down, so a huge generated list is never built as a
    // whole.
    const Fixture* fx = &gSim.fixture;
    if (node.component >= 0) {
        const Component* c = nodeComponent(fx, node);
        // Children the application has not added yet are not visible either.
        int64_t seen = 0;
        // Absent children are skipped before `seen` advances, so `start` counts present children
        // only. They are also subtracted from the reported count: with a fixture count of 5 and 2
        // children still missing, the count is 3. The walk goes to the end of the list even when
        // the window is full, since the missing ones must all be counted.
        int64_t missing = 0;
        for (const NodeId& child : c->visibleChildren) {
            if (!nodePresent(fx, child)) {
                ++missing;
                continue;
            }
            if (seen >= start && seen < start + limit)
                list->push_back(child);
            ++seen;
        }
        *count = missing == 0 ? c->visibleChildrenCount
                              : static_cast<int32_t>(std::max<int64_t>(0, c->visibleChildrenCount - missing));
        return;
    }
    // The count is kept in 64 bits and cut to INT32_MAX only for the report. A limit of 0 runs no
    // iteration, which is how getVisibleChildrenCount gets the count without a list.
    int64_t n = nodeChildEntries(fx, node);
    for (int64_t i = start; i < n && i < start + limit; ++i)
        list->push_back(nodeChild(fx, node, i));
    *count = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// In 64 bits: x - left overflows 32 bits for a component that starts far to
// the left (a left of INT_MIN would hold every point to its right).
bool containsPoint(const int32_t bounds[4], int32_t x, int32_t y) {
    // The left and top edges belong to the rectangle, the right and bottom ones do not. With x 10
    // and width 50, points 10 to 59 are inside and 60 is outside. A width or height of 0 or less
    // holds no point.
    int64_t dx = static_cast<int64_t>(x) - bounds[0];
    int64_t dy = static_cast<int64_t>(y) - bounds[1];
    return dx >= 0 && dy >= 0 && dx < bounds[2] && dy < bounds[3];
}

// Null stands for a window that the fixture does not know; callers treat it as not being a Java
// window.
const WindowFixture* windowOf(HWND window) {
    int32_t index = windowIndexOf(window);
    return index < 0 ? nullptr : &gSim.fixture.windows[index];
}

// --- Text helpers: positions in the content, UTF-16 units ---

const TextFixture* textOf(const Component* c) {
    // The component's text index may be negative for "no text". Checking both ends lets textTarget
    // turn any index outside the list into a failed entry.
    if (c->text < 0 || c->text >= static_cast<int32_t>(gSim.fixture.texts.size()))
        return nullptr;
    return &gSim.fixture.texts[c->text];
}

// The length of the stored content, which is what positions are checked against. It can differ
// from the character count that getAccessibleTextInfo reports, because a fixture may state that
// count separately.
int32_t textLength(const TextFixture* t) {
    size_t n = t->content.text.size();
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Line number and first index of the line holding position i (0..length).
void linePosition(const TextFixture* t, int32_t i, int32_t* line, int32_t* lineStart) {
    const std::wstring& s = t->content.text;
    *line = 0;
    *lineStart = 0;
    for (int32_t k = 0; k < i && k < static_cast<int32_t>(s.size()); ++k) {
        if (s[k] == L'\n') {
            ++*line;
            *lineStart = k + 1;
        }
    }
}

void characterRect(const Component* c, const TextFixture* t, int32_t i, TextRect* r) {
    int32_t line = 0;
    int32_t start = 0;
    linePosition(t, i, &line, &start);
    r->x = c->bounds[0] + (i - start) * t->charWidth;
    r->y = c->bounds[1] + line * t->lineHeight;
    r->width = t->charWidth;
    r->height = t->lineHeight;
}

int32_t indexAtPoint(const Component* c, const TextFixture* t, int32_t x, int32_t y) {
    // A fixed answer in the fixture wins before any geometry, even for a point outside the
    // component.
    if (t->hasIndexAtPoint)
        return t->indexAtPoint;
    // The cell sizes are tested here because the two divisions below would fail on 0. A point
    // outside the component has no index.
    if (!containsPoint(c->bounds, x, y) || t->charWidth <= 0 || t->lineHeight <= 0)
        return -1;
    // Inside the bounds, so each offset is below the extent: it fits 32 bits.
    int32_t wantLine = static_cast<int32_t>((static_cast<int64_t>(y) - c->bounds[1]) / t->lineHeight);
    int32_t column = static_cast<int32_t>((static_cast<int64_t>(x) - c->bounds[0]) / t->charWidth);
    const std::wstring& s = t->content.text;
    int32_t line = 0;
    size_t start = 0;
    while (line < wantLine) {
        size_t nl = s.find(L'\n', start);
        if (nl == std::wstring::npos)
            return -1;
        start = nl + 1;
        ++line;
    }
    size_t end = s.find(L'\n', start);
    if (end == std::wstring::npos)
        end = s.size();
    // To the right of a line's last character there is no index. The line feed is not part of the
    // line here, so an empty line gives -1 at every column.
    if (static_cast<size_t>(column) >= end - start)
        return -1;
    return static_cast<int32_t>(start) + column;
}

// Cuts [start, end) out of a text and carries its `fill` setting along. Both ends are clamped
// rather than refused: of 5 characters, 3 to 9 gives the last two, and 4 to 2 gives an empty text,
// because end is raised to start.
SimText sliceText(const SimText& source, int32_t start, int32_t end) {
    SimText out;
    out.fill = source.fill;
    int32_t length = static_cast<int32_t>(std::min<size_t>(source.text.size(), INT32_MAX));
    start = std::max(0, std::min(start, length));
    end = std::max(start, std::min(end, length));
    out.text = source.text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    return out;
}

// The sentence limits used by itemsAt. A line feed is not one of them, so a sentence can run over
// several lines.
bool isTerminator(wchar_t ch) {
    return ch == L'.' || ch == L'!' || ch == L'?';
}

// Fills the letter, word and sentence at position i, which the caller has checked to lie between 0
// and the length inclusive. The record is cleared first, so a field that gets no text reads as
// empty.
void itemsAt(const TextFixture* t, int32_t i, TextItems* items) {
    memset(items, 0, sizeof *items);
    if (t->hasItems) {
        items->letter = t->itemCharacter;
        writeSimText(t->itemWord, items->word, 256);
        writeSimText(t->itemSentence, items->sentence, 1024);
        return;
    }
    const std::wstring& s = t->content.text;
    int32_t length = textLength(t);
    // The position just after the last character is valid but has nothing at it, so the items stay
    // empty; this test also keeps s[i] within the text.
    if (i >= length) {
        items->word[0] = 0;
        items->sentence[0] = 0;
        return;
    }
    items->letter = s[i];
    int32_t ws = i;
    int32_t we = i;
    // The word grows both ways from i over letters and digits. In "Hi there. Bye", position 4
    // widens to 3..8, "there". On a space or punctuation mark the loops are skipped, and the word
    // stays empty because ws equals we.
    if (iswalnum(s[i])) {
        while (ws > 0 && iswalnum(s[ws - 1]))
            --ws;
        while (we < length && iswalnum(s[we]))
            ++we;
    }
    writeSimText(sliceText(t->content, ws, we), items->word, 256);
    // The sentence starts after the previous terminator, less leading spaces, and the terminator
    // that ends it is included. In "Hi there. Bye", position 4 gives "Hi there." and position 11
    // gives "Bye", which ends with the text. Spaces are skipped only up to i, so the sentence
    // still contains the position asked for even when that is a space.
    int32_t ss = i;
    while (ss > 0 && !isTerminator(s[ss - 1]))
        --ss;
    while (ss < i && iswspace(s[ss]))
        ++ss;
    int32_t se = i;
    while (se < length && !isTerminator(s[se]))
        ++se;
    if (se < length)
        ++se;
    writeSimText(sliceText(t->content, ss, se), items->sentence, 1024);
}

// The attributes belong to the text as a whole: no position is passed in, so each index of one
// text gets the same record.
void writeAttributes(const TextFixture* t, TextAttributes* a) {
    const TextAttributeFixture& s = t->attributes;
    memset(a, 0, sizeof *a);
    // The order of flags[] and indents[] is fixed by these assignments; whatever fills
    // TextAttributeFixture must use the same order.
    a->bold = s.flags[0];
    a->italic = s.flags[1];
    a->underline = s.flags[2];
    a->strikethrough = s.flags[3];
    a->superscript = s.flags[4];
    a->subscript = s.flags[5];
    writeSimText(s.background, a->backgroundColor, 256);
    writeSimText(s.foreground, a->foregroundColor, 256);
    writeSimText(s.fontFamily, a->fontFamily, 256);
    a->fontSize = s.fontSize;
    a->firstLineIndent = s.indents[0];
    a->leftIndent = s.indents[1];
    a->rightIndent = s.indents[2];
    a->lineSpacing = s.indents[3];
    a->spaceAbove = s.indents[4];
    a->spaceBelow = s.indents[5];
    writeSimText(s.full, a->fullAttributesString, 1024);
}

// A text entry's target: a live context that has text.
bool textTarget(ObjectRef ref, Target* t, const TextFixture** text) {
    // Fails in two ways: a bad reference leaves a fault in t for the log, while a live component
    // without text returns false with no fault set.
    if (!contextTarget(ref, t))
        return false;
    *text = textOf(t->component);
    return *text != nullptr;
}

// Input and output of findMarkedWindow, passed through the LPARAM of the enumeration. `number` is
// the fixture's window index plus 1, so it is at least 1.
struct FindWindowSearch {
    INT_PTR number;
    HWND found;
};

BOOL CALLBACK findMarkedWindow(HWND window, LPARAM param) {
    FindWindowSearch* search = reinterpret_cast<FindWindowSearch*>(param);
    // A window that the fixture does not know has a negative index, which windowOf treats as no
    // match. With -1, index plus 1 is 0 and cannot equal a number that starts at 1.
    if (windowIndexOf(window) + 1 == search->number) {
        search->found = window;
        return FALSE;
    }
    // The result of the inner enumeration is not looked at; search->found tells whether a child
    // matched. Returning FALSE then stops the enumeration one level up as well, so the first match
    // is kept.
    EnumChildWindows(window, findMarkedWindow, param);
    return search->found ? FALSE : TRUE;
}

}  // namespace

// Gives the definitions the C linkage that the generated prototypes above declare. Without it, C++
// linkage would conflict with those declarations.
#define SIM_ENTRY extern "C"

// --- Start and event setters ---

SIM_ENTRY BridgeBool Windows_run() {
    // Returns 1 at once; the start itself is finished later by a message to the event window.
    // Until then bridgeStarting() holds, and isJavaWindow and the entries built on
    // contextFromWindow answer as if they knew no window.
    SimCall call(kEntry_Windows_run);
    ++gSim.counters.windowsRuns;
    startEventWindow();
    logLine("Windows_run()");
    return 1;
}

// Each setter installs its kind's callback, which the simulator calls from
// its hidden window's messages (sim_events.cpp); kind k is set by entry k + 1.
#define SIM_SETTER(name)                                        \
    SIM_ENTRY void name(void* callback) {                       \
        SimCall call(kEntry_##name);                            \
        setEventCallback(kEntry_##name - 1, callback);          \
        logLine(#name "(%s)", callback ? "callback" : "0");     \
    }
// The order of this list has no effect, since each kind comes from the entry number. A null
// callback is passed on to setEventCallback as well and is logged as 0.
SIM_SETTER(setJavaShutdownFP)
SIM_SETTER(setFocusGainedFP)
SIM_SETTER(setFocusLostFP)
SIM_SETTER(setCaretUpdateFP)
SIM_SETTER(setMouseClickedFP)
SIM_SETTER(setMouseEnteredFP)
SIM_SETTER(setMouseExitedFP)
SIM_SETTER(setMousePressedFP)
SIM_SETTER(setMouseReleasedFP)
SIM_SETTER(setMenuCanceledFP)
SIM_SETTER(setMenuDeselectedFP)
SIM_SETTER(setMenuSelectedFP)
SIM_SETTER(setPopupMenuCanceledFP)
SIM_SETTER(setPopupMenuWillBecomeInvisibleFP)
SIM_SETTER(setPopupMenuWillBecomeVisibleFP)
SIM_SETTER(setPropertyNameChangeFP)
SIM_SETTER(setPropertyDescriptionChangeFP)
SIM_SETTER(setPropertyStateChangeFP)
SIM_SETTER(setPropertyValueChangeFP)
SIM_SETTER(setPropertySelectionChangeFP)
SIM_SETTER(setPropertyTextChangeFP)
SIM_SETTER(setPropertyCaretChangeFP)
SIM_SETTER(setPropertyVisibleDataChangeFP)
SIM_SETTER(setPropertyChildChangeFP)
SIM_SETTER(setPropertyActiveDescendentChangeFP)
SIM_SETTER(setPropertyTableModelChangeFP)
#undef SIM_SETTER

// --- References, versions, windows ---

SIM_ENTRY void releaseJavaObject(VmId vm, ObjectRef object) {
    // A reference must be given back exactly once. One that was never issued, or was already
    // released, is counted as a bad release and leaves `outstanding` alone, so that counter still
    // matches the references really held. The virtual machine number is logged but not compared.
    SimCall call(kEntry_releaseJavaObject);
    auto it = gSim.refs.find(object);
    if (it == gSim.refs.end() || it->second.released) {
        ++gSim.counters.badReleases;
        logLine("releaseJavaObject(%d, %s) BAD-RELEASE", vm, rt(object).s);
        return;
    }
    // Normally the entry stays in the map, marked as released, so later misuse can be recognised.
    // With forgetReleased it is erased, and a second release is then caught by the failed lookup
    // instead of the mark. The iterator is not used after the erase.
    it->second.released = true;
    --gSim.counters.outstanding;
    if (gSim.forgetReleased)
        gSim.refs.erase(it);
    logLine("releaseJavaObject(%d, %s)", vm, rt(object).s);
}

// Each of the four texts is chosen separately: the virtual machine's own if the fixture gives one,
// else the fixture's general text. A number that matches no described machine still succeeds, with
// general texts throughout.
SIM_ENTRY BridgeBool getVersionInfo(VmId vm, VersionInfo* info) {
    SimCall call(kEntry_getVersionInfo);
    const VmFixture* desc = nullptr;
    for (const VmFixture& v : gSim.fixture.vms) {
        if (v.id == vm)
            desc = &v;
    }
    // The null test follows the override, so that an override of 1 cannot make the code below
    // write through a null pointer.
    int32_t r = pickResult(desc ? &desc->results : nullptr, kEntry_getVersionInfo, 1);
    if (info == nullptr)
        r = 0;
    if (r != 0) {
        memset(info, 0, sizeof *info);
        wchar_t* fields[kVersionTexts] = {info->vmVersion, info->bridgeJavaClassVersion, info->bridgeJavaDllVersion,
                                          info->bridgeWinDllVersion};
        for (int i = 0; i < kVersionTexts; ++i) {
            const SimText& t = desc && desc->hasVersion[i] ? desc->version[i] : gSim.fixture.version[i];
            writeSimText(t, fields[i], 256);
        }
    }
    logLine("getVersionInfo(%d) = %d", vm, r);
    return r;
}

// Unlike most entries, this one looks at the window's own overrides only and not at the
// fixture-wide ones. The override is applied to non-Java windows too, so a fixture can force
// either answer for a window it lists.
SIM_ENTRY BridgeBool isJavaWindow(HWND window) {
    SimCall call(kEntry_isJavaWindow);
    char label[16];
    windowLabel(window, label, sizeof label);
    const WindowFixture* w = bridgeStarting() ? nullptr : windowOf(window);
    int32_t r = 0;
    if (w) {
        r = w->java ? 1 : 0;
        findResult(w->results, kEntry_isJavaWindow, &r);
    }
    logLine("isJavaWindow(%s) = %d%s", label, r, bridgeStarting() ? " (not started)" : "");
    return r;
}

// Compares what the references stand for, not their numbers: two references issued separately for
// one node are the same object. A dead or unknown reference on either side gives 0.
SIM_ENTRY BridgeBool isSameObject(VmId vm, ObjectRef a, ObjectRef b) {
    SimCall call(kEntry_isSameObject);
    const char* faultA = nullptr;
    const char* faultB = nullptr;
    const RefEntry* ea = useRef(a, &faultA);
    const RefEntry* eb = useRef(b, &faultB);
    int32_t r = 0;
    if (ea && eb && ea->kind == eb->kind && sameNode(ea->node, eb->node) && ea->table == eb->table)
        r = 1;
    // Only one fault fits on the line, because faultText has a single buffer; the first
    // reference's fault has precedence.
    logLine("isSameObject(%d, %s, %s) = %d%s", vm, rt(a).s, rt(b).s, r, faultText(faultA ? faultA : faultB));
    return r;
}

namespace {

// Shared body of the window-to-context entry. The reference is issued for the window's root with
// the window's own virtual machine number, which the caller needs for its further calls. Both
// outputs are written together, or neither is touched when the result is 0.
BridgeBool contextFromWindow(int entry, const char* name, HWND window, VmId* vm, ObjectRef* context) {
    SimCall call(entry);
    char label[16];
    windowLabel(window, label, sizeof label);
    // Before the start-up message, the bridge knows no virtual machine.
    const WindowFixture* w = bridgeStarting() ? nullptr : windowOf(window);
    int32_t r = 0;
    ObjectRef root = 0;
    if (w && w->java) {
        // Components added later count from the creation of the window of
        // the application's process, when it says.
        UINT_PTR created = reinterpret_cast<UINT_PTR>(GetPropA(window, kSimCreatedProperty));
        if (created != 0)
            gSim.fixture.clockStart = static_cast<uint32_t>(created);
        // Only Java windows get this far, so an override can make a Java window fail but cannot
        // make another window succeed. The null test on the outputs comes after it, so an override
        // cannot lead to a write through a null pointer either.
        r = 1;
        findResult(w->results, entry, &r);
        if (vm == nullptr || context == nullptr)
            r = 0;
        if (r != 0) {
            root = issueContext(w->vm, w->root);
            *vm = w->vm;
            *context = root;
        }
    }
    // `w` can be used here because r becomes non-zero only inside the block that tested it.
    if (r != 0)
        logLine("%s(%s) = %d vm=%d ref=%s", name, label, r, w->vm, rt(root).s);
    else
        logLine("%s(%s) = %d", name, label, r);
    return r;
}

}  // namespace

SIM_ENTRY BridgeBool getAccessibleContextFromHWND(HWND window, VmId* vm, ObjectRef* context) {
    return contextFromWindow(kEntry_getAccessibleContextFromHWND, "getAccessibleContextFromHWND", window, vm, context);
}

// The window's focused component: entry n of its focus list, n from the
// window property that the application (or a test playing it) sets.
SIM_ENTRY BridgeBool getAccessibleContextWithFocus(HWND window, VmId* vm, ObjectRef* context) {
    SimCall call(kEntry_getAccessibleContextWithFocus);
    char label[16];
    windowLabel(window, label, sizeof label);
    const WindowFixture* w = windowOf(window);
    int32_t r = 0;
    ObjectRef focused = 0;
    if (w && w->java && vm != nullptr && context != nullptr) {
        // The property holds a plain number in place of a handle. GetPropA gives null when it is
        // not set, so an absent property means entry 1.
        INT_PTR chosen = reinterpret_cast<INT_PTR>(GetPropA(window, "HalvaneSimFocus"));
        if (chosen <= 0)
            chosen = 1;
        // `node` stays null when nothing matches, and the entry then fails. With a focus list of
        // two, the values 1 and 2 pick its entries and 3 fails. Without a list, 1 means the
        // window's root and other numbers fail.
        NodeId node;
        if (!w->hasFocusList && chosen == 1)
            node = w->root;
        else if (w->hasFocusList && chosen <= static_cast<INT_PTR>(w->focus.size()))
            node = w->focus[static_cast<size_t>(chosen - 1)];
        if (!isNullNode(node)) {
            // The override is looked up only once a node was found, so it can suppress a focus but
            // cannot invent one.
            r = 1;
            findResult(w->results, kEntry_getAccessibleContextWithFocus, &r);
        }
        if (r != 0) {
            focused = issueContext(w->vm, node);
            *vm = w->vm;
            *context = focused;
        }
    }
    if (r != 0)
        logLine("getAccessibleContextWithFocus(%s) = %d vm=%d ref=%s", label, r, w->vm, rt(focused).s);
    else
        logLine("getAccessibleContextWithFocus(%s) = %d", label, r);
    return r;
}

// Finds the way back from a component to a real window: up to the top-level node, to the fixture
// window with that root, and from its index to the live window that carries it. The override only
// decides whether to search; its value is not returned as a handle.
SIM_ENTRY HWND getHWNDFromAccessibleContext(VmId vm, ObjectRef context) {
    SimCall call(kEntry_getHWNDFromAccessibleContext);
    Target t;
    HWND found = nullptr;
    if (contextTarget(context, &t) && pickResult(&t.component->results, kEntry_getHWNDFromAccessibleContext, 1)) {
        NodeId top = nodeTopLevel(&gSim.fixture, t.node);
        // If two fixture windows share a root, the search goes on to the next one until a live
        // window is found. The number passed on is i + 1, as findMarkedWindow expects.
        for (size_t i = 0; i < gSim.fixture.windows.size() && !found; ++i) {
            if (!isNullNode(top) && sameNode(gSim.fixture.windows[i].root, top)) {
                FindWindowSearch search = {static_cast<INT_PTR>(i + 1), nullptr};
                EnumWindows(findMarkedWindow, reinterpret_cast<LPARAM>(&search));
                found = search.found;
            }
        }
    }
    char label[16];
    windowLabel(found, label, sizeof label);
    logLine("getHWNDFromAccessibleContext(%d, %s) = %s%s", vm, rt(context).s, found ? label : "0",
            faultText(t.fault));
    return found;
}

SIM_ENTRY BridgeBool getAccessibleContextAt(VmId vm, ObjectRef parent, int32_t x, int32_t y, ObjectRef* context) {
    SimCall call(kEntry_getAccessibleContextAt);
    Target t;
    int32_t r = 0;
    ObjectRef found = 0;
    if (contextTarget(parent, &t) && context && containsPoint(t.component->bounds, x, y)) {
        r = pickResult(&t.component->results, kEntry_getAccessibleContextAt, 1);
        if (r != 0) {
            // Deepest component holding the point, first child first.
            NodeId at = t.node;
            // Each round goes down to the first child that holds the point, and the walk ends when
            // no child does; the parent itself is then the answer. Where two children overlap, the
            // earlier one wins: with A at 10,10 and B at 40,40, both 50 by 50, the point 45,45
            // goes on into A. Bounds share one coordinate system, so x and y are not adjusted on
            // the way down.
            for (int depth = 0; depth < kMaxWalk; ++depth) {
                NodeId next;
                int64_t n = std::min<int64_t>(nodeChildEntries(&gSim.fixture, at), kMaxWalk);
                for (int64_t i = 0; i < n; ++i) {
                    NodeId child = nodeChild(&gSim.fixture, at, i);
                    if (!isNullNode(child) && containsPoint(nodeComponent(&gSim.fixture, child)->bounds, x, y)) {
                        next = child;
                        break;
                    }
                }
                // A node that turns out to be its own child ends the walk at once, instead of
                // using up all the rounds of kMaxWalk.
                if (isNullNode(next) || sameNode(next, at))
                    break;
                at = next;
            }
            found = issueContext(vm, at);
            *context = found;
        }
    }
    logLine("getAccessibleContextAt(%d, %s, %d, %d) = %d ref=%s%s", vm, rt(parent).s, x, y, r, rt(found).s,
            faultText(t.fault));
    return r;
}

// --- The tree ---

SIM_ENTRY BridgeBool getAccessibleContextInfo(VmId vm, ObjectRef context, ContextInfo* info) {
    SimCall call(kEntry_getAccessibleContextInfo);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t) && info) {
        r = pickResult(&t.component->results, kEntry_getAccessibleContextInfo, 1);
        if (r != 0) {
            const Fixture* fx = &gSim.fixture;
            const Component* c = t.component;
            // Clearing first gives the caller zeros in whatever the assignments below do not set.
            memset(info, 0, sizeof *info);
            SimText text;
            nodeName(fx, t.node, &text);
            writeSimText(text, info->name, 1024);
            writeSimText(c->description, info->description, 1024);
            nodeRole(fx, t.node, &text);
            writeSimText(text, info->role, 256);
            nodeRoleEnUS(fx, t.node, &text);
            writeSimText(text, info->role_en_US, 256);
            writeSimText(c->states, info->states, 256);
            writeSimText(c->statesEnUS, info->states_en_US, 256);
            // Index and child count, like name and role above, are asked of the node and not read
            // from the component, because they depend on which node this is. The bounds, states
            // and interface flags come straight from the component.
            info->indexInParent = nodeIndexInParent(fx, t.node);
            info->childrenCount = nodeChildrenCount(fx, t.node);
            info->x = c->bounds[0];
            info->y = c->bounds[1];
            info->width = c->bounds[2];
            info->height = c->bounds[3];
            info->accessibleSelection = c->selectionFlag;
            info->accessibleText = c->textFlag;
            info->accessibleInterfaces = c->interfaces;
        }
    }
    logLine("getAccessibleContextInfo(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

// The index is not checked here: it goes to nodeChild, and a null node from there becomes
// reference 0 in issueContext. The override only switches the answer on or off; its value is not
// returned as a reference.
SIM_ENTRY ObjectRef getAccessibleChildFromContext(VmId vm, ObjectRef parent, int32_t index) {
    SimCall call(kEntry_getAccessibleChildFromContext);
    Target t;
    ObjectRef child = 0;
    if (contextTarget(parent, &t) && pickResult(&t.component->results, kEntry_getAccessibleChildFromContext, 1))
        child = issueContext(vm, nodeChild(&gSim.fixture, t.node, index));
    logLine("getAccessibleChildFromContext(%d, %s, %d) = %s%s", vm, rt(parent).s, index, rt(child).s,
            faultText(t.fault));
    return child;
}

// A node without a parent gives 0, by way of the null node that issueContext maps to 0. A non-zero
// result is a newly issued reference that the caller must release.
SIM_ENTRY ObjectRef getAccessibleParentFromContext(VmId vm, ObjectRef context) {
    SimCall call(kEntry_getAccessibleParentFromContext);
    Target t;
    ObjectRef parent = 0;
    if (contextTarget(context, &t) && pickResult(&t.component->results, kEntry_getAccessibleParentFromContext, 1))
        parent = issueContext(vm, nodeParent(&gSim.fixture, t.node));
    logLine("getAccessibleParentFromContext(%d, %s) = %s%s", vm, rt(context).s, rt(parent).s, faultText(t.fault));
    return parent;
}

SIM_ENTRY ObjectRef getTopLevelObject(VmId vm, ObjectRef context) {
    SimCall call(kEntry_getTopLevelObject);
    Target t;
    ObjectRef top = 0;
    if (contextTarget(context, &t) && pickResult(&t.component->results, kEntry_getTopLevelObject, 1))
        top = issueContext(vm, nodeTopLevel(&gSim.fixture, t.node));
    logLine("getTopLevelObject(%d, %s) = %s%s", vm, rt(context).s, rt(top).s, faultText(t.fault));
    return top;
}

SIM_ENTRY BridgeBool getVirtualAccessibleName(VmId vm, ObjectRef context, wchar_t* name, int32_t capacity) {
    SimCall call(kEntry_getVirtualAccessibleName);
    Target t;
    int32_t r = 0;
    // The capacity is tested for being above 0 before it is converted to size_t; a negative one
    // would become a huge limit.
    if (contextTarget(context, &t) && name && capacity > 0) {
        r = pickResult(&t.component->results, kEntry_getVirtualAccessibleName, 1);
        if (r != 0) {
            SimText text;
            nodeVirtualName(&gSim.fixture, t.node, &text);
            writeSimText(text, name, static_cast<size_t>(capacity));
        }
    }
    logLine("getVirtualAccessibleName(%d, %s, %d) = %d%s", vm, rt(context).s, capacity, r, faultText(t.fault));
    return r;
}

SIM_ENTRY int32_t getVisibleChildrenCount(VmId vm, ObjectRef context) {
    SimCall call(kEntry_getVisibleChildrenCount);
    Target t;
    // -1 tells a bad reference from a component that has no visible children, which gives 0. An
    // override replaces the count itself here, not just success or failure.
    int32_t count = -1;
    if (contextTarget(context, &t)) {
        std::vector<NodeId> list;
        visibleList(t.node, 0, 0, &list, &count);
        count = pickResult(&t.component->results, kEntry_getVisibleChildrenCount, count);
    }
    logLine("getVisibleChildrenCount(%d, %s) = %d%s", vm, rt(context).s, count, faultText(t.fault));
    return count;
}

// Returns one page of the visible children, beginning at `start`. A caller reads them all by
// calling again with a higher `start`; a page beyond the end succeeds with a count of 0 unless the
// fixture states another.
SIM_ENTRY BridgeBool getVisibleChildren(VmId vm, ObjectRef context, int32_t start, VisibleChildren* children) {
    SimCall call(kEntry_getVisibleChildren);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t) && children && start >= 0) {
        r = pickResult(&t.component->results, kEntry_getVisibleChildren, 1);
        if (r != 0) {
            const int32_t capacity = gSim.fixture.visibleChildrenCapacity;
            std::vector<NodeId> list;
            int32_t total = 0;
            visibleList(t.node, start, capacity, &list, &total);
            int32_t returned = static_cast<int32_t>(list.size());
            // A fixture may state a count that differs from the number of children found, to show
            // callers a record whose count cannot be taken at face value. Generated nodes are left
            // out, since they have no fixture component of their own.
            if (t.node.component >= 0 && t.component->hasVisibleChildrenReturned)
                returned = t.component->visibleChildrenReturned;
            // Only the record's own 256 (or 257) entries are written, whatever
            // count the fixture makes it report.
            memset(children, 0, 8 + 8 * static_cast<size_t>(capacity));
            // The reported count and the written entries part here. With a stated 300 and a
            // capacity of 256, returnedCount is 300 but 256 entries are written. Entries beyond
            // the list are filled with references to the asked node itself. Each one written is a
            // separately issued reference that has to be released.
            children->returnedCount = returned;
            int32_t written = std::max(0, std::min(returned, capacity));
            for (int32_t i = 0; i < written; ++i) {
                NodeId node = static_cast<size_t>(i) < list.size() ? list[i] : t.node;
                children->children[i] = isNullNode(node) ? 0 : issueContext(vm, node);
            }
        }
    }
    logLine("getVisibleChildren(%d, %s, %d) = %d%s", vm, rt(context).s, start, r, faultText(t.fault));
    return r;
}

// --- Selection ---

SIM_ENTRY int32_t getAccessibleSelectionCountFromContext(VmId vm, ObjectRef context) {
    // The count is the one stated in the fixture and is not derived from the list of selected
    // children, so the two can differ. -1 means a bad reference.
    SimCall call(kEntry_getAccessibleSelectionCountFromContext);
    Target t;
    int32_t count = -1;
    if (contextTarget(context, &t))
        count = pickResult(&t.component->results, kEntry_getAccessibleSelectionCountFromContext,
                           t.component->selectionCount);
    logLine("getAccessibleSelectionCountFromContext(%d, %s) = %d%s", vm, rt(context).s, count, faultText(t.fault));
    return count;
}

SIM_ENTRY ObjectRef getAccessibleSelectionFromContext(VmId vm, ObjectRef context, int32_t index) {
    SimCall call(kEntry_getAccessibleSelectionFromContext);
    Target t;
    ObjectRef selected = 0;
    // The range test stands before the override, so an override cannot cause a read beyond the
    // selected children. Here `index` counts within the selection, whereas
    // isAccessibleChildSelectedFromContext takes an index among all children.
    if (contextTarget(context, &t) && index >= 0 &&
        static_cast<size_t>(index) < t.component->selectedChildren.size() &&
        pickResult(&t.component->results, kEntry_getAccessibleSelectionFromContext, 1))
        selected = issueContext(vm, t.component->selectedChildren[index]);
    logLine("getAccessibleSelectionFromContext(%d, %s, %d) = %s%s", vm, rt(context).s, index, rt(selected).s,
            faultText(t.fault));
    return selected;
}

SIM_ENTRY BridgeBool isAccessibleChildSelectedFromContext(VmId vm, ObjectRef context, int32_t index) {
    SimCall call(kEntry_isAccessibleChildSelectedFromContext);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t)) {
        // The index is turned into a node first and then compared with the selected nodes. A child
        // that does not exist is a null node and matches none of them, leaving 0 unless an
        // override says otherwise.
        NodeId child = nodeChild(&gSim.fixture, t.node, index);
        for (const NodeId& s : t.component->selectedChildren) {
            if (!isNullNode(child) && sameNode(s, child))
                r = 1;
        }
        r = pickResult(&t.component->results, kEntry_isAccessibleChildSelectedFromContext, r);
    }
    logLine("isAccessibleChildSelectedFromContext(%d, %s, %d) = %d%s", vm, rt(context).s, index, r,
            faultText(t.fault));
    return r;
}

// The simulator's fixtures do not change: selection changes are accepted
// and forgotten.
SIM_ENTRY void addAccessibleSelectionFromContext(VmId vm, ObjectRef context, int32_t index) {
    SimCall call(kEntry_addAccessibleSelectionFromContext);
    // The reference is still resolved although nothing is changed, so that a bad one shows up as a
    // fault in the log line. The other three selection-changing entries do the same.
    Target t;
    contextTarget(context, &t);
    logLine("addAccessibleSelectionFromContext(%d, %s, %d)%s", vm, rt(context).s, index, faultText(t.fault));
}

SIM_ENTRY void removeAccessibleSelectionFromContext(VmId vm, ObjectRef context, int32_t index) {
    SimCall call(kEntry_removeAccessibleSelectionFromContext);
    Target t;
    contextTarget(context, &t);
    logLine("removeAccessibleSelectionFromContext(%d, %s, %d)%s", vm, rt(context).s, index, faultText(t.fault));
}

SIM_ENTRY void clearAccessibleSelectionFromContext(VmId vm, ObjectRef context) {
    SimCall call(kEntry_clearAccessibleSelectionFromContext);
    Target t;
    contextTarget(context, &t);
    logLine("clearAccessibleSelectionFromContext(%d, %s)%s", vm, rt(context).s, faultText(t.fault));
}

SIM_ENTRY void selectAllAccessibleSelectionFromContext(VmId vm, ObjectRef context) {
    SimCall call(kEntry_selectAllAccessibleSelectionFromContext);
    Target t;
    contextTarget(context, &t);
    logLine("selectAllAccessibleSelectionFromContext(%d, %s)%s", vm, rt(context).s, faultText(t.fault));
}

// --- Key bindings, icons, actions, relations ---

SIM_ENTRY BridgeBool getAccessibleKeyBindings(VmId vm, ObjectRef context, KeyBindings* bindings) {
    SimCall call(kEntry_getAccessibleKeyBindings);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t) && bindings) {
        r = pickResult(&t.component->results, kEntry_getAccessibleKeyBindings, 1);
        if (r != 0) {
            const Component* c = t.component;
            // Clears the count (4 bytes) and ten bindings of 8 bytes each, 84 bytes in all, which
            // is the record as the simulator knows it.
            memset(bindings, 0, 4 + 8 * kSimKeyBindings);
            bindings->keyBindingsCount = c->keyBindingCount;
            // The count is reported as stated, while writing stops at the capacity: a stated 12
            // reports 12 and fills 10 bindings. A negative count writes none.
            int32_t n = std::max(0, std::min(c->keyBindingCount, kSimKeyBindings));
            for (int32_t i = 0; i < n; ++i) {
                if (static_cast<size_t>(i) < c->keyBindings.size()) {
                    bindings->keyBindingInfo[i].character = c->keyBindings[i].character;
                    bindings->keyBindingInfo[i].modifiers = c->keyBindings[i].modifiers;
                } else {
                    // Bindings that the fixture counts but does not describe get the letter of
                    // their position. With a count of 3 and one described, slots 1 and 2 become b
                    // and c, without modifiers.
                    bindings->keyBindingInfo[i].character = static_cast<wchar_t>(L'a' + i % 26);
                    bindings->keyBindingInfo[i].modifiers = 0;
                }
            }
        }
    }
    logLine("getAccessibleKeyBindings(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleIcons(VmId vm, ObjectRef context, IconSet* icons) {
    SimCall call(kEntry_getAccessibleIcons);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t) && icons) {
        r = pickResult(&t.component->results, kEntry_getAccessibleIcons, 1);
        if (r != 0) {
            const Component* c = t.component;
            memset(icons, 0, sizeof *icons);
            icons->iconsCount = c->iconCount;
            // As with key bindings, the stated count is reported but at most kMaxIcons records are
            // written.
            int32_t n = std::max(0, std::min(c->iconCount, static_cast<int32_t>(kMaxIcons)));
            for (int32_t i = 0; i < n; ++i) {
                IconInfo* out = &icons->iconInfo[i];
                if (static_cast<size_t>(i) < c->icons.size()) {
                    writeSimText(c->icons[i].description, out->description, 256);
                    out->height = c->icons[i].height;
                    out->width = c->icons[i].width;
                } else {
                    // The limit of 255 leaves the last of the 256 characters at the zero set by
                    // memset. This matters because _snwprintf does not add a terminator when the
                    // text fills its limit.
                    _snwprintf(out->description, 255, L"Icon %d", static_cast<int>(i));
                    out->height = 16;
                    out->width = 16;
                }
            }
        }
    }
    logLine("getAccessibleIcons(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleActions(VmId vm, ObjectRef context, ActionSet* actions) {
    SimCall call(kEntry_getAccessibleActions);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t) && actions) {
        r = pickResult(&t.component->results, kEntry_getAccessibleActions, 1);
        if (r != 0) {
            const Component* c = t.component;
            memset(actions, 0, sizeof *actions);
            // The stated count goes out unchanged, the names are limited to kMaxActions, and those
            // not described are called "Action 0", "Action 1" and so on by their position.
            actions->actionsCount = c->actionCount;
            int32_t n = std::max(0, std::min(c->actionCount, static_cast<int32_t>(kMaxActions)));
            for (int32_t i = 0; i < n; ++i) {
                if (static_cast<size_t>(i) < c->actions.size())
                    writeSimText(c->actions[i], actions->actionInfo[i].name, 256);
                else
                    _snwprintf(actions->actionInfo[i].name, 255, L"Action %d", static_cast<int>(i));
            }
        }
    }
    logLine("getAccessibleActions(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool doAccessibleActions(VmId vm, ObjectRef context, void* actionsToDo, int32_t* failure) {
    SimCall call(kEntry_doAccessibleActions);
    Target t;
    int32_t r = 0;
    // Actions are done in order until one fails (FIXTURES.md, "Actions"); a
    // blocking one holds the call until it is released. A result override
    // replaces the outcome, the actions being done all the same.
    if (contextTarget(context, &t)) {
        // The node is copied because performActions may hold the call for long. Afterwards the
        // component is looked up again from the copy, and the pointers t got before the wait are
        // not used for it.
        NodeId node = t.node;
        r = performActions(vm, node, static_cast<const ActionsToDo*>(actionsToDo), failure);
        int32_t forced = 0;
        if (findResult(gSim.fixture.results, kEntry_doAccessibleActions, &forced) ||
            (nodeComponent(&gSim.fixture, node) != nullptr &&
             findResult(nodeComponent(&gSim.fixture, node)->results, kEntry_doAccessibleActions, &forced)))
            r = forced;
    }
    logLine("doAccessibleActions(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleRelationSet(VmId vm, ObjectRef context, RelationSet* relations) {
    SimCall call(kEntry_getAccessibleRelationSet);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t) && relations) {
        r = pickResult(&t.component->results, kEntry_getAccessibleRelationSet, 1);
        if (r != 0) {
            const Component* c = t.component;
            memset(relations, 0, sizeof *relations);
            relations->relationCount = c->relationCount;
            // Two limits apply, one to the relations and one to the targets within each; the
            // stated counts are reported without either.
            int32_t n = std::max(0, std::min(c->relationCount, static_cast<int32_t>(kMaxRelations)));
            for (int32_t k = 0; k < n; ++k) {
                RelationInfo* out = &relations->relations[k];
                // A relation that is counted but not described gets a made-up key. The `continue`
                // leaves its target count at the 0 set by memset, and no references are issued for
                // it.
                if (static_cast<size_t>(k) >= c->relations.size()) {
                    _snwprintf(out->key, 255, L"relation %d", static_cast<int>(k));
                    continue;
                }
                const RelationFixture& desc = c->relations[k];
                writeSimText(desc.key, out->key, 256);
                out->targetCount = desc.targetCount;
                int32_t m = std::max(0, std::min(desc.targetCount, static_cast<int32_t>(kMaxRelationTargets)));
                for (int32_t j = 0; j < m; ++j) {
                    // Targets that the fixture counts but does not list point back to the asked
                    // component. Each target written is a reference of its own, so a caller has to
                    // release as many as were written, including repeats.
                    NodeId node = static_cast<size_t>(j) < desc.targets.size() ? desc.targets[j] : t.node;
                    out->targets[j] = issueContext(vm, node);
                }
            }
        }
    }
    logLine("getAccessibleRelationSet(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

// --- Values ---

namespace {

// Shared body of the three value entries; `which` is 0 for the current, 1 for the maximum and 2
// for the minimum value, in the order of the component's value array.
BridgeBool valueEntry(int entry, const char* name, int which, VmId vm, ObjectRef context, wchar_t* value,
                      int16_t capacity) {
    SimCall call(entry);
    Target t;
    int32_t r = 0;
    // A component without the wanted value fails before the override is asked, so an override can
    // hide a value but cannot produce one. The capacity is signed and must be above 0 before its
    // conversion to size_t.
    if (contextTarget(context, &t) && value && capacity > 0 && t.component->hasValue[which]) {
        r = pickResult(&t.component->results, entry, 1);
        if (r != 0)
            writeSimText(t.component->value[which], value, static_cast<size_t>(capacity));
    }
    logLine("%s(%d, %s, %d) = %d%s", name, vm, rt(context).s, capacity, r, faultText(t.fault));
    return r;
}

}  // namespace

SIM_ENTRY BridgeBool getCurrentAccessibleValueFromContext(VmId vm, ObjectRef context, wchar_t* value,
                                                          int16_t capacity) {
    return valueEntry(kEntry_getCurrentAccessibleValueFromContext, "getCurrentAccessibleValueFromContext", 0, vm,
                      context, value, capacity);
}

SIM_ENTRY BridgeBool getMaximumAccessibleValueFromContext(VmId vm, ObjectRef context, wchar_t* value,
                                                          int16_t capacity) {
    return valueEntry(kEntry_getMaximumAccessibleValueFromContext, "getMaximumAccessibleValueFromContext", 1, vm,
                      context, value, capacity);
}

SIM_ENTRY BridgeBool getMinimumAccessibleValueFromContext(VmId vm, ObjectRef context, wchar_t* value,
                                                          int16_t capacity) {
    return valueEntry(kEntry_getMinimumAccessibleValueFromContext, "getMinimumAccessibleValueFromContext", 2, vm,
                      context, value, capacity);
}

// --- Tables ---

namespace {

// Every reference field of the record gets a fresh reference, as a real
// bridge hands them out: caption, summary, the context of `holder` (the
// component asked) and the table object.
void writeTableInfo(VmId vm, int32_t table, const NodeId& holder, TableInfo* info) {
    // `table` must be a valid index; the callers test that it is not negative. `holder` is the
    // component that was asked, so a header table's record carries the context of the table's
    // component, not one of the header's own. A null caption or summary comes out as 0.
    const TableFixture& desc = gSim.fixture.tables[table];
    memset(info, 0, sizeof *info);
    info->caption = issueContext(vm, desc.caption);
    info->summary = issueContext(vm, desc.summary);
    info->rowCount = desc.rows;
    info->columnCount = desc.columns;
    info->accessibleContext = issueContext(vm, holder);
    info->table = issueTable(vm, table);
}

// One call-log text for the references of a filled record.
struct TableRefsText {
    // Room for four references of up to 18 characters and 33 characters of labels, 105 in all,
    // plus the terminator.
    char s[112];
};

// Reads the references back out of the record, so it has to be called after the record was filled.
// `filled` must be false for a failed entry, because the record is then still whatever the caller
// passed in.
TableRefsText tableRefsText(bool filled, const TableInfo* info) {
    TableRefsText t;
    if (!filled || info == nullptr)
        snprintf(t.s, sizeof t.s, "table=0");
    else
        snprintf(t.s, sizeof t.s, "table=%s caption=%s summary=%s context=%s", rt(info->table).s,
                 rt(info->caption).s, rt(info->summary).s, rt(info->accessibleContext).s);
    return t;
}

// getAccessibleTableColumnHeader and ...RowHeader: the header table that
// `pick` chooses from the component's table, or -1.
BridgeBool headerEntry(int entry, const char* name, VmId vm, ObjectRef context, TableInfo* info,
                       int32_t TableFixture::*header) {
    // The pointer to member selects columnHeader or rowHeader, so both entries share this body.
    // The value it leads to is again an index into the fixture's tables, and a negative one means
    // that there is no such header.
    SimCall call(entry);
    Target t;
    int32_t r = 0;
    if (contextTarget(context, &t) && info && t.component->table >= 0 &&
        gSim.fixture.tables[t.component->table].*header >= 0) {
        r = pickResult(&t.component->results, entry, 1);
        if (r != 0)
            writeTableInfo(vm, gSim.fixture.tables[t.component->table].*header, t.node, info);
    } else if (t.ref != nullptr) {
        // No such header: the entry fails unless the fixture says otherwise,
        // and then hands back an empty record.
        r = pickResult(&t.component->results, entry, 0);
        if (r != 0 && info)
            memset(info, 0, sizeof *info);
    }
    logLine("%s(%d, %s) = %d %s%s", name, vm, rt(context).s, r, tableRefsText(r != 0, info).s, faultText(t.fault));
    return r;
}

}  // namespace

SIM_ENTRY BridgeBool getAccessibleTableInfo(VmId vm, ObjectRef context, TableInfo* info) {
    SimCall call(kEntry_getAccessibleTableInfo);
    Target t;
    int32_t r = 0;
    // A component that is not a table fails before any override is considered, so an override can
    // turn this entry off but not on.
    if (contextTarget(context, &t) && info && t.component->table >= 0) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTableInfo, 1);
        if (r != 0)
            writeTableInfo(vm, t.component->table, t.node, info);
    }
    logLine("getAccessibleTableInfo(%d, %s) = %d %s%s", vm, rt(context).s, r, tableRefsText(r != 0, info).s,
            faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTableColumnHeader(VmId vm, ObjectRef context, TableInfo* info) {
    return headerEntry(kEntry_getAccessibleTableColumnHeader, "getAccessibleTableColumnHeader", vm, context, info,
                       &TableFixture::columnHeader);
}

SIM_ENTRY BridgeBool getAccessibleTableRowHeader(VmId vm, ObjectRef context, TableInfo* info) {
    return headerEntry(kEntry_getAccessibleTableRowHeader, "getAccessibleTableRowHeader", vm, context, info,
                       &TableFixture::rowHeader);
}

SIM_ENTRY BridgeBool getAccessibleTableCellInfo(VmId vm, ObjectRef table, int32_t row, int32_t column,
                                                TableCellInfo* info) {
    SimCall call(kEntry_getAccessibleTableCellInfo);
    TableTarget t;
    int32_t r = 0;
    ObjectRef cellContext = 0;
    // A table may claim more rows and columns than it has stored cells for, so a cell must lie
    // within both sizes. With 1000 rows claimed and 10 stored, row 10 fails although it is a valid
    // row of the table.
    if (tableTarget(table, &t) && info && row >= 0 && column >= 0 && row < t.table->rows &&
        column < t.table->columns && row < t.table->storedRows && column < t.table->storedColumns) {
        // Cells are stored row by row with the stored width, not the claimed one. With 4 stored
        // columns, row 2 and column 3 is cell 11. The product is formed in size_t, so it does not
        // overflow 32 bits first.
        const CellFixture& cell = t.table->cells[static_cast<size_t>(row) * t.table->storedColumns + column];
        // The cell's own result is considered before the overrides: a value other than 1 stands as
        // it is, and just a plain 1 can be replaced.
        r = cell.cellResult;
        if (r == 1)
            r = pickResult(&t.table->results, kEntry_getAccessibleTableCellInfo, 1);
        if (r != 0) {
            NodeId node;
            node.component = cell.context;
            // A made-up cell gets a node of its own for each row and column, built from the
            // context number in the cell; an ordinary cell uses that number directly as its
            // component.
            if (cell.madeUp)
                node = madeUpCellNode(cell.context, row, column);
            memset(info, 0, sizeof *info);
            cellContext = issueContext(vm, node);
            info->accessibleContext = cellContext;
            info->index = cell.index;
            info->rowExtent = cell.rowExtent;
            info->columnExtent = cell.columnExtent;
            info->isSelected = cell.selected;
        }
    }
    logLine("getAccessibleTableCellInfo(%d, %s, %d, %d) = %d cell=%s%s", vm, rt(table).s, row, column, r,
            rt(cellContext).s, faultText(t.fault));
    return r;
}

SIM_ENTRY ObjectRef getAccessibleTableRowDescription(VmId vm, ObjectRef context, int32_t row) {
    SimCall call(kEntry_getAccessibleTableRowDescription);
    Target t;
    // The fixture has no row descriptions to give, so the answer is 0; resolving the context
    // serves to get its fault into the log.
    contextTarget(context, &t);
    logLine("getAccessibleTableRowDescription(%d, %s, %d) = 0%s", vm, rt(context).s, row, faultText(t.fault));
    return 0;
}

SIM_ENTRY ObjectRef getAccessibleTableColumnDescription(VmId vm, ObjectRef context, int32_t column) {
    SimCall call(kEntry_getAccessibleTableColumnDescription);
    Target t;
    contextTarget(context, &t);
    logLine("getAccessibleTableColumnDescription(%d, %s, %d) = 0%s", vm, rt(context).s, column, faultText(t.fault));
    return 0;
}

SIM_ENTRY int32_t getAccessibleTableRowSelectionCount(VmId vm, ObjectRef table) {
    SimCall call(kEntry_getAccessibleTableRowSelectionCount);
    TableTarget t;
    int32_t count = -1;
    // The count comes from the fixture and is separate from the list that
    // getAccessibleTableRowSelections copies, so the two need not agree.
    if (tableTarget(table, &t))
        count = pickResult(&t.table->results, kEntry_getAccessibleTableRowSelectionCount, t.table->rowSelectionCount);
    logLine("getAccessibleTableRowSelectionCount(%d, %s) = %d%s", vm, rt(table).s, count, faultText(t.fault));
    return count;
}

SIM_ENTRY BridgeBool getAccessibleTableRowSelections(VmId vm, ObjectRef table, int32_t count, int32_t* rows) {
    SimCall call(kEntry_getAccessibleTableRowSelections);
    TableTarget t;
    int32_t r = 0;
    // A null array is accepted when nothing is to be copied; with a count of 0 or less the loop
    // below runs no iteration and the array is not touched.
    if (tableTarget(table, &t) && (rows || count <= 0)) {
        r = pickResult(&t.table->results, kEntry_getAccessibleTableRowSelections, 1);
        if (r != 0) {
            // Never more than the caller's `count` entries.
            int32_t n = std::max(0, std::min(count, static_cast<int32_t>(t.table->rowSelections.size())));
            for (int32_t i = 0; i < n; ++i)
                rows[i] = t.table->rowSelections[i];
        }
    }
    logLine("getAccessibleTableRowSelections(%d, %s, %d) = %d%s", vm, rt(table).s, count, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool isAccessibleTableRowSelected(VmId vm, ObjectRef table, int32_t row) {
    SimCall call(kEntry_isAccessibleTableRowSelected);
    TableTarget t;
    int32_t r = 0;
    if (tableTarget(table, &t)) {
        // Answered from the list of selected rows, not from the stated count. A row outside the
        // table is simply not found and gives 0.
        for (int32_t s : t.table->rowSelections) {
            if (s == row)
                r = 1;
        }
        r = pickResult(&t.table->results, kEntry_isAccessibleTableRowSelected, r);
    }
    logLine("isAccessibleTableRowSelected(%d, %s, %d) = %d%s", vm, rt(table).s, row, r, faultText(t.fault));
    return r;
}

// Fixtures select rows only; column selections are always empty.
SIM_ENTRY int32_t getAccessibleTableColumnSelectionCount(VmId vm, ObjectRef table) {
    SimCall call(kEntry_getAccessibleTableColumnSelectionCount);
    TableTarget t;
    int32_t count = -1;
    if (tableTarget(table, &t))
        count = pickResult(&t.table->results, kEntry_getAccessibleTableColumnSelectionCount, 0);
    logLine("getAccessibleTableColumnSelectionCount(%d, %s) = %d%s", vm, rt(table).s, count, faultText(t.fault));
    return count;
}

SIM_ENTRY BridgeBool isAccessibleTableColumnSelected(VmId vm, ObjectRef table, int32_t column) {
    SimCall call(kEntry_isAccessibleTableColumnSelected);
    TableTarget t;
    int32_t r = 0;
    if (tableTarget(table, &t))
        r = pickResult(&t.table->results, kEntry_isAccessibleTableColumnSelected, 0);
    logLine("isAccessibleTableColumnSelected(%d, %s, %d) = %d%s", vm, rt(table).s, column, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTableColumnSelections(VmId vm, ObjectRef table, int32_t count, int32_t* columns) {
    SimCall call(kEntry_getAccessibleTableColumnSelections);
    TableTarget t;
    int32_t r = 0;
    // Succeeds without writing into the caller's array, in line with a selection count of 0.
    if (tableTarget(table, &t))
        r = pickResult(&t.table->results, kEntry_getAccessibleTableColumnSelections, 1);
    (void)columns;
    logLine("getAccessibleTableColumnSelections(%d, %s, %d) = %d%s", vm, rt(table).s, count, r, faultText(t.fault));
    return r;
}

SIM_ENTRY int32_t getAccessibleTableRow(VmId vm, ObjectRef table, int32_t index) {
    SimCall call(kEntry_getAccessibleTableRow);
    TableTarget t;
    int32_t row = -1;
    if (tableTarget(table, &t)) {
        // Probe values are fixed answers for whatever index is asked. Otherwise cells are numbered
        // row by row: with 3 columns, index 7 is row 2. The column count is tested first, since
        // dividing by 0 would stop the process, and a negative index gives -1. The row is not
        // checked against the table's row count.
        if (t.table->hasProbes)
            row = t.table->probeRow;
        else if (t.table->columns > 0 && index >= 0)
            row = index / t.table->columns;
        row = pickResult(&t.table->results, kEntry_getAccessibleTableRow, row);
    }
    logLine("getAccessibleTableRow(%d, %s, %d) = %d%s", vm, rt(table).s, index, row, faultText(t.fault));
    return row;
}

SIM_ENTRY int32_t getAccessibleTableColumn(VmId vm, ObjectRef table, int32_t index) {
    SimCall call(kEntry_getAccessibleTableColumn);
    TableTarget t;
    int32_t column = -1;
    if (tableTarget(table, &t)) {
        // The remainder that goes with getAccessibleTableRow: with 3 columns, index 7 is column 1.
        // Both entries must keep the same numbering, or a row and column obtained from one index
        // would not belong together.
        if (t.table->hasProbes)
            column = t.table->probeColumn;
        else if (t.table->columns > 0 && index >= 0)
            column = index % t.table->columns;
        column = pickResult(&t.table->results, kEntry_getAccessibleTableColumn, column);
    }
    logLine("getAccessibleTableColumn(%d, %s, %d) = %d%s", vm, rt(table).s, index, column, faultText(t.fault));
    return column;
}

SIM_ENTRY int32_t getAccessibleTableIndex(VmId vm, ObjectRef table, int32_t row, int32_t column) {
    SimCall call(kEntry_getAccessibleTableIndex);
    TableTarget t;
    int32_t index = -1;
    if (tableTarget(table, &t)) {
        // The reverse of the two entries above: with 3 columns, row 2 and column 1 give 2 * 3 + 1
        // = 7. The product is formed in 64 bits, because large row numbers would overflow a signed
        // 32-bit multiplication.
        if (t.table->hasProbes)
            index = t.table->probeIndex;
        else if (t.table->columns > 0 && row >= 0 && column >= 0)
            index = static_cast<int32_t>(static_cast<int64_t>(row) * t.table->columns + column);
        index = pickResult(&t.table->results, kEntry_getAccessibleTableIndex, index);
    }
    logLine("getAccessibleTableIndex(%d, %s, %d, %d) = %d%s", vm, rt(table).s, row, column, index,
            faultText(t.fault));
    return index;
}

// --- Hypertext: fixtures have none ---

SIM_ENTRY BridgeBool getAccessibleHypertext(VmId vm, ObjectRef context, void* hypertext) {
    SimCall call(kEntry_getAccessibleHypertext);
    Target t;
    // Resolved for the sake of the log's fault text alone; the output record is not written, in
    // keeping with the result 0.
    contextTarget(context, &t);
    (void)hypertext;
    logLine("getAccessibleHypertext(%d, %s) = 0%s", vm, rt(context).s, faultText(t.fault));
    return 0;
}

SIM_ENTRY BridgeBool activateAccessibleHyperlink(VmId vm, ObjectRef context, ObjectRef hyperlink) {
    SimCall call(kEntry_activateAccessibleHyperlink);
    Target t;
    contextTarget(context, &t);
    logLine("activateAccessibleHyperlink(%d, %s, %s) = 0%s", vm, rt(context).s, rt(hyperlink).s, faultText(t.fault));
    return 0;
}

SIM_ENTRY int32_t getAccessibleHyperlinkCount(VmId vm, ObjectRef context) {
    SimCall call(kEntry_getAccessibleHyperlinkCount);
    Target t;
    // Separates a live component that has no links, 0, from a bad reference, -1.
    int32_t count = contextTarget(context, &t) ? 0 : -1;
    logLine("getAccessibleHyperlinkCount(%d, %s) = %d%s", vm, rt(context).s, count, faultText(t.fault));
    return count;
}

SIM_ENTRY BridgeBool getAccessibleHypertextExt(VmId vm, ObjectRef context, int32_t start, void* hypertext) {
    SimCall call(kEntry_getAccessibleHypertextExt);
    Target t;
    contextTarget(context, &t);
    (void)hypertext;
    logLine("getAccessibleHypertextExt(%d, %s, %d) = 0%s", vm, rt(context).s, start, faultText(t.fault));
    return 0;
}

SIM_ENTRY int32_t getAccessibleHypertextLinkIndex(VmId vm, ObjectRef hypertext, int32_t charIndex) {
    SimCall call(kEntry_getAccessibleHypertextLinkIndex);
    const char* fault = nullptr;
    // useRef is called directly instead of contextTarget, because the argument stands for a
    // hypertext object. A live reference of another kind is therefore not reported as
    // NOT-A-CONTEXT.
    useRef(hypertext, &fault);
    logLine("getAccessibleHypertextLinkIndex(%d, %s, %d) = -1%s", vm, rt(hypertext).s, charIndex, faultText(fault));
    return -1;
}

SIM_ENTRY BridgeBool getAccessibleHyperlink(VmId vm, ObjectRef hypertext, int32_t index, void* hyperlink) {
    SimCall call(kEntry_getAccessibleHyperlink);
    const char* fault = nullptr;
    useRef(hypertext, &fault);
    (void)hyperlink;
    logLine("getAccessibleHyperlink(%d, %s, %d) = 0%s", vm, rt(hypertext).s, index, faultText(fault));
    return 0;
}

// --- Text ---

SIM_ENTRY BridgeBool getAccessibleTextInfo(VmId vm, ObjectRef context, TextInfo* info, int32_t x, int32_t y) {
    SimCall call(kEntry_getAccessibleTextInfo);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    if (textTarget(context, &t, &text) && info) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTextInfo, 1);
        if (r != 0) {
            memset(info, 0, sizeof *info);
            // A stated count may differ from the length of the content, while the other text
            // entries go on checking positions against the real length.
            info->charCount = text->hasCharCount ? text->charCount : textLength(text);
            info->caretIndex = text->caret;
            info->indexAtPoint = indexAtPoint(t.component, text, x, y);
        }
    }
    logLine("getAccessibleTextInfo(%d, %s, %d, %d) = %d%s", vm, rt(context).s, x, y, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTextItems(VmId vm, ObjectRef context, TextItems* items, int32_t index) {
    SimCall call(kEntry_getAccessibleTextItems);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    // An index equal to the length is accepted, since the caret can stand there; itemsAt then
    // returns empty items.
    if (textTarget(context, &t, &text) && items && index >= 0 && index <= textLength(text)) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTextItems, 1);
        if (r != 0)
            itemsAt(text, index, items);
    }
    logLine("getAccessibleTextItems(%d, %s, %d) = %d%s", vm, rt(context).s, index, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTextSelectionInfo(VmId vm, ObjectRef context, TextSelectionInfo* selection) {
    SimCall call(kEntry_getAccessibleTextSelectionInfo);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    if (textTarget(context, &t, &text) && selection) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTextSelectionInfo, 1);
        if (r != 0) {
            memset(selection, 0, sizeof *selection);
            // Without a selection both ends are the caret, so the slice is empty and the entry
            // still succeeds. With one, the indexes are reported exactly as the fixture states
            // them, whereas sliceText clamps them for the text, so odd indexes cannot read outside
            // the content.
            int32_t start = text->hasSelection ? text->selectionStart : text->caret;
            int32_t end = text->hasSelection ? text->selectionEnd : text->caret;
            selection->selectionStartIndex = start;
            selection->selectionEndIndex = end;
            writeSimText(text->hasSelectionText ? text->selectionText : sliceText(text->content, start, end),
                         selection->selectedText, 1024);
        }
    }
    logLine("getAccessibleTextSelectionInfo(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTextAttributes(VmId vm, ObjectRef context, int32_t index,
                                                 TextAttributes* attributes) {
    SimCall call(kEntry_getAccessibleTextAttributes);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    if (textTarget(context, &t, &text) && attributes && index >= 0 && index <= textLength(text)) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTextAttributes, 1);
        if (r != 0)
            writeAttributes(text, attributes);
    }
    logLine("getAccessibleTextAttributes(%d, %s, %d) = %d%s", vm, rt(context).s, index, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getTextAttributesInRange(VmId vm, ObjectRef context, int32_t start, int32_t end,
                                              TextAttributes* attributes, int16_t* runLength) {
    SimCall call(kEntry_getTextAttributesInRange);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    if (textTarget(context, &t, &text) && attributes && runLength && start >= 0 && start <= textLength(text) &&
        end >= start) {
        r = pickResult(&t.component->results, kEntry_getTextAttributesInRange, 1);
        if (r != 0) {
            writeAttributes(text, attributes);
            // The run goes from `start` to the end asked for, cut at the end of the text: with a
            // length of 10, 4 to 50 gives 6. The conditions above keep this at 0 or more, so the
            // lower limit below only concerns a run stated by the fixture. Without the limits, a
            // longer run would change its value in the conversion to 16 bits.
            int32_t run = text->hasAttributeRun ? text->attributeRun : std::min(end, textLength(text)) - start;
            if (run > 32767)
                run = 32767;
            if (run < -32768)
                run = -32768;
            *runLength = static_cast<int16_t>(run);
        }
    }
    logLine("getTextAttributesInRange(%d, %s, %d, %d) = %d%s", vm, rt(context).s, start, end, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTextRect(VmId vm, ObjectRef context, TextRect* rect, int32_t index) {
    SimCall call(kEntry_getAccessibleTextRect);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    // The length itself is refused here, unlike in the entries that take a caret position, because
    // there is no character at the end of the text. A line feed does have a rectangle, the cell
    // after the last character of its line.
    if (textTarget(context, &t, &text) && rect && index >= 0 && index < textLength(text)) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTextRect, 1);
        if (r != 0)
            characterRect(t.component, text, index, rect);
    }
    logLine("getAccessibleTextRect(%d, %s, %d) = %d%s", vm, rt(context).s, index, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getCaretLocation(VmId vm, ObjectRef context, TextRect* rect, int32_t index) {
    SimCall call(kEntry_getCaretLocation);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    // The position used is the fixture's caret; `index` is only logged. A stated rectangle makes
    // the entry work whatever the caret is, while otherwise the caret must lie within the text,
    // its end included.
    if (textTarget(context, &t, &text) && rect &&
        (text->hasCaretRect || (text->caret >= 0 && text->caret <= textLength(text)))) {
        r = pickResult(&t.component->results, kEntry_getCaretLocation, 1);
        if (r != 0) {
            if (text->hasCaretRect) {
                rect->x = text->caretRect[0];
                rect->y = text->caretRect[1];
                rect->width = text->caretRect[2];
                rect->height = text->caretRect[3];
            } else {
                // The caret takes the cell of the character it stands before, narrowed to a width
                // of 1. At the end of the text this is the empty cell after the last character,
                // which characterRect can work out because it needs no character there.
                characterRect(t.component, text, text->caret, rect);
                rect->width = 1;
            }
        }
    }
    logLine("getCaretLocation(%d, %s, %d) = %d%s", vm, rt(context).s, index, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTextLineBounds(VmId vm, ObjectRef context, int32_t index, int32_t* start,
                                                 int32_t* end) {
    SimCall call(kEntry_getAccessibleTextLineBounds);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    if (textTarget(context, &t, &text) && start && end && index >= 0 && index <= textLength(text)) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTextLineBounds, 1);
        if (r != 0) {
            int32_t line = 0;
            int32_t lineStart = 0;
            linePosition(text, index, &line, &lineStart);
            // The search starts at the index itself, so a position on a line feed belongs to the
            // line it ends. The end lies after the line feed: in "ab\ncd", index 1 gives 0 to 3
            // and index 4 gives 3 to 5, the last line ending at the length.
            size_t nl = text->content.text.find(L'\n', static_cast<size_t>(index));
            *start = lineStart;
            *end = nl == std::wstring::npos ? textLength(text) : static_cast<int32_t>(nl) + 1;
        }
    }
    logLine("getAccessibleTextLineBounds(%d, %s, %d) = %d%s", vm, rt(context).s, index, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool getAccessibleTextRange(VmId vm, ObjectRef context, int32_t start, int32_t end, wchar_t* out,
                                            int16_t capacity) {
    SimCall call(kEntry_getAccessibleTextRange);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    // A range outside the text is refused and not shortened, so the clamping in sliceText does not
    // come into play here. An empty range is valid and gives an empty text.
    if (textTarget(context, &t, &text) && out && capacity > 0 && start >= 0 && end >= start &&
        end <= textLength(text)) {
        r = pickResult(&t.component->results, kEntry_getAccessibleTextRange, 1);
        if (r != 0)
            writeSimText(sliceText(text->content, start, end), out, static_cast<size_t>(capacity));
    }
    logLine("getAccessibleTextRange(%d, %s, %d, %d, %d) = %d%s", vm, rt(context).s, start, end, capacity, r,
            faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool selectTextRange(VmId vm, ObjectRef context, int32_t start, int32_t end) {
    SimCall call(kEntry_selectTextRange);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    // Only the range is checked; the selection that getAccessibleTextSelectionInfo reports stays
    // as the fixture has it.
    if (textTarget(context, &t, &text) && start >= 0 && end >= start && end <= textLength(text))
        r = pickResult(&t.component->results, kEntry_selectTextRange, 1);
    logLine("selectTextRange(%d, %s, %d, %d) = %d%s", vm, rt(context).s, start, end, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool setCaretPosition(VmId vm, ObjectRef context, int32_t position) {
    SimCall call(kEntry_setCaretPosition);
    Target t;
    const TextFixture* text = nullptr;
    int32_t r = 0;
    // A valid position is accepted without moving the caret, so getAccessibleTextInfo and
    // getCaretLocation keep answering with the fixture's one.
    if (textTarget(context, &t, &text) && position >= 0 && position <= textLength(text))
        r = pickResult(&t.component->results, kEntry_setCaretPosition, 1);
    logLine("setCaretPosition(%d, %s, %d) = %d%s", vm, rt(context).s, position, r, faultText(t.fault));
    return r;
}

SIM_ENTRY BridgeBool setTextContents(VmId vm, ObjectRef context, const wchar_t* text) {
    SimCall call(kEntry_setTextContents);
    Target t;
    int32_t r = 0;
    // Fixtures are read-only: the request is refused unless a fixture says otherwise.
    if (contextTarget(context, &t) && text)
        r = pickResult(&t.component->results, kEntry_setTextContents, 0);
    logLine("setTextContents(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

// --- Ancestors, focus, events ---

namespace {

// Searches upwards from the parent, so the component itself does not count even if it has the
// role. The comparison is with the en_US role and is exact, including upper and lower case. A null
// role matches nothing. When the search fails, `elseRoot` decides between the top-level node and
// 0.
ObjectRef parentWithRole(VmId vm, const Target* t, const wchar_t* role, bool elseRoot) {
    const Fixture* fx = &gSim.fixture;
    NodeId at = nodeParent(fx, t->node);
    for (int steps = 0; steps < kMaxWalk && !isNullNode(at); ++steps) {
        SimText r;
        nodeRoleEnUS(fx, at, &r);
        if (role && r.text == role)
            return issueContext(vm, at);
        at = nodeParent(fx, at);
    }
    return elseRoot ? issueContext(vm, nodeTopLevel(fx, t->node)) : 0;
}

}  // namespace

SIM_ENTRY ObjectRef getParentWithRole(VmId vm, ObjectRef context, const wchar_t* role) {
    SimCall call(kEntry_getParentWithRole);
    Target t;
    ObjectRef found = 0;
    // An override of 0 stops the search; other values let it run but do not change the reference
    // returned.
    if (contextTarget(context, &t) && pickResult(&t.component->results, kEntry_getParentWithRole, 1))
        found = parentWithRole(vm, &t, role, false);
    logLine("getParentWithRole(%d, %s) = %s%s", vm, rt(context).s, rt(found).s, faultText(t.fault));
    return found;
}

SIM_ENTRY ObjectRef getParentWithRoleElseRoot(VmId vm, ObjectRef context, const wchar_t* role) {
    SimCall call(kEntry_getParentWithRoleElseRoot);
    Target t;
    ObjectRef found = 0;
    if (contextTarget(context, &t) && pickResult(&t.component->results, kEntry_getParentWithRoleElseRoot, 1))
        found = parentWithRole(vm, &t, role, true);
    logLine("getParentWithRoleElseRoot(%d, %s) = %s%s", vm, rt(context).s, rt(found).s, faultText(t.fault));
    return found;
}

SIM_ENTRY int32_t getObjectDepth(VmId vm, ObjectRef context) {
    SimCall call(kEntry_getObjectDepth);
    Target t;
    int32_t depth = -1;
    if (contextTarget(context, &t)) {
        depth = 0;
        NodeId at = nodeParent(&gSim.fixture, t.node);
        // Counts the steps to the top: a node without a parent has depth 0 and its child has 1. A
        // cycle of parents ends at kMaxWalk, and that number is then the depth.
        while (!isNullNode(at) && depth < kMaxWalk) {
            ++depth;
            at = nodeParent(&gSim.fixture, at);
        }
        depth = pickResult(&t.component->results, kEntry_getObjectDepth, depth);
    }
    logLine("getObjectDepth(%d, %s) = %d%s", vm, rt(context).s, depth, faultText(t.fault));
    return depth;
}

SIM_ENTRY ObjectRef getActiveDescendent(VmId vm, ObjectRef context) {
    SimCall call(kEntry_getActiveDescendent);
    Target t;
    contextTarget(context, &t);
    logLine("getActiveDescendent(%d, %s) = 0%s", vm, rt(context).s, faultText(t.fault));
    return 0;
}

SIM_ENTRY BridgeBool requestFocus(VmId vm, ObjectRef context) {
    SimCall call(kEntry_requestFocus);
    Target t;
    int32_t r = 0;
    // Accepts the request without moving the focus: getAccessibleContextWithFocus goes on
    // answering from the window property and the fixture's focus list.
    if (contextTarget(context, &t))
        r = pickResult(&t.component->results, kEntry_requestFocus, 1);
    logLine("requestFocus(%d, %s) = %d%s", vm, rt(context).s, r, faultText(t.fault));
    return r;
}

SIM_ENTRY int32_t getEventsWaiting() {
    // Counted and charged like other entries although the answer is fixed. A test that wants the
    // number of events still to play reads the kSimEventPending counter instead.
    SimCall call(kEntry_getEventsWaiting);
    logLine("getEventsWaiting() = 0");
    return 0;
}
