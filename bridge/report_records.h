// Records that the bridge fills for the information report. They are the
// bridge DLL's own layouts, so every size and offset is pinned below.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "bridge_types.h"

// The key-binding and visible-children capacities differ between bridge
// builds (10 or 11, 256 or 257); storage is sized for the larger one and
// readers take only entries below the count and below the bridge's capacity.
enum : int {
    // One more slot than kBridgeVisibleChildren, so a build that writes 257 references still stays
    // inside the record: 8 + 8 * 257 = 2064 bytes against 2056.
    kMaxVisibleChildren = 257,
    kBridgeVisibleChildren = 256,   // the layout of the record as the bridge sees it
    // The same allowance for bindings: 4 + 8 * 11 = 92 bytes of storage against 84 for ten.
    kMaxKeyBindings = 11,
    kBridgeKeyBindings = 10,
    kMaxRelations = 5,
    kMaxRelationTargets = 25,
    kMaxIcons = 8,
    // An ActionsToDo record takes at most 32 names, so a component with more actions than that
    // needs more than one doAccessibleActions call to run them all.
    kMaxActions = 256,
};

// Four texts of 256 units, 512 bytes each, so the text at position k starts at 512 * k. Changing
// one length would move every text after it.
struct VersionInfo {
    wchar_t vmVersion[256];          // Java virtual machine version
    wchar_t bridgeJavaClassVersion[256];
    wchar_t bridgeJavaDllVersion[256];
    wchar_t bridgeWinDllVersion[256];
};

// The references need 8-byte alignment, which is why the array starts at byte 8 although the count
// ends at byte 4.
struct VisibleChildren {
    // Signed: a loop on i < returnedCount does nothing for 0 or a negative value, but converting
    // the count to an unsigned type first would turn -1 into a huge bound.
    int32_t returnedCount;
    // 4 bytes of padding
    ObjectRef children[kMaxVisibleChildren];
};

// 512 bytes of key, the count, the padding and 25 * 8 bytes of targets make 720. That is a
// multiple of 8, so these entries follow each other in RelationSet without gaps.
struct RelationInfo {
    wchar_t key[256];
    int32_t targetCount;
    // 4 bytes of padding
    ObjectRef targets[kMaxRelationTargets];
};

// Relation i starts at 8 + 720 * i: the last one, i = 4, starts at 2888 and ends at 3608, the size
// of the record.
struct RelationSet {
    int32_t relationCount;
    // 4 bytes of padding
    RelationInfo relations[kMaxRelations];
};

struct KeyBindingInfo {
    wchar_t character;
    // 2 bytes of padding
    int32_t modifiers;
};

// Nothing here needs more than 4-byte alignment, so the array follows the count directly. Binding
// i starts at 4 + 8 * i, and the eleventh starts at 84, exactly where a ten-binding record ends.
struct KeyBindings {
    int32_t keyBindingsCount;
    KeyBindingInfo keyBindingInfo[kMaxKeyBindings];
};

// Height comes before width, the reverse of ContextInfo and TextRect. Both are int32_t, so
// swapping them would compile; only the offset checks below would catch it.
struct IconInfo {
    wchar_t description[256];
    int32_t height;
    int32_t width;
};

struct IconSet {
    int32_t iconsCount;
    IconInfo iconInfo[kMaxIcons];
};

// As long as kActionNameLength, so a name read here fits whole in one slot of ActionsToDo.
struct ActionInfo {
    wchar_t name[256];
};

// 4 + 256 * 512 = 131076 bytes, about 128 KB: a large object to put on a thread's stack.
struct ActionSet {
    int32_t actionsCount;
    ActionInfo actionInfo[kMaxActions];
};

struct TextInfo {
    int32_t charCount;
    int32_t caretIndex;
    int32_t indexAtPoint;
};

#pragma pack(push, 1)
// No padding at all: the word starts at byte 2 and the size is 2562.
struct TextItems {
    wchar_t letter;
    // Packing gives the record an alignment of 1, so inside another struct it could land on an odd
    // address, and this array with it.
    wchar_t word[256];
    wchar_t sentence[1024];
};
#pragma pack(pop)

struct TextSelectionInfo {
    int32_t selectionStartIndex;
    int32_t selectionEndIndex;
    // Holds 1024 units at most, while the two indexes can span a longer selection. Bound reads by
    // the array, not by end minus start.
    wchar_t selectedText[1024];
};

struct TextRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Six flags take 24 bytes and three 512-byte texts follow, which puts fontSize at 24 + 1536 =
// 1560.
struct TextAttributes {
    int32_t bold;
    int32_t italic;
    int32_t underline;
    int32_t strikethrough;
    int32_t superscript;
    int32_t subscript;
    wchar_t backgroundColor[256];
    wchar_t foregroundColor[256];
    wchar_t fontFamily[256];
    int32_t fontSize;
    // The number in the name is the byte offset. These 8 bytes hold the place: without them
    // firstLineIndent would move from 1572 to 1564, and everything after it would be read wrongly.
    uint8_t notRead1564[8];          // alignment and justification: not read
    float firstLineIndent;
    float leftIndent;
    float rightIndent;
    float lineSpacing;
    float spaceAbove;
    float spaceBelow;
    wchar_t fullAttributesString[1024];
};

