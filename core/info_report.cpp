#include "info_report.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ansi_text.h"
#include "bridge_binding.h"
#include "report_records.h"

const char kTruncationNotice[] = "\nNot enough buffer space; remaining information truncated.\n";
static_assert(sizeof kTruncationNotice == kTruncationNoticeSize, "notice size");

namespace {

// ---------------------------------------------------------------------------
// Piece formatting. The C runtime's own "%ls" goes through the C locale and
// drops everything after the first character outside Latin-1, so wide
// arguments are converted here with wideToAnsi and printed as "%s"; every
// other conversion is handed to snprintf one at a time.

struct PieceOutput {
    char* text;
    size_t size;     // bytes, terminator included; at least 1
    size_t length;   // bytes written so far, never above size - 1
};

void putBytes(PieceOutput* out, const char* bytes, size_t count) {
    size_t room = out->size - 1 - out->length;
    if (count > room)
        count = room;
    memcpy(out->text + out->length, bytes, count);
    out->length += count;
    out->text[out->length] = '\0';
}

// Formats one conversion whose format (without the length modifier) is in
// `directive`; the value travels as the variadic tail.
void putConversion(PieceOutput* out, const char* directive, ...) {
    va_list args;
    va_start(args, directive);
    size_t room = out->size - out->length;
    int written = vsnprintf(out->text + out->length, room, directive, args);
    va_end(args);
    if (written < 0) {
        out->text[out->length] = '\0';
        return;
    }
    size_t added = static_cast<size_t>(written);
    if (added > room - 1)
        added = room - 1;
    out->length += added;
    out->text[out->length] = '\0';
}

void putDecimal(PieceOutput* out, long long value) {
    char digits[24];
    size_t n = sizeof digits;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        digits[--n] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--n] = '-';
    putBytes(out, digits + n, sizeof digits - n);
}

enum LengthModifier { kLengthNone, kLengthChar, kLengthShort, kLengthLong, kLengthLongLong, kLengthSize, kLengthLongDouble };

// Reads the length modifier at *cursor and moves past it.
LengthModifier readLength(const char** cursor) {
    const char* p = *cursor;
    LengthModifier length = kLengthNone;
    if (p[0] == 'h' && p[1] == 'h') {
        length = kLengthChar;
        p += 2;
    } else if (p[0] == 'h') {
        length = kLengthShort;
        p += 1;
    } else if (p[0] == 'l' && p[1] == 'l') {
        length = kLengthLongLong;
        p += 2;
    } else if (p[0] == 'l') {
        length = kLengthLong;
        p += 1;
    } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        length = kLengthLongLong;
        p += 3;
    } else if (p[0] == 'j') {
        length = kLengthLongLong;
        p += 1;
    } else if (p[0] == 'z' || p[0] == 't' || p[0] == 'I') {
        length = kLengthSize;
        p += 1;
    } else if (p[0] == 'L') {
        length = kLengthLongDouble;
        p += 1;
    }
    *cursor = p;
    return length;
}

// Appends the decimal digits of a width or precision taken from a '*'.
size_t putNumber(char* directive, size_t at, size_t size, int value) {
    int n = snprintf(directive + at, size - at, "%d", value);
    if (n < 0 || static_cast<size_t>(n) >= size - at)
        return at;
    return at + static_cast<size_t>(n);
}

// Prints `units` UTF-16 units of `text` (up to a zero unit) through the
// code page. `directive` is the conversion with its flags, width and precision
// and without its letters; `plain` when it has none of them, so the text
// can be converted straight into the output.
// With flags, width or precision: converted first, then printed as "%s".
// Kept apart so that its staging-size frame is only set up when needed.
HALVANE_NOINLINE void putWideFormatted(PieceOutput* out, const wchar_t* text, size_t units, const char* directive) {
    // Nothing longer than the staging area can show anyway.
    char converted[kPieceStagingSize];
    wideToAnsi(text, units, converted, sizeof converted);
    char full[64];
    snprintf(full, sizeof full, "%ss", directive);
    putConversion(out, full, converted);
}

void putWide(PieceOutput* out, const wchar_t* text, size_t units, const char* directive, bool plain) {
    if (plain)
        out->length += wideToAnsi(text, units, out->text + out->length, out->size - out->length);
    else
        putWideFormatted(out, text, units, directive);
}

