// The simulator's picture of a desktop: windows, virtual machines and the
// accessible components inside, as read from one fixture file (FIXTURES.md).
// The model is plain data; the bridge entries answer from it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "sim_event_model.h"

// One text of the fixture. `fill` texts occupy the whole array they are
// written into and carry no terminator.
struct SimText {
    std::wstring text;
    bool fill = false;
};

// Names one component: a fixture component, a node of a generated shape, or
// nothing (component and generator both negative).
struct NodeId {
    int32_t component = -1;
    int32_t generator = -1;
    int64_t ordinal = 0;
};

inline bool isNullNode(const NodeId& node) {
    return node.component < 0 && node.generator < 0;
}
inline bool sameNode(const NodeId& a, const NodeId& b) {
    return a.component == b.component && a.generator == b.generator && a.ordinal == b.ordinal;
}

// Result overrides: entry number (position in the bridge's entry table) and
// the value that entry returns.
using ResultOverrides = std::vector<std::pair<int, int32_t>>;

struct KeyBindingFixture {
    wchar_t character = 0;
    int32_t modifiers = 0;
};

struct IconFixture {
    SimText description;
    int32_t height = 16;
    int32_t width = 16;
};

struct RelationFixture {
    SimText key;
    std::vector<NodeId> targets;
    int32_t targetCount = 0;
};

struct CellFixture {
    int32_t context = -1;   // component holding the cell's context
    int32_t index = 0;
    int32_t rowExtent = 1;
    int32_t columnExtent = 1;
    uint8_t selected = 0;
    int32_t cellResult = 1;
    bool madeUp = false;    // left out by the fixture: named "Cell r,c" when asked
};

struct TableFixture {
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t storedRows = 0;      // cells materialised: storedRows x storedColumns
    int32_t storedColumns = 0;
    std::vector<CellFixture> cells; // row-major, storedRows * storedColumns
    int32_t columnHeader = -1;   // index into Fixture::tables
    int32_t rowHeader = -1;      // index into Fixture::tables
    // The caption and summary references of the table record; a null node
    // hands out a null reference.
    NodeId caption;
    NodeId summary;
    std::vector<int32_t> rowSelections;
    int32_t rowSelectionCount = 0;
    bool hasProbes = false;
    int32_t probeRow = 0;
    int32_t probeColumn = 0;
    int32_t probeIndex = 0;
    ResultOverrides results;
};

struct TextAttributeFixture {
    int32_t flags[6] = {0, 0, 0, 0, 0, 0};  // bold, italic, underline, strikethrough, superscript, subscript
    SimText background;
    SimText foreground;
    SimText fontFamily;
    int32_t fontSize = 12;
    float indents[6] = {0, 0, 0, 0, 0, 0};  // first line, left, right, line spacing, above, below
    SimText full;
};

struct TextFixture {
    SimText content;
    bool hasCharCount = false;
    int32_t charCount = 0;
    int32_t caret = 0;
    bool hasIndexAtPoint = false;
    int32_t indexAtPoint = 0;
    bool hasSelection = false;
    int32_t selectionStart = 0;
    int32_t selectionEnd = 0;
    bool hasSelectionText = false;
    SimText selectionText;
    int32_t charWidth = 8;
    int32_t lineHeight = 16;
    bool hasCaretRect = false;
    int32_t caretRect[4] = {0, 0, 0, 0};
    bool hasItems = false;
    wchar_t itemCharacter = 0;
    SimText itemWord;
    SimText itemSentence;
    TextAttributeFixture attributes;
    bool hasAttributeRun = false;
    int32_t attributeRun = 0;
};

struct Component {
    SimText name;
    SimText description;
    SimText role;
    SimText roleEnUS;
    SimText states;
    SimText statesEnUS;
    SimText virtualName;
    int32_t indexInParent = -1;
    int32_t childrenCount = 0;
    int32_t bounds[4] = {0, 0, 100, 20};
    int32_t selectionFlag = 0;
    int32_t textFlag = 0;
    uint32_t interfaces = 0;
    std::vector<NodeId> children;