struct TableInfo {
    // Every reference field is the caller's to give back (0 when none).
    ObjectRef caption;               // not shown
    ObjectRef summary;               // not shown
    // The two 4-byte counts together fill 8 bytes, so the next reference lands on 24 without
    // padding.
    int32_t rowCount;
    int32_t columnCount;
    ObjectRef accessibleContext;     // the table's own context: not shown
    ObjectRef table;                 // what the table entries take
};

struct TableCellInfo {
    ObjectRef accessibleContext;     // released after use
    int32_t index;
    uint8_t notRead12[8];            // row and column: not read
    int32_t rowExtent;
    int32_t columnExtent;
    // Reading this as a 4-byte BridgeBool would take in the three bytes after it, and a 0 here
    // could then pass for true.
    uint8_t isSelected;              // one byte; the three after it are padding
    // Spelled out so that the record visibly ends at 29 + 3 = 32, a multiple of the 8 bytes that
    // the reference at its start is aligned to.
    uint8_t padding29[3];
};

// Wire layout checks: a mismatch here means the bridge and the inspector
// disagree about where a field is.
static_assert(sizeof(wchar_t) == 2, "bridge texts are UTF-16 units");
// The offsets of 8, 520 and 24 below for reference fields depend on this width and its alignment.
static_assert(sizeof(ObjectRef) == 8, "object references are 64-bit");

static_assert(sizeof(VersionInfo) == 2048, "VersionInfo size");
static_assert(offsetof(VersionInfo, vmVersion) == 0, "VersionInfo layout");
static_assert(offsetof(VersionInfo, bridgeJavaClassVersion) == 512, "VersionInfo layout");
static_assert(offsetof(VersionInfo, bridgeJavaDllVersion) == 1024, "VersionInfo layout");
static_assert(offsetof(VersionInfo, bridgeWinDllVersion) == 1536, "VersionInfo layout");

static_assert(offsetof(VisibleChildren, returnedCount) == 0, "VisibleChildren layout");
static_assert(offsetof(VisibleChildren, children) == 8, "VisibleChildren layout");
// Written with the storage capacity, so it follows a change of kMaxVisibleChildren; the next check
// pins the bridge's own capacity separately.
static_assert(sizeof(VisibleChildren) == 8 + 8 * kMaxVisibleChildren, "VisibleChildren size");
static_assert(8 + 8 * kBridgeVisibleChildren == 2056, "VisibleChildren bridge size");

static_assert(sizeof(RelationInfo) == 720, "relation entry size");
static_assert(offsetof(RelationInfo, key) == 0, "relation entry layout");
static_assert(offsetof(RelationInfo, targetCount) == 512, "relation entry layout");
static_assert(offsetof(RelationInfo, targets) == 520, "relation entry layout");
static_assert(sizeof(RelationSet) == 3608, "RelationSet size");
static_assert(offsetof(RelationSet, relationCount) == 0, "RelationSet layout");
static_assert(offsetof(RelationSet, relations) == 8, "RelationSet layout");

static_assert(sizeof(KeyBindingInfo) == 8, "binding entry size");
static_assert(offsetof(KeyBindingInfo, character) == 0, "binding entry layout");
static_assert(offsetof(KeyBindingInfo, modifiers) == 4, "binding entry layout");
static_assert(offsetof(KeyBindings, keyBindingsCount) == 0, "KeyBindings layout");
static_assert(offsetof(KeyBindings, keyBindingInfo) == 4, "KeyBindings layout");
static_assert(sizeof(KeyBindings) == 4 + 8 * kMaxKeyBindings, "KeyBindings size");
// Tests only the constant, not a type: it fails when kBridgeKeyBindings is changed from 10.
static_assert(4 + 8 * kBridgeKeyBindings == 84, "KeyBindings bridge size");

static_assert(sizeof(IconInfo) == 520, "icon entry size");
static_assert(offsetof(IconInfo, description) == 0, "icon entry layout");
static_assert(offsetof(IconInfo, height) == 512, "icon entry layout");
static_assert(offsetof(IconInfo, width) == 516, "icon entry layout");
// 4 + 8 * 520 = 4164, so a change to kMaxIcons or to the entry fails here.
static_assert(sizeof(IconSet) == 4164, "IconSet size");
static_assert(offsetof(IconSet, iconsCount) == 0, "IconSet layout");
static_assert(offsetof(IconSet, iconInfo) == 4, "IconSet layout");