// Formats `format` with `args` into out->text, bounded by out->size.
// Returns the length of the result.
size_t formatPiece(PieceOutput* out, const char* format, va_list args) {
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            const char* literal = p;
            while (*p != '\0' && *p != '%')
                ++p;
            putBytes(out, literal, static_cast<size_t>(p - literal));
            continue;
        }
        const char* percentAt = p++;
        // The conversion is rebuilt in `directive` with '*' values written out and
        // without the length modifier, which each case below sets itself.
        char directive[48];
        size_t at = 0;
        directive[at++] = '%';
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
            if (at < 8)
                directive[at++] = *p;
            ++p;
        }
        if (*p == '*') {
            at = putNumber(directive, at, sizeof directive, va_arg(args, int));
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                if (at < 20)
                    directive[at++] = *p;
                ++p;
            }
        }
        if (*p == '.') {
            directive[at++] = '.';
            ++p;
            if (*p == '*') {
                at = putNumber(directive, at, sizeof directive, va_arg(args, int));
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') {
                    if (at < 36)
                        directive[at++] = *p;
                    ++p;
                }
            }
        }
        LengthModifier length = readLength(&p);
        char conversion = *p;
        if (conversion == '\0') {
            putBytes(out, percentAt, static_cast<size_t>(p - percentAt));
            break;
        }
        ++p;
        directive[at] = '\0';

        // Without flags, width or precision the common conversions are
        // written directly: a report formats tens of thousands of pieces.
        bool plain = at == 1;
        // Room for the conversion letters appended below.
        char full[64];
        switch (conversion) {
        case 'd':
        case 'i': {
            long long value;
            if (length == kLengthLongLong || length == kLengthSize)
                value = va_arg(args, long long);
            else if (length == kLengthLong)
                value = va_arg(args, long);
            else if (length == kLengthShort)
                value = static_cast<short>(va_arg(args, int));
            else if (length == kLengthChar)
                value = static_cast<signed char>(va_arg(args, int));
            else
                value = va_arg(args, int);
            if (plain) {
                putDecimal(out, value);
                break;
            }
            snprintf(full, sizeof full, "%slld", directive);
            putConversion(out, full, value);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long value;
            if (length == kLengthLongLong || length == kLengthSize)
                value = va_arg(args, unsigned long long);
            else if (length == kLengthLong)
                value = va_arg(args, unsigned long);
            else if (length == kLengthShort)
                value = static_cast<unsigned short>(va_arg(args, unsigned int));
            else if (length == kLengthChar)
                value = static_cast<unsigned char>(va_arg(args, unsigned int));
            else
                value = va_arg(args, unsigned int);
            snprintf(full, sizeof full, "%sll%c", directive, conversion);
            putConversion(out, full, value);
            break;
        }
        case 'c':
            if (length == kLengthLong) {
                wchar_t unit = static_cast<wchar_t>(va_arg(args, int));
                putWide(out, &unit, 1, directive, plain);
            } else {
                // The low byte of the integer, as the C runtime prints it;
                // a zero byte ends the piece there.
                char byte = static_cast<char>(va_arg(args, int));
                snprintf(full, sizeof full, "%sc", directive);
                putConversion(out, full, byte);
                if (byte == '\0') {
                    out->length = strlen(out->text);
                    return out->length;
                }
            }
            break;
        case 's':
            if (length == kLengthLong) {
                const wchar_t* text = va_arg(args, const wchar_t*);
                // The caller guarantees a terminator; the bound only keeps
                // the count within what the conversion takes.
                putWide(out, text != nullptr ? text : L"(null)", 0x3FFFFFFF, directive, plain);
            } else {
                const char* text = va_arg(args, const char*);
                if (plain) {
                    const char* shown = text != nullptr ? text : "(null)";
                    putBytes(out, shown, strlen(shown));
                    break;
                }
                snprintf(full, sizeof full, "%ss", directive);
                putConversion(out, full, text != nullptr ? text : "(null)");
            }
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double value = length == kLengthLongDouble ? static_cast<double>(va_arg(args, long double))
                                                       : va_arg(args, double);
            snprintf(full, sizeof full, "%s%c", directive, conversion);
            putConversion(out, full, value);
            break;
        }
        case 'p': {
            void* value = va_arg(args, void*);
            snprintf(full, sizeof full, "%sp", directive);
            putConversion(out, full, value);
            break;
        }
        case 'n':
            // Writing through an argument is never wanted in a report.
            (void)va_arg(args, void*);
            break;
        case '%':
            putBytes(out, "%", 1);
            break;
        default:
            // Not a conversion: shown as written, no argument taken.
            putBytes(out, percentAt, static_cast<size_t>(p - percentAt));
            break;
        }
    }
    return out->length;
}

// appendPiece with its arguments as a va_list; *added receives the number of
// bytes that the text grew by.
int appendPieceV(char* buffer, unsigned int capacity, size_t* added, const char* format, va_list args) {
    *added = 0;
    if (buffer == nullptr || format == nullptr || capacity == 0)
        return 0;
    size_t used = strnlen(buffer, capacity);
    if (used >= capacity)
        return 0;  // no terminator within the capacity: no place that is safe to write
    size_t room = capacity - used - 1;

    // The piece is formatted only when it may go in; formatting has no other
    // effect, so skipping it changes nothing but the time a full buffer costs.
    if (room > kTruncationNoticeSize) {
        // Formatted in place: a piece is cut to the staging size and then
        // to the free room, which is one bound, the smaller of the two.
        size_t limit = room < kPieceStagingSize - 1 ? room : kPieceStagingSize - 1;
        PieceOutput out = {buffer + used, limit + 1, 0};
        buffer[used] = '\0';
        *added = formatPiece(&out, format, args);
        return 1;
    }
    size_t length = room;
    if (length > kTruncationNoticeLength)
        length = kTruncationNoticeLength;
    memcpy(buffer + used, kTruncationNotice, length);
    buffer[used + length] = '\0';
    *added = length;
    return 0;
}

}  // namespace