    NodeId parent;               // structural parent, or the fixture's override
    NodeId topLevel;             // window root, or the fixture's override

    std::vector<NodeId> visibleChildren;
    int32_t visibleChildrenCount = 0;
    int32_t visibleChildrenReturned = 0;
    bool hasVisibleChildrenReturned = false;  // else min(entries from start, 256)
    std::vector<NodeId> selectedChildren;
    int32_t selectionCount = 0;
    std::vector<KeyBindingFixture> keyBindings;
    int32_t keyBindingCount = 0;
    std::vector<IconFixture> icons;
    int32_t iconCount = 0;
    std::vector<SimText> actions;
    int32_t actionCount = 0;
    std::vector<RelationFixture> relations;
    int32_t relationCount = 0;

    bool hasValue[3] = {false, false, false};  // current, maximum, minimum
    SimText value[3];

    int32_t table = -1;          // index into Fixture::tables
    int32_t text = -1;           // index into Fixture::texts
    ResultOverrides results;
    int32_t madeUpColumns = 0;   // the made-up cells of a table this many columns wide share this component
    // A component that the application adds later: it is in its parent's
    // children only this many milliseconds after the fixture's clock start.
    int32_t appearsAfterMs = 0;
    bool growing = false;        // some child has appearsAfterMs > 0
};

enum GeneratedShape : int {
    kShapeChain,
    kShapeWide,
    kShapeTree,
    kShapeCycle,
};

struct Generator {
    GeneratedShape shape = kShapeChain;
    int64_t size = 0;            // chain depth, wide width, cycle length, tree depth
    int64_t branching = 1;       // tree only
    int64_t nodeCount = 0;       // nodes numbered 0 .. nodeCount-1
    std::wstring namePrefix = L"Node";
    std::wstring role = L"panel";
    int32_t templateComponent = -1;
    int64_t variantEvery = 0;    // > 0: nodes k with (k + 1) % variantEvery == 0 take variantComponent
    int32_t variantComponent = -1;
    NodeId holder;               // parent of node 0
    NodeId windowRoot;
};

struct WindowFixture {
    std::string className;
    std::wstring title;
    int32_t bounds[4] = {40, 40, 400, 300};
    // Where the frame's content starts, as Java's insets say (top, left,
    // bottom, right): the sample application puts its client area there.
    bool hasInsets = false;
    int32_t insets[4] = {0, 0, 0, 0};
    int32_t parentWindow = -1;   // index into Fixture::windows
    bool java = false;
    int32_t vm = 1;
    NodeId root;
    // Components that can hold the keyboard focus, the window property
    // "HalvaneSimFocus" choosing one (1-based; absent or 0: the first).
    // Without a list the focus is on the root.
    bool hasFocusList = false;
    std::vector<NodeId> focus;
    ResultOverrides results;
};

// A message that reaches the inspector's windows while one bridge call waits
// (FIXTURES.md, "Messages during a call").
enum DeliveryKind : int {
    kDeliverClose,       // WM_CLOSE
    kDeliverDestroy,     // DestroyWindow
    kDeliverCommand,     // WM_COMMAND with `command`
    kDeliverRightClick,  // WM_NOTIFY NM_RCLICK from the tree view 1001; the popup is closed by a timer
    kDeliverResize,      // SetWindowPos to a new size (WM_SIZE)
};

struct Delivery {
    int entry = -1;              // entry number; -1 counts the calls of every entry
    int64_t call = 1;            // fires once, at this call (1 = the first) since the fixture was loaded
    DeliveryKind kind = kDeliverClose;
    int32_t command = 0;
    bool toInfoWindows = false;  // every "AccessInfoWin" of the thread, else the "arbolens" window
    bool post = false;           // posted, then the thread's queue pumped; else sent
    bool hasPoint = false;       // right click: the cursor is put there first (tree-view client coordinates)
    int32_t point[2] = {0, 0};
    bool hasSize = false;        // resize: the new size; else 20 x 10 pixels larger
    int32_t size[2] = {0, 0};
};