static_assert(sizeof(ActionInfo) == 512, "action entry size");
static_assert(sizeof(ActionSet) == 131076, "ActionSet size");
static_assert(offsetof(ActionSet, actionsCount) == 0, "ActionSet layout");
static_assert(offsetof(ActionSet, actionInfo) == 4, "ActionSet layout");

static_assert(sizeof(TextInfo) == 12, "TextInfo size");
static_assert(offsetof(TextInfo, charCount) == 0, "TextInfo layout");
static_assert(offsetof(TextInfo, caretIndex) == 4, "TextInfo layout");
static_assert(offsetof(TextInfo, indexAtPoint) == 8, "TextInfo layout");

static_assert(sizeof(TextItems) == 2562, "TextItems size");
static_assert(offsetof(TextItems, letter) == 0, "TextItems layout");
static_assert(offsetof(TextItems, word) == 2, "TextItems layout");
static_assert(offsetof(TextItems, sentence) == 514, "TextItems layout");

static_assert(sizeof(TextSelectionInfo) == 2056, "TextSelectionInfo size");
static_assert(offsetof(TextSelectionInfo, selectionStartIndex) == 0, "TextSelectionInfo layout");
static_assert(offsetof(TextSelectionInfo, selectionEndIndex) == 4, "TextSelectionInfo layout");
static_assert(offsetof(TextSelectionInfo, selectedText) == 8, "TextSelectionInfo layout");

static_assert(sizeof(TextRect) == 16, "TextRect size");
static_assert(offsetof(TextRect, x) == 0, "TextRect layout");
static_assert(offsetof(TextRect, y) == 4, "TextRect layout");
static_assert(offsetof(TextRect, width) == 8, "TextRect layout");
static_assert(offsetof(TextRect, height) == 12, "TextRect layout");

static_assert(sizeof(TextAttributes) == 3644, "TextAttributes size");
static_assert(offsetof(TextAttributes, bold) == 0, "TextAttributes layout");
static_assert(offsetof(TextAttributes, italic) == 4, "TextAttributes layout");
static_assert(offsetof(TextAttributes, underline) == 8, "TextAttributes layout");
static_assert(offsetof(TextAttributes, strikethrough) == 12, "TextAttributes layout");
static_assert(offsetof(TextAttributes, superscript) == 16, "TextAttributes layout");
static_assert(offsetof(TextAttributes, subscript) == 20, "TextAttributes layout");
static_assert(offsetof(TextAttributes, backgroundColor) == 24, "TextAttributes layout");
static_assert(offsetof(TextAttributes, foregroundColor) == 536, "TextAttributes layout");
static_assert(offsetof(TextAttributes, fontFamily) == 1048, "TextAttributes layout");
static_assert(offsetof(TextAttributes, fontSize) == 1560, "TextAttributes layout");
static_assert(offsetof(TextAttributes, notRead1564) == 1564, "TextAttributes layout");
static_assert(offsetof(TextAttributes, firstLineIndent) == 1572, "TextAttributes layout");
static_assert(offsetof(TextAttributes, leftIndent) == 1576, "TextAttributes layout");
static_assert(offsetof(TextAttributes, rightIndent) == 1580, "TextAttributes layout");
static_assert(offsetof(TextAttributes, lineSpacing) == 1584, "TextAttributes layout");
static_assert(offsetof(TextAttributes, spaceAbove) == 1588, "TextAttributes layout");
static_assert(offsetof(TextAttributes, spaceBelow) == 1592, "TextAttributes layout");
static_assert(offsetof(TextAttributes, fullAttributesString) == 1596, "TextAttributes layout");

static_assert(sizeof(TableInfo) == 40, "TableInfo size");
static_assert(offsetof(TableInfo, caption) == 0, "TableInfo layout");
static_assert(offsetof(TableInfo, summary) == 8, "TableInfo layout");
static_assert(offsetof(TableInfo, rowCount) == 16, "TableInfo layout");
static_assert(offsetof(TableInfo, columnCount) == 20, "TableInfo layout");
static_assert(offsetof(TableInfo, accessibleContext) == 24, "TableInfo layout");
static_assert(offsetof(TableInfo, table) == 32, "TableInfo layout");

static_assert(sizeof(TableCellInfo) == 32, "TableCellInfo size");
static_assert(offsetof(TableCellInfo, accessibleContext) == 0, "TableCellInfo layout");
static_assert(offsetof(TableCellInfo, index) == 8, "TableCellInfo layout");
static_assert(offsetof(TableCellInfo, notRead12) == 12, "TableCellInfo layout");
static_assert(offsetof(TableCellInfo, rowExtent) == 20, "TableCellInfo layout");
static_assert(offsetof(TableCellInfo, columnExtent) == 24, "TableCellInfo layout");
// With the size fixed at 32 above, this also leaves exactly bytes 29 to 31 for the padding.
static_assert(offsetof(TableCellInfo, isSelected) == 28, "TableCellInfo layout");