int appendPiece(char* buffer, unsigned int capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t added = 0;
    int result = appendPieceV(buffer, capacity, &added, format, args);
    va_end(args);
    return result;
}

namespace {

// ---------------------------------------------------------------------------
// The report.

enum : int {
    kNameUnits = 1024,    // the virtual name buffer
    kValueUnits = 1024,   // the value buffer, shared with the text ranges
};

// Every record of one report. About 200 KB: held on the heap for the call,
// so a report never weighs on the 640 KB stack of the GUI thread.
struct ReportStorage {
    ContextInfo own;
    ContextInfo topLevel;
    ContextInfo parent;
    ContextInfo descendant;
    ContextInfo selectedChild;
    ContextInfo target;
    ContextInfo tableCell;
    ContextInfo headerCell;
    VersionInfo version;
    VisibleChildren visibleChildren;
    RelationSet relations;
    KeyBindings keyBindings;
    IconSet icons;
    ActionSet actions;
    TextInfo textInfo;
    TextSelectionInfo textSelection;
    TextItems textItems;
    TextRect textRect;
    TextAttributes attributes;
    TableCellInfo cell;
    TableInfo table;
    TableInfo columnHeader;
    wchar_t virtualName[kNameUnits];
    wchar_t value[kValueUnits];
    int32_t lineStart;
    int32_t lineEnd;
    int16_t runLength;
    // A terminated copy of the one bridge text that the current piece
    // prints: the bridge terminates its texts by contract only, and an
    // array that it filled to the end must not be read past that end.
    wchar_t boundedCopy[1024 + 1];
};

struct Report {
    VmId vm;
    ObjectRef object;
    int32_t x;
    int32_t y;
    char* buffer;
    unsigned int capacity;
    // Length of the text so far. Pieces go to the tail (buffer + used with
    // the capacity left there), which gives the same free room as the whole
    // buffer without measuring the text again for every piece.
    size_t used;
    ReportStorage* s;
};

// A terminated copy of the text in `array` (`units` UTF-16 units at most,
// `units` <= 1024), read unit by unit so that packed records serve too.
const wchar_t* bounded(Report* report, const void* array, size_t units) {
    const unsigned char* bytes = static_cast<const unsigned char*>(array);
    wchar_t* copy = report->s->boundedCopy;
    size_t n = 0;
    while (n < units) {
        wchar_t unit;
        memcpy(&unit, bytes + 2 * n, sizeof unit);
        if (unit == 0)
            break;
        copy[n++] = unit;
    }
    copy[n] = 0;
    return copy;
}

template <size_t N>
const wchar_t* bounded(Report* report, const wchar_t (&array)[N]) {
    static_assert(N <= 1024, "bounded copies hold 1024 units");
    return bounded(report, array, N);
}

// A count from the bridge, kept within its record's capacity: entries past
// the capacity do not exist, whatever the count says. The two capacities
// that differ between bridge builds are taken at the smaller figure, the
// one that every bridge fills; the storage holds the larger.
int32_t withinCapacity(int32_t count, int32_t capacity) {
    if (count < 0)
        return 0;
    return count < capacity ? count : capacity;
}

// Sum as the bridge's 32-bit arithmetic would wrap it, without overflow.
int32_t wrappingSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// True once the text holds capacity - 1 bytes: no later piece can add
// anything, so nothing more is asked of the bridge but the releases of what
// the report already holds. A bridge that claims millions of entries costs
// no more calls than the text can show.
bool full(const Report* r) {
    return r->used + 1 >= r->capacity;
}

int append(Report* r, const char* format, ...) HALVANE_PRINTF_FORMAT(2, 3);

// One piece of the report, through the appender's rules.
int append(Report* r, const char* format, ...) {
    va_list args;
    va_start(args, format);
    size_t added = 0;
    int result = appendPieceV(r->buffer + r->used, r->capacity - static_cast<unsigned int>(r->used), &added,
                              format, args);
    va_end(args);
    r->used += added;
    return result;
}

// The virtual-name line `format` for `ref`; `format` takes the index first
// when `withIndex` is set.
void appendVirtualName(Report* r, ObjectRef ref, const char* format, bool withIndex, int index) {
    if (full(r))
        return;
    if (getVirtualAccessibleName(r->vm, ref, r->s->virtualName, kNameUnits)) {
        const wchar_t* name = bounded(r, r->s->virtualName);
        if (withIndex)
            append(r, format, index, name);
        else
            append(r, format, name);
    } else {
        append(r, "\r\n\r\nERROR: getVirtualAccessibleName");
    }
}

void appendVersion(Report* r) {
    VersionInfo* v = &r->s->version;
    if (!getVersionInfo(r->vm, v)) {
        append(r, "\r\nERROR: cannot get version information");
        return;
    }
    append(r, "Version Information:");
    append(r, "\r\n    Java virtual machine version: %ls", bounded(r, v->vmVersion));
    append(r, "\r\n    Tessel Java class version: %ls", bounded(r, v->bridgeJavaClassVersion));
    append(r, "\r\n    Tessel Java DLL version: %ls", bounded(r, v->bridgeJavaDllVersion));
    append(r, "\r\n    Tessel Windows DLL version: %ls", bounded(r, v->bridgeWinDllVersion));
}

void appendContext(Report* r) {
    ContextInfo* c = &r->s->own;
    append(r, "\r\n\r\nAccessibleContext information");
    if (r->x < 0 || r->y < 0)
        append(r, ":");
    else
        append(r, " at mouse point [%d, %d]:", r->x, r->y);
    append(r, "\r\n    Name:  %ls", bounded(r, c->name));
    appendVirtualName(r, r->object, "\r\n    Virtual Name:  %ls", false, 0);
    append(r, "\r\n    Description:  %ls", bounded(r, c->description));
    append(r, "\r\n    Role:  %ls", bounded(r, c->role));
    append(r, "\r\n    Role in en_US locale:  %ls", bounded(r, c->role_en_US));
    append(r, "\r\n    States:  %ls", bounded(r, c->states));
    append(r, "\r\n    States in en_US locale:  %ls", bounded(r, c->states_en_US));
    append(r, "\r\n    Index in parent:  %d", c->indexInParent);
    append(r, "\r\n    Children count:  %d", c->childrenCount);
    append(r, "\r\n    Bounding rectangle:  [%d, %d, %d, %d]", c->x, c->y, wrappingSum(c->x, c->width),
           wrappingSum(c->y, c->height));
}

void appendTopLevel(Report* r) {
    if (full(r))
        return;
    ObjectRef top = getTopLevelObject(r->vm, r->object);
    if (top == 0) {
        append(r, "\r\nERROR: getTopLevelObject failed");
        return;
    }
    if (getAccessibleContextInfo(r->vm, top, &r->s->topLevel)) {
        appendVirtualName(r, top, "\r\n    Top-level window name:  %ls", false, 0);
        append(r, "\r\n    Top-level window role:  %ls", bounded(r, r->s->topLevel.role));
    } else {
        append(r, "\r\nERROR: GetAccessibleContextInfo failed for top-level window ");
    }
    releaseJavaObject(r->vm, top);
}

void appendParent(Report* r) {
    if (full(r))
        return;
    ObjectRef parent = getAccessibleParentFromContext(r->vm, r->object);
    if (parent == 0) {
        append(r, "\r\n    No parent");
        return;
    }
    if (getAccessibleContextInfo(r->vm, parent, &r->s->parent)) {
        append(r, "\r\n    Parent name:  %ls", bounded(r, r->s->parent.name));
        appendVirtualName(r, parent, "\r\n    Parent virtual name:  %ls", false, 0);
        append(r, "\r\n    Parent role:  %ls", bounded(r, r->s->parent.role));
    } else {
        append(r, "\r\nERROR: GetAccessibleContextInfo failed for parent");
    }
    releaseJavaObject(r->vm, parent);
}

// Gives back reference `ref` unless it is null: a null one was never
// handed out.
void release(Report* r, ObjectRef ref) {
    if (ref != 0)
        releaseJavaObject(r->vm, ref);
}

void appendVisibleDescendants(Report* r) {
    if (full(r))
        return;
    int32_t count = getVisibleChildrenCount(r->vm, r->object);
    if (count == -1)
        append(r, "\r\nERROR: GetVisibleChildrenCount failed");
    else
        append(r, "\r\n    Visible descendents count:  %d", count);
    if (count <= 0 || full(r))
        return;
    VisibleChildren* children = &r->s->visibleChildren;
    // Cleared, so that an entry the bridge did not write reads as null.
    memset(children, 0, sizeof *children);
    if (!getVisibleChildren(r->vm, r->object, 0, children)) {
        append(r, "\r\nERROR: GetVisibleChildren failed");
        return;
    }
    int32_t returned = withinCapacity(children->returnedCount, kBridgeVisibleChildren);
    for (int32_t i = 0; i < returned; ++i) {
        ObjectRef child = children->children[i];
        if (child == 0) {
            append(r, "\r\n    Descendent %d:  null reference", i);
            continue;
        }
        if (!full(r) && getAccessibleContextInfo(r->vm, child, &r->s->descendant)) {
            appendVirtualName(r, child, "\r\n    Descendent %d name:  %ls", true, i);
            append(r, "\r\n    Descendent %d role:  %ls", i, bounded(r, r->s->descendant.role));
        }
        releaseJavaObject(r->vm, child);
    }
    // A bridge whose record holds 257 entries may fill the last one, which
    // is not shown but is still the report's to give back.
    int32_t filled = withinCapacity(children->returnedCount, kMaxVisibleChildren);
    for (int32_t i = returned; i < filled; ++i)
        release(r, children->children[i]);
}

void appendSelection(Report* r) {
    if (full(r))
        return;
    append(r, "\r\n\r\nAccessible Selection information:");
    int32_t count = getAccessibleSelectionCountFromContext(r->vm, r->object);
    if (count == -1)
        return;
    append(r, "\r\n    Selection count:  %d", count);
    for (int32_t i = 0; i < count && !full(r); ++i) {
        ObjectRef child = getAccessibleSelectionFromContext(r->vm, r->object, i);
        if (child == 0) {
            append(r, "\r\nERROR: GetAccessibleSelectionFromContext failed forselection %d", i);
            continue;
        }
        ContextInfo* info = &r->s->selectedChild;
        if (!full(r) && getAccessibleContextInfo(r->vm, child, info)) {
            appendVirtualName(r, child, "\r\n    Selection %d name: %ls", true, i);
            append(r, "\r\n    Selection %d role: %ls", i, bounded(r, info->role));
            append(r, "\r\n    Index in parent of selection %d: %d", i, info->indexInParent);
        } else {
            append(r, "\r\nERROR: GetAccessibleContextInfo failed for selection %d", i);
        }
        releaseJavaObject(r->vm, child);
    }
}

void appendKeyBindings(Report* r) {
    KeyBindings* keys = &r->s->keyBindings;
    if (full(r))
        return;
    if (getAccessibleKeyBindings(r->vm, r->object, keys) != 1 || keys->keyBindingsCount <= 0)
        return;
    append(r, "\r\n\r\nAccessibleKeyBinding info:");
    append(r, "\r\n    Number of key bindings:  %d", keys->keyBindingsCount);
    int32_t count = withinCapacity(keys->keyBindingsCount, kBridgeKeyBindings);
    for (int32_t j = 0; j < count; ++j) {
        // The character is a UTF-16 unit, converted like every bridge text.
        append(r, "\r\n    Key binding %d character: %lc", j, static_cast<wint_t>(keys->keyBindingInfo[j].character));
        append(r, "\r\n    Key binding %d modifiers: %d", j, keys->keyBindingInfo[j].modifiers);
    }
}

void appendIcons(Report* r) {
    IconSet* icons = &r->s->icons;
    if (full(r))
        return;
    if (getAccessibleIcons(r->vm, r->object, icons) != 1 || icons->iconsCount <= 0)
        return;
    append(r, "\r\n\r\nAccessibleIcons info:");
    append(r, "\r\n    Number of icons:  %d", icons->iconsCount);
    int32_t count = withinCapacity(icons->iconsCount, kMaxIcons);
    for (int32_t j = 0; j < count; ++j) {
        append(r, "\r\n    Icon %d description: %ls", j, bounded(r, icons->iconInfo[j].description));
        append(r, "\r\n    Icon %d height: %d", j, icons->iconInfo[j].height);
        append(r, "\r\n    Icon %d width: %d", j, icons->iconInfo[j].width);
    }
}

void appendActions(Report* r) {
    ActionSet* actions = &r->s->actions;
    if (full(r))
        return;
    if (getAccessibleActions(r->vm, r->object, actions) != 1 || actions->actionsCount <= 0)
        return;
    append(r, "\r\n\r\nAccessibleActions info:");
    append(r, "\r\n    Number of actions:  %d", actions->actionsCount);
    int32_t count = withinCapacity(actions->actionsCount, kMaxActions);
    for (int32_t j = 0; j < count; ++j)
        append(r, "\r\n    Action %d name: %ls", j, bounded(r, actions->actionInfo[j].name));
}

void appendRelations(Report* r) {
    RelationSet* relations = &r->s->relations;
    if (full(r))
        return;
    if (!getAccessibleRelationSet(r->vm, r->object, relations)) {
        append(r, "\r\nGetAccessibleRelationSet failed.");
        return;
    }
    if (relations->relationCount > 0) {
        append(r, "\r\n\r\nAccessibleRelationSet information:");
        append(r, "\r\n    Number of relations:  %d", relations->relationCount);
    }
    int32_t count = withinCapacity(relations->relationCount, kMaxRelations);
    for (int32_t k = 0; k < count; ++k) {
        RelationInfo* relation = &relations->relations[k];
        append(r, "\r\n    Relation %d key:  %ls", k, bounded(r, relation->key));
        append(r, "\r\n    Relation %d target count:  %d", k, relation->targetCount);
        int32_t targets = withinCapacity(relation->targetCount, kMaxRelationTargets);
        for (int32_t j = 0; j < targets; ++j) {
            ObjectRef target = relation->targets[j];
            if (target == 0) {
                append(r, "\r\n        Target %d:  null reference", j);
                continue;
            }
            if (!full(r) && getAccessibleContextInfo(r->vm, target, &r->s->target)) {
                appendVirtualName(r, target, "\r\n        Target %d name:  %ls", true, j);
                append(r, "\r\n        Target %d role:  %ls", j, bounded(r, r->s->target.role));
            } else {
                append(r, "\r\nERROR: GetAccessibleContextInfo failed.");
            }
            releaseJavaObject(r->vm, target);
        }
    }
}

typedef BridgeBool (*ValueEntry)(VmId, ObjectRef, wchar_t*, int16_t);

struct ValueLine {
    ValueEntry entry;
    const char* format;
};

void appendValue(Report* r) {
    static const ValueLine kLines[] = {
        {getCurrentAccessibleValueFromContext, "\r\n    Current Value:  %ls"},
        {getMaximumAccessibleValueFromContext, "\r\n    Maximum Value:  %ls"},
        {getMinimumAccessibleValueFromContext, "\r\n    Minimum Value:  %ls"},
    };
    if (full(r))
        return;
    append(r, "\r\n\r\nAccessible Value information:");
    for (const ValueLine& line : kLines) {
        if (!full(r) && line.entry(r->vm, r->object, r->s->value, kValueUnits) == 1)
            append(r, line.format, bounded(r, r->s->value));
    }
}

// What tells a table cell's lines from a column header cell's: the same
// record, under another heading and with other wording.
struct CellTexts {
    const char* heading;        // given the row and the column
    const char* selected;       // given the selected flag
    const char* contextFailed;  // given the row and the column; may print neither
};

const CellTexts kTableCellTexts = {"\r\n\r\n    AccessibleTable cell[%d,%d] info:", "\r\n    Is selected?: %ld",
                                   "\r\nERROR: GetAccessibleContextInfo failed for table cell [%d,%d]."};
const CellTexts kHeaderCellTexts = {"\r\n\r\nColumn header [%d,%d] cell info.", "\r\n    Is selected: %ld",
                                    "\r\nERROR: GetAccessibleContextInfo failed."};

// `info` receives the cell's context record; table and header cells keep
// theirs apart.
void appendCell(Report* r, ObjectRef table, int32_t row, int32_t column, const CellTexts* texts,
                ContextInfo* info) {
    TableCellInfo* cell = &r->s->cell;
    if (!getAccessibleTableCellInfo(r->vm, table, row, column, cell)) {
        append(r, "\r\nERROR: GetAccessibleTableCellInfo failed.");
        return;
    }
    append(r, texts->heading, row, column);
    append(r, "\r\n    Index: %ld", static_cast<long>(cell->index));
    append(r, "\r\n    Row extent: %ld", static_cast<long>(cell->rowExtent));
    append(r, "\r\n    Column extent: %ld", static_cast<long>(cell->columnExtent));
    append(r, texts->selected, static_cast<long>(cell->isSelected));
    ObjectRef context = cell->accessibleContext;
    if (context == 0) {
        // Nothing to ask about and nothing to give back: the line of a
        // context that could not be read.
        append(r, texts->contextFailed, row, column);
        return;
    }
    if (!full(r) && getAccessibleContextInfo(r->vm, context, info)) {
        appendVirtualName(r, context, "\r\n    Name:  %ls", false, 0);
        append(r, "\r\n    Role:  %ls", bounded(r, info->role));
    } else {
        append(r, texts->contextFailed, row, column);
    }
    releaseJavaObject(r->vm, context);
}

void appendTableCells(Report* r, ObjectRef table) {
    int32_t rows = r->s->table.rowCount;
    int32_t columns = r->s->table.columnCount;
    for (int32_t row = 0; row < rows && !full(r); ++row) {
        for (int32_t column = 0; column < columns && !full(r); ++column)
            appendCell(r, table, row, column, &kTableCellTexts, &r->s->tableCell);
    }
}

// True when the bridge filled the column-header record (its references are
// then the report's to give back).
bool appendColumnHeader(Report* r) {
    TableInfo* header = &r->s->columnHeader;
    memset(header, 0, sizeof *header);
    if (full(r))
        return false;
    if (!getAccessibleTableColumnHeader(r->vm, r->object, header)) {
        append(r, "\r\nERROR: getAccessibleTableColumnHeader failed.");
        return false;
    }
    append(r, "\r\n\r\nAccessibleTable column header info:");
    append(r, "\r\n    Column header row count:  %d", header->rowCount);
    append(r, "\r\n    Column header column count:  %d", header->columnCount);
    return true;
}

void appendRowSelections(Report* r, ObjectRef table) {
    if (full(r))
        return;
    int32_t count = getAccessibleTableRowSelectionCount(r->vm, table);
    append(r, "\r\n\r\nRow selection count:  %d", count);
    if (count < 0 || full(r))
        return;  // a negative count sizes no array: nothing to ask for
    // Each entry takes at least two bytes of text (" 0"), and once less than
    // the notice is free at most two more pieces add anything: entries past
    // that bound could never be shown, so they are neither stored nor asked
    // for, whatever count the bridge claims.
    size_t room = r->capacity - r->used - 1;
    size_t shown = room / 2 + 2;
    int32_t asked = static_cast<size_t>(count) < shown ? count : static_cast<int32_t>(shown);
    // Owned by the report until the end of the table section. One entry at
    // least, so that a count of 0 still hands the bridge a real address.
    int32_t* rows = static_cast<int32_t*>(calloc(asked > 0 ? static_cast<size_t>(asked) : 1, sizeof(int32_t)));
    if (rows == nullptr || !getAccessibleTableRowSelections(r->vm, table, asked, rows)) {
        append(r, "\r\nERROR: getAccessibleTableRowSelections failed.");
        free(rows);
        return;
    }
    append(r, "  \r\n  Row selections: ");
    for (int32_t i = 0; i < asked && !full(r); ++i)
        append(r, " %d", rows[i]);
    free(rows);
}

void appendColumnHeaderCells(Report* r) {
    ObjectRef header = r->s->columnHeader.table;
    int32_t columns = r->s->columnHeader.columnCount;
    for (int32_t n = 0; n < columns && !full(r); ++n)
        appendCell(r, header, 0, n, &kHeaderCellTexts, &r->s->headerCell);
}

// Gives back every reference of a table record that the bridge filled.
void releaseTableRecord(Report* r, const TableInfo* record) {
    release(r, record->caption);
    release(r, record->summary);
    release(r, record->accessibleContext);
    release(r, record->table);
}

void appendTable(Report* r) {
    if (full(r))
        return;
    TableInfo* table = &r->s->table;
    // Cleared, so that what a failing call leaves reads as no reference.
    memset(table, 0, sizeof *table);
    BridgeBool result = getAccessibleTableInfo(r->vm, r->object, table);
    if (result != 1) {
        append(r, "\r\nERROR: getAccessibleTableInfo failed");
        // Any other nonzero result still filled the record.
        if (result != 0)
            releaseTableRecord(r, table);
        return;
    }
    ObjectRef t = table->table;
    append(r, "\r\n\r\nAccessibleTable info:");
    if (!full(r))
        append(r, "\r\n    getAccessibleTableRow:  %d", getAccessibleTableRow(r->vm, t, 3));
    if (!full(r))
        append(r, "\r\n    getAccessibleTableColumn:  %d", getAccessibleTableColumn(r->vm, t, 2));
    if (!full(r))
        append(r, "\r\n    getAccessibleTableIndex:  %d", getAccessibleTableIndex(r->vm, t, 2, 3));
    append(r, "\r\n    table row count:  %d", table->rowCount);
    append(r, "\r\n    table column count:  %d", table->columnCount);
    appendTableCells(r, t);
    bool headerFilled = appendColumnHeader(r);
    appendRowSelections(r, t);
    appendColumnHeaderCells(r);
    if (headerFilled)
        releaseTableRecord(r, &r->s->columnHeader);
    releaseTableRecord(r, table);
}

void appendLineBlock(Report* r, int32_t index) {
    ReportStorage* s = r->s;
    if (!full(r) && getAccessibleTextLineBounds(r->vm, r->object, index, &s->lineStart, &s->lineEnd) &&
        getAccessibleTextRange(r->vm, r->object, s->lineStart, s->lineEnd, s->value, kValueUnits)) {
        append(r, "\r\n        Line bounds: [%d, %d]", s->lineStart, s->lineEnd);
    }
}

void appendItemsBlock(Report* r, int32_t index) {
    TextItems* items = &r->s->textItems;
    if (full(r) || !getAccessibleTextItems(r->vm, r->object, items, index))
        return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(items);
    wchar_t letter;
    memcpy(&letter, bytes + offsetof(TextItems, letter), sizeof letter);
    append(r, "\r\n        Character:  %lc", static_cast<wint_t>(letter));
    append(r, "\r\n        Word:  %ls", bounded(r, bytes + offsetof(TextItems, word), 256));
    append(r, "\r\n        Sentence:  %ls", bounded(r, bytes + offsetof(TextItems, sentence), 1024));
}

struct FlagWord {
    const char* format;
    size_t offset;     // of the bool32 in TextAttributes
    const char* set;
    const char* clear;
};

struct IndentLine {
    const char* format;
    float TextAttributes::*field;
};

void appendAttributeBlock(Report* r, int32_t index) {
    static const FlagWord kFlags[] = {
        {"\r\n        Core attributes: %s", offsetof(TextAttributes, bold), "bold", "not bold"},
        {", %s", offsetof(TextAttributes, italic), "italic", "not italic"},
        {", %s", offsetof(TextAttributes, underline), "underline", "not underline"},
        {", %s", offsetof(TextAttributes, strikethrough), "strikethrough", "not strikethrough"},
        {",  %s", offsetof(TextAttributes, superscript), "superscript", "not superscript"},
        {", %s", offsetof(TextAttributes, subscript), "subscript", "not subscript"},
    };
    static const IndentLine kIndents[] = {
        {"\r\n        First line indent:  %f", &TextAttributes::firstLineIndent},
        {"\r\n        Left indent:  %f", &TextAttributes::leftIndent},
        {"\r\n        Right indent:  %f", &TextAttributes::rightIndent},
        {"\r\n        Line spacing:  %f", &TextAttributes::lineSpacing},
        {"\r\n        Space above:  %f", &TextAttributes::spaceAbove},
        {"\r\n        Space below:  %f", &TextAttributes::spaceBelow},
    };
    TextAttributes* a = &r->s->attributes;
    if (full(r) || !getAccessibleTextAttributes(r->vm, r->object, index, a))
        return;
    for (const FlagWord& flag : kFlags) {
        int32_t value;
        memcpy(&value, reinterpret_cast<const unsigned char*>(a) + flag.offset, sizeof value);
        append(r, flag.format, value != 0 ? flag.set : flag.clear);
    }
    append(r, "\r\n        Background color:  %ls", bounded(r, a->backgroundColor));
    append(r, "\r\n        Foreground color:  %ls", bounded(r, a->foregroundColor));
    append(r, "\r\n        Font family:  %ls", bounded(r, a->fontFamily));
    append(r, "\r\n        Font size:  %d", a->fontSize);
    for (const IndentLine& line : kIndents)
        append(r, line.format, static_cast<double>(a->*line.field));
    append(r, "\r\n        Full attribute string:  %ls", bounded(r, a->fullAttributesString));

    r->s->runLength = -1;
    if (full(r))
        return;
    if (getTextAttributesInRange(r->vm, r->object, index, wrappingSum(index, 100), a, &r->s->runLength))
        append(r, "\r\n        Attribute run:  %d", static_cast<int>(r->s->runLength));
    else
        append(r, "\r\n        getTextAttributesInRangeFailed");
}

void appendText(Report* r) {
    ReportStorage* s = r->s;
    if (full(r))
        return;
    append(r, "\r\n\r\nAccessible Text information:");
    memset(&s->textInfo, 0, sizeof s->textInfo);
    if (!full(r) && getAccessibleTextInfo(r->vm, r->object, &s->textInfo, r->x, r->y) == 1) {
        append(r, "\r\n    Mouse point at text index:  %d", s->textInfo.indexAtPoint);
        append(r, "\r\n    Caret at text index:  %d", s->textInfo.caretIndex);
        append(r, "\r\n    Char count:  %d", s->textInfo.charCount);
    }
    if (!full(r) && getAccessibleTextSelectionInfo(r->vm, r->object, &s->textSelection)) {
        append(r, "\r\n    Selection start index:  %d", s->textSelection.selectionStartIndex);
        append(r, "\r\n    Selection end index:  %d", s->textSelection.selectionEndIndex);
        append(r, "\r\n    Selected text:  %ls", bounded(r, s->textSelection.selectedText));
    }

    TextRect* rect = &s->textRect;
    int32_t point = s->textInfo.indexAtPoint;
    append(r, "\r\n\r\n    At mouse point index: %d", point);
    if (!full(r) && getAccessibleTextRect(r->vm, r->object, rect, point))
        append(r, "\r\n        Character bounding rectangle: [%d, %d, %d, %d]", rect->x, rect->y, rect->width,
               rect->height);
    appendLineBlock(r, point);
    appendItemsBlock(r, point);
    appendAttributeBlock(r, point);

    int32_t caret = s->textInfo.caretIndex;
    append(r, "\r\n\r\n    At caret index: %d", caret);
    if (!full(r) && getCaretLocation(r->vm, r->object, rect, caret))
        append(r, "\r\n        Caret bounding rectangle: [%d, %d, %d, %d]", rect->x, rect->y, rect->width,
               rect->height);
    if (!full(r) && getAccessibleTextRect(r->vm, r->object, rect, caret))
        append(r, "\r\n        Character bounding rectangle: [%d, %d, %d, %d]", rect->x, rect->y, rect->width,
               rect->height);
    appendLineBlock(r, caret);
    appendItemsBlock(r, caret);
    appendAttributeBlock(r, caret);
}

}  // namespace