enum : int { kVersionTexts = 4 };

struct VmFixture {
    int32_t id = 0;
    bool hasVersion[kVersionTexts] = {false, false, false, false};
    SimText version[kVersionTexts];
    ResultOverrides results;
};

struct Fixture {
    uint32_t tag = 0;                      // fixtureTag of the text it was read from
    SimText version[kVersionTexts];
    ResultOverrides results;
    std::vector<VmFixture> vms;
    std::vector<WindowFixture> windows;       // window number n is windows[n - 1]
    std::vector<Component> components;
    std::vector<Generator> generators;
    std::vector<TableFixture> tables;
    std::vector<TextFixture> texts;
    std::vector<Delivery> deliveries;
    // Scripted events and what actions do (FIXTURES.md, "Events").
    EventModel events;
    // How many references the bridge's VisibleChildren record holds (256 or
    // 257, depending on the bridge build).
    int32_t visibleChildrenCapacity = 256;
    // GetTickCount from which components' appearsAfterMs count: the load,
    // or the creation of the application's windows (window property
    // "HalvaneSimCreated"), whichever the process last learnt.
    uint32_t clockStart = 0;
};

// The tag that the sample application puts on the windows it creates for a
// fixture: a hash of the fixture's bytes, never 0. Tests running at the same
// time each see only the windows of their own fixture.
uint32_t fixtureTag(const char* bytes, size_t length);

// Parses fixture text (UTF-8 JSON). 0 on success; otherwise 1, `fixture` is
// left empty and `error` holds one line saying why.
int parseFixture(const char* json, size_t length, Fixture* fixture, char* error, size_t errorSize);

// Reads and parses a fixture file; the same results.
int loadFixtureFile(const char* path, Fixture* fixture, char* error, size_t errorSize);

// Entry number of a bridge entry name, -1 when the name is none of the 96.
int bridgeEntryNumber(const char* name);
extern const char* const kSimEntryNames[96];

// --- Questions about a node, generated or not ---

// The component whose fields describe the node: the fixture component, the
// generator's template, or a blank default. Never null.
const Component* nodeComponent(const Fixture* fixture, const NodeId& node);
// The window property in which the sample application puts its clock start
// (GetTickCount when it created its windows; GetTickCount is one clock for
// every process), so that the simulator in another process sees components
// appear when the application's windows show them.
const char kSimCreatedProperty[] = "HalvaneSimCreated";

// Whether a component the application adds later is there by now.
bool nodePresent(const Fixture* fixture, const NodeId& node);
// Number of child entries the node really has.
int64_t nodeChildEntries(const Fixture* fixture, const NodeId& node);
// Child entry `index` (0-based); a null node when there is none.
NodeId nodeChild(const Fixture* fixture, const NodeId& node, int64_t index);
int32_t nodeChildrenCount(const Fixture* fixture, const NodeId& node);
int32_t nodeIndexInParent(const Fixture* fixture, const NodeId& node);
NodeId nodeParent(const Fixture* fixture, const NodeId& node);
NodeId nodeTopLevel(const Fixture* fixture, const NodeId& node);
// Name and roles of generated nodes are computed; the others come from the
// component. `text` receives a SimText.
void nodeName(const Fixture* fixture, const NodeId& node, SimText* text);
void nodeRole(const Fixture* fixture, const NodeId& node, SimText* text);
void nodeRoleEnUS(const Fixture* fixture, const NodeId& node, SimText* text);
void nodeVirtualName(const Fixture* fixture, const NodeId& node, SimText* text);

// The context of made-up cell (row, column) whose fields come from
// `component`: the same node for the same cell, its own name "Cell r,c".
NodeId madeUpCellNode(int32_t component, int32_t row, int32_t column);

// Writes `text` into an array of `capacity` units: cut to capacity-1 units and
// terminated, or, for a fill text, the whole array without a terminator.
void writeSimText(const SimText& text, wchar_t* out, size_t capacity);