char* reportContextAt(VmId vm, ObjectRef object, int32_t x, int32_t y, char* buffer, int32_t capacity) {
    if (buffer == nullptr || capacity < 1)
        return nullptr;
    buffer[0] = '\0';
    ReportStorage* storage = static_cast<ReportStorage*>(calloc(1, sizeof(ReportStorage)));
    Report report = {vm, object, x, y, buffer, static_cast<unsigned int>(capacity), 0, storage};
    Report* r = &report;
    if (storage == nullptr) {
        append(r, "\r\nERROR: not enough memory for the report");
        return buffer;
    }

    if (!full(r))
        appendVersion(r);
    if (object != 0 && !full(r)) {
        if (!getAccessibleContextInfo(vm, object, &storage->own)) {
            append(r, "\r\nERROR: GetAccessibleContextInfo failed ");
        } else {
            appendContext(r);
            appendTopLevel(r);
            appendParent(r);
            appendVisibleDescendants(r);
            if (storage->own.accessibleSelection == 1)
                appendSelection(r);
            appendKeyBindings(r);
            appendIcons(r);
            appendActions(r);
            appendRelations(r);
            if (storage->own.accessibleInterfaces & kInterfaceValue)
                appendValue(r);
            if (storage->own.accessibleInterfaces & kInterfaceTable)
                appendTable(r);
            if (storage->own.accessibleText == 1)
                appendText(r);
        }
    }
    free(storage);
    return buffer;
}

char* reportContext(VmId vm, ObjectRef object, char* buffer, int32_t capacity) {
    return reportContextAt(vm, object, 0, 0, buffer, capacity);
}
