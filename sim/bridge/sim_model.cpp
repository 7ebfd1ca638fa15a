/*
 * Turns a JSON fixture into the tables of components, windows, text, table cells and generators
 * that the simulated bridge answers from, and answers questions about single nodes. parseFixture
 * checks the text and hands it to parseRoot, whose helpers append to the vectors of one Fixture; a
 * node names its component or generator by position in them, so entries are added but not moved or
 * removed. References by id are stored as negative codes while parsing and replaced by resolveAll
 * once the windows have been read. The node functions at the end take the finished Fixture and
 * compute generated nodes, made-up cells and late-appearing children on request instead of storing
 * them.
 */
#include "sim_model.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>

#include "lone_surrogates.h"
#include "nlohmann/json.hpp"

using Json = nlohmann::json;

// Names of the 96 entries, in the bridge's resolution order; the number of an
// entry is its position here, which is also how the call counters are kept.
const char* const kSimEntryNames[96] = {
#define BRIDGE_START(name) #name,
#define BRIDGE_FN(result, name, params, args, notBound) #name,
#define BRIDGE_PROC(name, params, args) #name,
#include "bridge_entries.h"
#undef BRIDGE_START
#undef BRIDGE_FN
#undef BRIDGE_PROC
};

// Linear, case-sensitive search; the result is the position in kSimEntryNames. Null and unknown
// names both give -1, so a caller that gives -1 a meaning of its own, as parseDelivery does for
// "any", has to look at the name as well.
int bridgeEntryNumber(const char* name) {
    if (name == nullptr)
        return -1;
    for (int i = 0; i < 96; ++i) {
        if (strcmp(kSimEntryNames[i], name) == 0)
            return i;
    }
    return -1;
}

namespace {

// Text built from a fixture may not grow beyond this many units: a repeat
// that asks for more is a fixture mistake, not a test of memory exhaustion.
const size_t kMaxTextUnits = 1 << 20;
// Cells are materialised; a table asking for more answers the rest as failed.
const int64_t kMaxStoredCells = 1 << 16;
// Generated shapes are computed, not built, but their numbering must fit.
const int64_t kMaxGeneratedNodes = int64_t(1) << 40;
// Pending references to ids not yet seen are encoded below this value.
const int32_t kPendingBase = -100;
// Inline nesting (components, windows, column headers) deeper than this is
// refused: the reader recurses, and it may run on a thread with a small stack
// (the inspector reserves 640 KB). Deep trees are what "generate" is for.
const int kMaxNesting = 256;

// What a component takes over from the place where it is written. A null windowRoot makes the
// component its own top level; indexInParent stays -1 for one that is not an entry of a "children"
// list or a table cell.
struct ParseContext {
    NodeId parent;
    NodeId windowRoot;
    int32_t indexInParent = -1;
};

// State of one parse. depth is shared by nested components, windows and table headers, so the
// limit holds for their sum. pendingNames holds one name for each reference met, repeats included,
// and ids maps every declared id to its component number.
struct Parser {
    Fixture* fixture = nullptr;
    int depth = 0;
    std::string error;
    std::vector<std::string> pendingNames;
    std::map<std::string, int32_t> ids;
};

// Returns 1 so that a caller can write "return fail(...)". The first message is kept: the
// innermost check reports the precise cause, and the more general message an outer caller adds
// afterwards is dropped.
int fail(Parser* p, const std::string& message) {
    if (p->error.empty())
        p->error = message;
    return 1;
}

// The first conversion call only measures, the second fills a string of exactly that many UTF-16
// units. Empty input returns early because MultiByteToWideChar treats a length of 0 as an error.
std::wstring utf8ToWide(const std::string& text) {
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    // Counterpart of the escapeLoneSurrogates call that parseFixture makes on the raw text before
    // the JSON library sees it, so it has to run on every string taken from the fixture. Read
    // fixture strings through this function rather than converting them elsewhere.
    restoreLoneSurrogates(&out);
    return out;
}

// Accepts three forms: a plain string, a "repeat" with a "count" (1 when left out), and a "fill".
// {"repeat": "ab", "count": 3} is expanded here to "ababab"; a fill keeps only its unit, and
// writeSimText repeats it to the size of the caller's buffer. Both text and fill are set on
// success, so a default already in *out is fully replaced.
int readText(Parser* p, const Json& value, const char* what, SimText* out) {
    if (value.is_string()) {
        out->text = utf8ToWide(value.get<std::string>());
        out->fill = false;
        if (out->text.size() > kMaxTextUnits)
            return fail(p, std::string(what) + ": text too long");
        return 0;
    }
    if (value.is_object() && value.contains("fill")) {
        const Json& f = value["fill"];
        if (!f.is_string())
            return fail(p, std::string(what) + ": \"fill\" must be a string");
        out->text = utf8ToWide(f.get<std::string>());
        // writeSimText takes positions modulo the unit's length, so a fill needs at least one
        // unit.
        if (out->text.empty())
            out->text = L"X";
        out->fill = true;
        return 0;
    }
    if (value.is_object() && value.contains("repeat")) {
        const Json& r = value["repeat"];
        // The conditional yields a temporary, and binding it to a const reference keeps it alive
        // to the end of the block.
        const Json& c = value.contains("count") ? value["count"] : Json(1);
        if (!r.is_string() || !c.is_number_integer())
            return fail(p, std::string(what) + ": \"repeat\" needs a string and an integer \"count\"");
        std::wstring unit = utf8ToWide(r.get<std::string>());
        int64_t count = c.get<int64_t>();
        if (count < 0 || (unit.size() > 0 && static_cast<uint64_t>(count) * unit.size() > kMaxTextUnits))
            return fail(p, std::string(what) + ": repeated text too long");
        out->text.clear();
        for (int64_t i = 0; i < count; ++i)
            out->text += unit;
        out->fill = false;
        return 0;
    }
    return fail(p, std::string(what) + ": expected a text (string, {\"repeat\"...} or {\"fill\"...})");
}

// Accepts a number, a boolean (1 or 0) or a numeric string. The range runs from INT32_MIN to
// UINT32_MAX so that 32-bit masks can be written unsigned; values above INT32_MAX keep their bits
// and come out negative, for example 4294967295 as -1.
int readInt(Parser* p, const Json& value, const char* what, int32_t* out) {
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        if (v < INT32_MIN || v > UINT32_MAX)
            return fail(p, std::string(what) + ": number out of range");
        *out = static_cast<int32_t>(v);
        return 0;
    }
    if (value.is_boolean()) {
        *out = value.get<bool>() ? 1 : 0;
        return 0;
    }
    if (value.is_string()) {
        // Hexadecimal masks such as "0x11" read better than 17.
        std::string s = value.get<std::string>();
        char* end = nullptr;
        // Base 0 lets the prefix choose: "0x11" is 17, "17" is 17, and a leading zero means octal,
        // so "010" is 8. The check on end refuses trailing characters, and a number too large for
        // strtoll comes back as its maximum, which the range check refuses.
        long long v = strtoll(s.c_str(), &end, 0);
        if (!s.empty() && end && *end == '\0' && v >= INT32_MIN && v <= static_cast<long long>(UINT32_MAX)) {
            *out = static_cast<int32_t>(v);
            return 0;
        }
    }
    return fail(p, std::string(what) + ": expected an integer");
}

// For sizes, periods and call numbers that may need more than 32 bits. Unlike readInt it takes
// neither booleans nor strings.
int readInt64(Parser* p, const Json& value, const char* what, int64_t* out) {
    if (!value.is_number_integer())
        return fail(p, std::string(what) + ": expected an integer");
    *out = value.get<int64_t>();
    return 0;
}

// A whole number such as 2 is accepted as well as 2.5.
int readFloat(Parser* p, const Json& value, const char* what, float* out) {
    if (!value.is_number())
        return fail(p, std::string(what) + ": expected a number");
    *out = value.get<float>();
    return 0;
}

// Reads exactly four numbers through readInt; insets and the caret rectangle use it too. On
// failure the first elements may already be written, which does no harm because a failed parse
// throws the whole fixture away.
int readBounds(Parser* p, const Json& value, const char* what, int32_t out[4]) {
    if (!value.is_array() || value.size() != 4)
        return fail(p, std::string(what) + ": expected [x, y, width, height]");
    for (int i = 0; i < 4; ++i) {
        if (readInt(p, value[i], what, &out[i]))
            return 1;
    }
    return 0;
}

// Appends pairs of entry number and result. An unknown entry name fails the load, so a misspelt
// override cannot go unnoticed.
int readResults(Parser* p, const Json& value, ResultOverrides* out) {
    if (!value.is_object())
        return fail(p, "\"results\" must be an object of entry names and integers");
    for (auto it = value.begin(); it != value.end(); ++it) {
        int entry = bridgeEntryNumber(it.key().c_str());
        if (entry < 0)
            return fail(p, "\"results\": unknown entry \"" + it.key() + "\"");
        int32_t v = 0;
        if (readInt(p, it.value(), it.key().c_str(), &v))
            return 1;
        out->emplace_back(entry, v);
    }
    return 0;
}

// Null when the key is missing or when object is not a JSON object at all. A key that is present
// with the value null still gives a pointer, and that is how callers tell "parent": null from no
// "parent". The pointer leads into the document and is valid only as long as that is unchanged.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A missing key is not an error and leaves *out as it was. Callers rely on this by putting the
// default in *out first.
int readOptionalText(Parser* p, const Json& object, const char* key, SimText* out) {
    const Json* v = member(object, key);
    return v ? readText(p, *v, key, out) : 0;
}

// Same rule as readOptionalText: a missing key keeps the default in *out. The return value does
// not tell missing from read, so a caller that needs to know passes present.
int readOptionalInt(Parser* p, const Json& object, const char* key, int32_t* out, bool* present = nullptr) {
    const Json* v = member(object, key);
    if (present)
        *present = v != nullptr;
    return v ? readInt(p, *v, key, out) : 0;
}

int parseComponent(Parser* p, const Json& value, const ParseContext& ctx, NodeId* out);
int parseNodeRef(Parser* p, const Json& value, const ParseContext& ctx, const char* what, NodeId* out);
int parseTable(Parser* p, const Json& value, int32_t owner, const ParseContext& ctx, int32_t* out);

// Stores a shape and its size instead of its nodes. The result is node 0 of the shape, a NodeId
// with a generator number and no component; the other nodes differ from it in ordinal alone, and
// nodeChild and nodeParent work them out.
int parseGenerator(Parser* p, const Json& value, const ParseContext& ctx, NodeId* out) {
    if (!value.is_object())
        return fail(p, "\"generate\" must be an object");
    Generator g;
    const Json* shape = member(value, "shape");
    if (!shape || !shape->is_string())
        return fail(p, "\"generate\" needs a \"shape\"");
    // Each shape has its own key for the size, so a "wide" with "depth" but no "width" is refused
    // and not given a default.
    static const struct {
        const char* name;
        GeneratedShape shape;
        const char* sizeKey;
    } kShapes[] = {
        {"chain", kShapeChain, "depth"},
        {"wide", kShapeWide, "width"},
        {"tree", kShapeTree, "depth"},
        {"cycle", kShapeCycle, "length"},
    };
    const char* sizeKey = nullptr;
    for (const auto& s : kShapes) {
        if (*shape == s.name) {
            g.shape = s.shape;
            sizeKey = s.sizeKey;
        }
    }
    if (!sizeKey)
        return fail(p, "\"generate\": unknown shape \"" + shape->get<std::string>() + "\"");
    const Json* size = member(value, sizeKey);
    if (!size)
        return fail(p, std::string("\"generate\": this shape needs \"") + sizeKey + "\"");
    if (readInt64(p, *size, sizeKey, &g.size))
        return 1;
    if (g.size < 1 || g.size > kMaxGeneratedNodes)
        return fail(p, std::string("\"generate\": \"") + sizeKey + "\" out of range");
    if (g.shape == kShapeTree) {
        const Json* b = member(value, "branching");
        if (!b || readInt64(p, *b, "branching", &g.branching))
            return fail(p, "\"generate\": a tree needs an integer \"branching\"");
        if (g.branching < 1)
            return fail(p, "\"generate\": \"branching\" must be at least 1");
        // Adds up the levels of the tree: depth 3 with branching 2 gives 1 + 2 + 4 = 7 nodes.
        int64_t total = 0;
        int64_t level = 1;
        for (int64_t d = 0; d < g.size; ++d) {
            total += level;
            if (total > kMaxGeneratedNodes)
                return fail(p, "\"generate\": tree too large");
            // The division tests whether the next level would pass the limit before multiplying,
            // so the product cannot overflow. A level that is too wide is set to limit + 1, which
            // makes the next round's total fail; after the last level it is not used.
            level = level > kMaxGeneratedNodes / g.branching ? kMaxGeneratedNodes + 1 : level * g.branching;
        }
        g.nodeCount = total;
    } else if (g.shape == kShapeWide) {
        // Node 0 holds the others, so a width of 1000 means 1001 nodes.
        g.nodeCount = g.size + 1;
    } else {
        g.nodeCount = g.size;
    }
    // Only the text of a name or role is kept. A "repeat" arrives already expanded, while a "fill"
    // contributes its unit once.
    SimText t;
    if (const Json* n = member(value, "name")) {
        if (readText(p, *n, "name", &t))
            return 1;
        g.namePrefix = t.text;
    }
    if (const Json* r = member(value, "role")) {
        if (readText(p, *r, "role", &t))
            return 1;
        g.role = t.text;
    }
    // Null when the generator stands in a reference or is a window's root, because those contexts
    // carry no parent.
    g.holder = ctx.parent;
    g.windowRoot = ctx.windowRoot;
    int32_t index = static_cast<int32_t>(p->fixture->generators.size());
    NodeId self;
    self.generator = index;
    // A generator that is itself the root of a window: its node 0 becomes the top level of the
    // whole shape.
    if (isNullNode(g.windowRoot))
        g.windowRoot = self;
    // Pushed before the template is parsed, because the template may contain generators of its own
    // and the number in self has to stay this one's. Those pushes can also move the vector, so the
    // code below goes through the index each time and holds no reference.
    p->fixture->generators.push_back(g);
    if (const Json* templ = member(value, "template")) {
        // The template gets no parent and no index. Generated nodes take those from the shape, and
        // use the template for the properties that nodeComponent serves.
        ParseContext tctx;
        tctx.windowRoot = p->fixture->generators[index].windowRoot;
        NodeId tnode;
        if (parseComponent(p, *templ, tctx, &tnode))
            return 1;
        p->fixture->generators[index].templateComponent = tnode.component;
    }
    if (const Json* variant = member(value, "variant")) {
        const Json* every = variant->is_object() ? member(*variant, "every") : nullptr;
        const Json* vtempl = variant->is_object() ? member(*variant, "template") : nullptr;
        int64_t period = 0;
        // The checks run from left to right, so every is dereferenced only once it is known to
        // exist. A period below 1 must not get through, since nodeComponent divides by it.
        if (!every || !vtempl || readInt64(p, *every, "every", &period) || period < 1)
            return fail(p, "\"generate\": \"variant\" needs \"every\" (at least 1) and \"template\"");
        ParseContext vctx;
        vctx.windowRoot = p->fixture->generators[index].windowRoot;
        NodeId vnode;
        if (parseComponent(p, *vtempl, vctx, &vnode))
            return 1;
        p->fixture->generators[index].variantEvery = period;
        p->fixture->generators[index].variantComponent = vnode.component;
    }
    *out = self;
    return 0;
}

// A child entry or a REF: inline component, {"ref"}, {"null"}, {"generate"},
// or (for REFs) a string id.
int parseNodeRef(Parser* p, const Json& value, const ParseContext& ctx, const char* what, NodeId* out) {
    *out = NodeId();
    // Ids may be used before they are declared, so the name is queued and the node gets a code:
    // the first name is -100, the second -101, and so on. resolveNode turns the code back into a
    // position in pendingNames.
    if (value.is_string()) {
        std::string name = value.get<std::string>();
        p->pendingNames.push_back(name);
        out->component = kPendingBase - static_cast<int32_t>(p->pendingNames.size() - 1);
        return 0;
    }
    if (!value.is_object())
        return fail(p, std::string(what) + ": expected a component, {\"ref\": id}, {\"null\": true} or {\"generate\": ...}");
    if (const Json* r = member(value, "ref")) {
        if (!r->is_string())
            return fail(p, std::string(what) + ": \"ref\" must be a string id");
        return parseNodeRef(p, *r, ctx, what, out);
    }
    // The presence of the key is enough; its value is not looked at. The node stays null and still
    // takes up a place in the list.
    if (member(value, "null"))
        return 0;
    if (const Json* g = member(value, "generate"))
        return parseGenerator(p, *g, ctx, out);
    return parseComponent(p, value, ctx, out);
}

// For lists that point at components without owning them, such as visible or selected children,
// relation targets and focus. The parent is cleared, so a component written inline here has none
// unless it names one itself.
int parseNodeList(Parser* p, const Json& value, const ParseContext& ctx, const char* what, std::vector<NodeId>* out) {
    if (!value.is_array())
        return fail(p, std::string(what) + ": expected a list");
    for (const Json& item : value) {
        NodeId n;
        ParseContext c = ctx;
        c.parent = NodeId();
        if (parseNodeRef(p, item, c, what, &n))
            return 1;
        out->push_back(n);
    }
    return 0;
}

// Appends a TextFixture and gives its position. Counts and flags are read separately from the
// content, so a fixture can report a charCount that differs from the length of its text.
int parseText(Parser* p, const Json& value, int32_t* out) {
    if (!value.is_object())
        return fail(p, "\"text\" must be an object");
    TextFixture t;
    if (readOptionalText(p, value, "content", &t.content))
        return 1;
    if (readOptionalInt(p, value, "charCount", &t.charCount, &t.hasCharCount) ||
        readOptionalInt(p, value, "caret", &t.caret) ||
        readOptionalInt(p, value, "indexAtPoint", &t.indexAtPoint, &t.hasIndexAtPoint) ||
        readOptionalInt(p, value, "charWidth", &t.charWidth) ||
        readOptionalInt(p, value, "lineHeight", &t.lineHeight) ||
        readOptionalInt(p, value, "attributeRun", &t.attributeRun, &t.hasAttributeRun))
        return 1;
    if (const Json* s = member(value, "selection")) {
        t.hasSelection = true;
        // Without "start" and "end" the selection is empty and sits at the caret, so the caret has
        // to be read before this point.
        t.selectionStart = t.selectionEnd = t.caret;
        if (readOptionalInt(p, *s, "start", &t.selectionStart) || readOptionalInt(p, *s, "end", &t.selectionEnd))
            return 1;
        if (const Json* st = member(*s, "text")) {
            t.hasSelectionText = true;
            if (readText(p, *st, "selection text", &t.selectionText))
                return 1;
        }
    }
    if (const Json* r = member(value, "caretRect")) {
        t.hasCaretRect = true;
        if (readBounds(p, *r, "caretRect", t.caretRect))
            return 1;
    }
    if (const Json* items = member(value, "items")) {
        t.hasItems = true;
        // A string gives its first UTF-16 unit, or 0 when empty; a number is taken as the unit
        // itself, which allows values that are awkward to write as text.
        if (const Json* c = member(*items, "character")) {
            if (c->is_string()) {
                std::wstring w = utf8ToWide(c->get<std::string>());
                t.itemCharacter = w.empty() ? 0 : w[0];
            } else {
                int32_t v = 0;
                if (readInt(p, *c, "character", &v))
                    return 1;
                t.itemCharacter = static_cast<wchar_t>(v);
            }
        }
        if (readOptionalText(p, *items, "word", &t.itemWord) || readOptionalText(p, *items, "sentence", &t.itemSentence))
            return 1;
    }
    TextAttributeFixture& a = t.attributes;
    // Defaults go in before "attributes" is read, which replaces only the keys it names.
    a.background.text = L"white";
    a.foreground.text = L"black";
    a.fontFamily.text = L"Dialog";
    bool hasFull = false;
    if (const Json* attrs = member(value, "attributes")) {
        // The order of both name lists is the index order of flags and indents. The composed text
        // below relies on it too, with flags[0] printed as bold and flags[5] as subscript.
        static const char* const kFlags[6] = {"bold", "italic", "underline", "strikethrough", "superscript", "subscript"};
        static const char* const kFloats[6] = {"firstLineIndent", "leftIndent", "rightIndent",
                                               "lineSpacing", "spaceAbove", "spaceBelow"};
        for (int i = 0; i < 6; ++i) {
            if (readOptionalInt(p, *attrs, kFlags[i], &a.flags[i]))
                return 1;
            if (const Json* f = member(*attrs, kFloats[i])) {
                if (readFloat(p, *f, kFloats[i], &a.indents[i]))
                    return 1;
            }
        }
        if (readOptionalText(p, *attrs, "background", &a.background) ||
            readOptionalText(p, *attrs, "foreground", &a.foreground) ||
            readOptionalText(p, *attrs, "fontFamily", &a.fontFamily) ||
            readOptionalInt(p, *attrs, "fontSize", &a.fontSize))
            return 1;
        hasFull = member(*attrs, "full") != nullptr;
        if (readOptionalText(p, *attrs, "full", &a.full))
            return 1;
    }
    // Without an explicit "full" the text is composed from the final values, so this has to follow
    // the reading of the attributes. An empty "full" counts as given and stays empty.
    if (!hasFull) {
        wchar_t full[512];
        // _snwprintf writes no terminator when the text is cut off, hence the count of 511 and the
        // zero set by hand in the last place.
        _snwprintf(full, 511, L"family=%ls;size=%d;bold=%d;italic=%d;underline=%d;strikethrough=%d;"
                              L"superscript=%d;subscript=%d;background=%ls;foreground=%ls",
                   a.fontFamily.text.c_str(), a.fontSize, a.flags[0], a.flags[1], a.flags[2], a.flags[3],
                   a.flags[4], a.flags[5], a.background.text.c_str(), a.foreground.text.c_str());
        full[511] = 0;
        a.full.text = full;
    }
    *out = static_cast<int32_t>(p->fixture->texts.size());
    p->fixture->texts.push_back(t);
    return 0;
}

// `madeUp`: the component of the first cell of this table that the fixture
// left out, or -1. The others share it and differ only in their names,
// computed when asked (madeUpCellNode), so a large table's 65536 kept cells
// cost no parsing.
int parseCell(Parser* p, const Json* value, int32_t row, int32_t column, int32_t columns,
              const ParseContext& ctx, int32_t* madeUp, CellFixture* cell) {
    // Row-major over the columns the table declares, not those it stores: row 2, column 3 of 10
    // columns is index 23. An "index" in the cell replaces it.
    cell->index = row * columns + column;
    cell->madeUp = value == nullptr;
    // The first cell left out has been parsed already, so this one only points at its component.
    if (!value && *madeUp >= 0) {
        cell->context = *madeUp;
        return 0;
    }
    // The first cell left out goes through the same code as a written one, as an empty object with
    // a generated name.
    Json blank = Json::object();
    const Json& v = value ? *value : blank;
    if (!v.is_object())
        return fail(p, "a table cell must be an object");
    if (readOptionalInt(p, v, "index", &cell->index) || readOptionalInt(p, v, "rowExtent", &cell->rowExtent) ||
        readOptionalInt(p, v, "columnExtent", &cell->columnExtent) ||
        readOptionalInt(p, v, "cellResult", &cell->cellResult))
        return 1;
    int32_t selected = 0;
    if (readOptionalInt(p, v, "selected", &selected))
        return 1;
    cell->selected = static_cast<uint8_t>(selected);
    // The cell's object doubles as its component's, so a cell can have a name, children, states or
    // even a table of its own. The copy is needed because defaults are added to it.
    Json contextJson = v;
    if (!contextJson.contains("role"))
        contextJson["role"] = "table cell";
    if (!value) {
        char name[64];
        snprintf(name, sizeof name, "Cell %d,%d", static_cast<int>(row), static_cast<int>(column));
        contextJson["name"] = name;
    }
    ParseContext c = ctx;
    // Taken after the optional "index", so that the cell and its component agree on the position.
    c.indexInParent = cell->index;
    NodeId node;
    if (parseComponent(p, contextJson, c, &node))
        return 1;
    cell->context = node.component;
    if (!value) {
        *madeUp = node.component;
        // Remembered so that nodeIndexInParent can work out row * columns + column for each cell
        // that shares this component.
        p->fixture->components[node.component].madeUpColumns = columns;
    }
    return 0;
}

// Appends a table, and the components of its cells, for the component numbered owner. Headers are
// tables too and are parsed by calling this function again with the same owner.
int parseTable(Parser* p, const Json& value, int32_t owner, const ParseContext& ctx, int32_t* out) {
    if (!value.is_object())
        return fail(p, "\"table\" must be an object");
    TableFixture t;
    const Json* cells = member(value, "cells");
    if (cells && !cells->is_array())
        return fail(p, "\"cells\": expected a list of rows");
    int32_t cellRows = cells ? static_cast<int32_t>(cells->size()) : 0;
    int32_t cellColumns = 0;
    if (cells) {
        for (const Json& row : *cells) {
            if (!row.is_array())
                return fail(p, "\"cells\": every row must be a list");
            // The widest row decides the number of columns; places missing from shorter rows
            // become made-up cells.
            if (static_cast<int32_t>(row.size()) > cellColumns)
                cellColumns = static_cast<int32_t>(row.size());
        }
    }
    t.rows = cellRows;
    t.columns = cellColumns;
    // The declared size may be larger or smaller than the "cells" list, and may be negative. It is
    // kept as written, and only the storage below is bounded.
    if (readOptionalInt(p, value, "rows", &t.rows) || readOptionalInt(p, value, "columns", &t.columns))
        return 1;
    int64_t storedRows = t.rows > 0 ? t.rows : 0;
    int64_t storedColumns = t.columns > 0 ? t.columns : 0;
    // Cuts the longer side so that the product fits. 1000000 rows by 100 columns keep 65536 / 100
    // = 655 rows, that is 65500 cells, while t.rows stays 1000000.
    while (storedRows * storedColumns > kMaxStoredCells) {
        if (storedRows > storedColumns)
            storedRows = kMaxStoredCells / (storedColumns ? storedColumns : 1);
        else
            storedColumns = kMaxStoredCells / (storedRows ? storedRows : 1);
    }
    t.storedRows = static_cast<int32_t>(storedRows);
    t.storedColumns = static_cast<int32_t>(storedColumns);
    // The parent of every cell is the component holding the table, although the cells do not
    // appear in its children list.
    ParseContext cellCtx;
    cellCtx.parent.component = owner;
    cellCtx.windowRoot = ctx.windowRoot;
    int32_t madeUp = -1;
    // Cells are stored row by row at r * storedColumns + c, which differs from the cell's own
    // index once columns are cut. With 2 rows of 100000 columns, 32768 columns are stored, and
    // cell 1,0 is at position 32768 but has index 100000.
    for (int32_t r = 0; r < t.storedRows; ++r) {
        for (int32_t c = 0; c < t.storedColumns; ++c) {
            const Json* cv = nullptr;
            // Rows may differ in length, so the column is checked against this row and not against
            // the widest. A null cv tells parseCell to make the cell up.
            if (cells && r < cellRows && c < static_cast<int32_t>((*cells)[r].size()))
                cv = &(*cells)[r][c];
            CellFixture cell;
            if (parseCell(p, cv, r, c, t.columns, cellCtx, &madeUp, &cell))
                return 1;
            t.cells.push_back(cell);
        }
    }
    if (const Json* rs = member(value, "rowSelections")) {
        if (!rs->is_array())
            return fail(p, "\"rowSelections\": expected a list of row numbers");
        for (const Json& r : *rs) {
            int32_t v = 0;
            if (readInt(p, r, "rowSelections", &v))
                return 1;
            t.rowSelections.push_back(v);
        }
    }
    // Defaults to the length of the list; an explicit count may contradict it.
    t.rowSelectionCount = static_cast<int32_t>(t.rowSelections.size());
    if (readOptionalInt(p, value, "rowSelectionCount", &t.rowSelectionCount))
        return 1;
    if (const Json* probes = member(value, "probes")) {
        t.hasProbes = true;
        // Once "probes" is present, an answer it does not give is -1.
        t.probeRow = t.probeColumn = t.probeIndex = -1;
        if (readOptionalInt(p, *probes, "row", &t.probeRow) || readOptionalInt(p, *probes, "column", &t.probeColumn) ||
            readOptionalInt(p, *probes, "index", &t.probeIndex))
            return 1;
    }
    if (const Json* r = member(value, "results")) {
        if (readResults(p, *r, &t.results))
            return 1;
    }
    // Caption and summary default to the component that holds the table, so
    // that a real bridge's two extra references are handed out.
    t.caption.component = owner;
    t.summary.component = owner;
    ParseContext refCtx;
    refCtx.windowRoot = ctx.windowRoot;
    const char* const kRefKeys[2] = {"caption", "summary"};
    NodeId* const refs[2] = {&t.caption, &t.summary};
    for (int i = 0; i < 2; ++i) {
        // A key that is present replaces the default even when its value is null, so "caption":
        // null gives a table without a caption.
        if (const Json* v = member(value, kRefKeys[i])) {
            *refs[i] = NodeId();
            if (!v->is_null() && parseNodeRef(p, *v, refCtx, kRefKeys[i], refs[i]))
                return 1;
        }
    }
    const char* const kHeaderKeys[2] = {"columnHeader", "rowHeader"};
    int32_t headers[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        if (const Json* h = member(value, kHeaderKeys[i])) {
            // parseTable does not go through parseComponent here, so header nesting has to be
            // counted and limited on its own.
            if (p->depth >= kMaxNesting)
                return fail(p, "table headers nested deeper than 256 levels");
            ++p->depth;
            int rc = parseTable(p, *h, owner, ctx, &headers[i]);
            --p->depth;
            if (rc)
                return 1;
        }
    }
    // -1 means no such header. Headers are pushed before the table they belong to, so this table's
    // number is taken only after they are parsed.
    t.columnHeader = headers[0];
    t.rowHeader = headers[1];
    *out = static_cast<int32_t>(p->fixture->tables.size());
    p->fixture->tables.push_back(std::move(t));
    return 0;
}

// The most entries an answer can hold: 300 visible children with a capacity of 256 give 256, while
// 3 give 3.
int32_t clampCount(size_t n, int32_t capacity) {
    return n > static_cast<size_t>(capacity) ? capacity : static_cast<int32_t>(n);
}

// Fills the component at `index`; separate from parseComponent so that the
// component exists (and has its number) before its children are parsed.
int fillComponent(Parser* p, const Json& v, int32_t index, const ParseContext& ctx) {
    Fixture* fx = p->fixture;
    NodeId self;
    self.component = index;
    // On the heap: this function recurses once per level of nesting.
    std::unique_ptr<Component> owned(new Component);
    Component& c = *owned;
    // Defaults of a component that names nothing else; kBlankComponent uses the same texts.
    c.role.text = L"panel";
    c.states.text = L"enabled,visible,showing";
    c.parent = ctx.parent;
    // A component parsed without a window root is a root itself, and everything below it inherits
    // it as top level.
    c.topLevel = isNullNode(ctx.windowRoot) ? self : ctx.windowRoot;
    c.indexInParent = ctx.indexInParent;

    if (readOptionalText(p, v, "name", &c.name) || readOptionalText(p, v, "description", &c.description) ||
        readOptionalText(p, v, "role", &c.role) || readOptionalText(p, v, "states", &c.states))
        return 1;
    // These copies must come after the local texts are read and before their own keys are, so that
    // each follows its counterpart unless the fixture sets it.
    c.roleEnUS = c.role;
    c.statesEnUS = c.states;
    c.virtualName = c.name;
    if (readOptionalText(p, v, "roleEnUS", &c.roleEnUS) || readOptionalText(p, v, "statesEnUS", &c.statesEnUS) ||
        readOptionalText(p, v, "virtualName", &c.virtualName) ||
        readOptionalInt(p, v, "indexInParent", &c.indexInParent))
        return 1;
    if (readOptionalInt(p, v, "appearsAfter", &c.appearsAfterMs))
        return 1;
    if (c.appearsAfterMs < 0)
        return fail(p, "\"appearsAfter\": expected milliseconds, 0 or more");
    if (const Json* b = member(v, "bounds")) {
        if (readBounds(p, *b, "bounds", c.bounds))
            return 1;
    }

    ParseContext childCtx;
    childCtx.parent = self;
    // Taken before a "topLevel" key is read, so such an override changes this component alone and
    // not its descendants.
    childCtx.windowRoot = c.topLevel;
    if (const Json* children = member(v, "children")) {
        if (!children->is_array())
            return fail(p, "\"children\": expected a list");
        int32_t i = 0;
        for (const Json& item : *children) {
            NodeId n;
            // Every entry takes a number, null ones and references included. A referenced
            // component keeps the index from the place where it was declared, since resolving a
            // reference changes only the NodeId in this list.
            childCtx.indexInParent = i++;
            if (parseNodeRef(p, item, childCtx, "children", &n))
                return 1;
            c.children.push_back(n);
        }
    }
    childCtx.indexInParent = -1;
    // The count is reported separately from the list, so a fixture can make the two disagree.
    c.childrenCount = static_cast<int32_t>(c.children.size());
    if (readOptionalInt(p, v, "childrenCount", &c.childrenCount))
        return 1;

    ParseContext refCtx;
    refCtx.windowRoot = c.topLevel;
    if (const Json* parent = member(v, "parent")) {
        // Cleared first, so that "parent": null leaves the component without a parent instead of
        // keeping the one from the context.
        c.parent = NodeId();
        if (!parent->is_null() && parseNodeRef(p, *parent, refCtx, "parent", &c.parent))
            return 1;
    }
    if (const Json* top = member(v, "topLevel")) {
        c.topLevel = NodeId();
        if (!top->is_null() && parseNodeRef(p, *top, refCtx, "topLevel", &c.topLevel))
            return 1;
    }

    if (const Json* vc = member(v, "visibleChildren")) {
        if (parseNodeList(p, *vc, refCtx, "visibleChildren", &c.visibleChildren))
            return 1;
    } else {
        // By default the visible children are the children without the null entries.
        for (const NodeId& n : c.children) {
            if (!isNullNode(n))
                c.visibleChildren.push_back(n);
        }
    }
    c.visibleChildrenCount = static_cast<int32_t>(c.visibleChildren.size());
    // visibleChildrenCount is the full number and visibleChildrenReturned what fits into one
    // answer, by default at most 256. With 300 visible children they are 300 and 256.
    c.visibleChildrenReturned = clampCount(c.visibleChildren.size(), 256);
    if (readOptionalInt(p, v, "visibleChildrenCount", &c.visibleChildrenCount) ||
        readOptionalInt(p, v, "visibleChildrenReturned", &c.visibleChildrenReturned,
                        &c.hasVisibleChildrenReturned))
        return 1;

    bool hasSelection = false;
    if (const Json* sel = member(v, "selectedChildren")) {
        // The key alone sets the flag, so an empty "selectedChildren" list gives a selectionFlag
        // of 1 with a count of 0.
        hasSelection = true;
        if (parseNodeList(p, *sel, refCtx, "selectedChildren", &c.selectedChildren))
            return 1;
    }
    c.selectionCount = static_cast<int32_t>(c.selectedChildren.size());
    c.selectionFlag = hasSelection ? 1 : 0;
    if (readOptionalInt(p, v, "selectionCount", &c.selectionCount) ||
        readOptionalInt(p, v, "selectionFlag", &c.selectionFlag))
        return 1;

    if (const Json* kb = member(v, "keyBindings")) {
        if (!kb->is_array())
            return fail(p, "\"keyBindings\": expected a list");
        for (const Json& k : *kb) {
            KeyBindingFixture desc;
            if (const Json* ch = member(k, "character")) {
                if (ch->is_string()) {
                    std::wstring w = utf8ToWide(ch->get<std::string>());
                    desc.character = w.empty() ? 0 : w[0];
                } else {
                    int32_t code = 0;
                    if (readInt(p, *ch, "character", &code))
                        return 1;
                    desc.character = static_cast<wchar_t>(code);
                }
            }
            if (readOptionalInt(p, k, "modifiers", &desc.modifiers))
                return 1;
            c.keyBindings.push_back(desc);
        }
    }
    // The list keeps every binding; only the reported count is limited. Icons, actions, relations
    // and their targets follow the same pattern with limits of their own.
    c.keyBindingCount = clampCount(c.keyBindings.size(), 10);

    if (const Json* icons = member(v, "icons")) {
        if (!icons->is_array())
            return fail(p, "\"icons\": expected a list");
        for (const Json& i : *icons) {
            IconFixture desc;
            if (readOptionalText(p, i, "description", &desc.description) ||
                readOptionalInt(p, i, "height", &desc.height) || readOptionalInt(p, i, "width", &desc.width))
                return 1;
            c.icons.push_back(desc);
        }
    }
    c.iconCount = clampCount(c.icons.size(), 8);

    if (const Json* actions = member(v, "actions")) {
        if (!actions->is_array())
            return fail(p, "\"actions\": expected a list");
        for (const Json& a : *actions) {
            SimText t;
            if (readText(p, a, "actions", &t))
                return 1;
            c.actions.push_back(t);
        }
    }
    c.actionCount = clampCount(c.actions.size(), 256);

    if (const Json* rels = member(v, "relations")) {
        if (!rels->is_array())
            return fail(p, "\"relations\": expected a list");
        for (const Json& r : *rels) {
            RelationFixture desc;
            if (readOptionalText(p, r, "key", &desc.key))
                return 1;
            if (const Json* targets = member(r, "targets")) {
                if (parseNodeList(p, *targets, refCtx, "targets", &desc.targets))
                    return 1;
            }
            desc.targetCount = clampCount(desc.targets.size(), 25);
            if (readOptionalInt(p, r, "targetCount", &desc.targetCount))
                return 1;
            c.relations.push_back(desc);
        }
    }
    c.relationCount = clampCount(c.relations.size(), 5);

    // Read after the clamped defaults are in place and not clamped again, so a fixture can report
    // a count beyond the limit or beyond its list.
    if (readOptionalInt(p, v, "keyBindingCount", &c.keyBindingCount) ||
        readOptionalInt(p, v, "iconCount", &c.iconCount) || readOptionalInt(p, v, "actionCount", &c.actionCount) ||
        readOptionalInt(p, v, "relationCount", &c.relationCount))
        return 1;

    if (const Json* value = member(v, "value")) {
        if (!value->is_object())
            return fail(p, "\"value\" must be an object");
        static const char* const kKeys[3] = {"current", "maximum", "minimum"};
        for (int i = 0; i < 3; ++i) {
            if (const Json* t = member(*value, kKeys[i])) {
                // Each of the three is marked separately, so a value with a current text but no
                // maximum can be told from one whose maximum is empty.
                c.hasValue[i] = true;
                if (readText(p, *t, kKeys[i], &c.value[i]))
                    return 1;
            }
        }
        c.interfaces |= 0x1;
    }
    if (const Json* r = member(v, "results")) {
        if (readResults(p, *r, &c.results))
            return 1;
    }

    // The component goes in before its table and text, whose cells are
    // components too and must not move it.
    fx->components[index] = std::move(c);

    // From here on c has been moved from, and parsing cells can make the components vector grow
    // and move. Go through fx->components[index] each time; a reference held across parseTable
    // would dangle.
    if (const Json* table = member(v, "table")) {
        int32_t t = -1;
        if (parseTable(p, *table, index, childCtx, &t))
            return 1;
        fx->components[index].table = t;
        fx->components[index].interfaces |= 0x10;
    }
    if (const Json* text = member(v, "text")) {
        int32_t t = -1;
        if (parseText(p, *text, &t))
            return 1;
        fx->components[index].text = t;
        fx->components[index].textFlag = 1;
    }
    // Starts from what the table, text and value set above, so an explicit "textFlag" or
    // "interfaces" has the last word and can claim or hide an interface whatever the component
    // has. "interfaces" replaces the whole mask and does not add to it.
    int32_t flag = fx->components[index].textFlag;
    int32_t interfaces = static_cast<int32_t>(fx->components[index].interfaces);
    if (readOptionalInt(p, v, "textFlag", &flag) || readOptionalInt(p, v, "interfaces", &interfaces))
        return 1;
    fx->components[index].textFlag = flag;
    fx->components[index].interfaces = static_cast<uint32_t>(interfaces);
    return 0;
}

// Reserves the component's number, registers its id and lets fillComponent do the rest. The number
// is the position in fixture->components and does not change afterwards.
int parseComponent(Parser* p, const Json& value, const ParseContext& ctx, NodeId* out) {
    if (!value.is_object())
        return fail(p, "a component must be an object");
    if (p->depth >= kMaxNesting)
        return fail(p, "components nested deeper than 256 levels (use \"generate\")");
    int32_t index = static_cast<int32_t>(p->fixture->components.size());
    // An empty component holds the place while descendants are added behind it, so a parent has a
    // lower number than the components written inside it.
    p->fixture->components.emplace_back();
    if (const Json* id = member(value, "id")) {
        if (!id->is_string())
            return fail(p, "\"id\" must be a string");
        std::string name = id->get<std::string>();
        if (p->ids.count(name))
            return fail(p, "duplicate id \"" + name + "\"");
        // Ids are shared by the whole fixture, across windows, cells and templates; hence the
        // refusal of duplicates.
        p->ids[name] = index;
    }
    out->component = index;
    out->generator = -1;
    out->ordinal = 0;
    ++p->depth;
    int rc = fillComponent(p, value, index, ctx);
    --p->depth;
    return rc;
}

// Adds a window and then, recursively, its child windows; parentWindow is -1 for one at the top. A
// window's position in fx->windows is lower than that of its children.
int parseWindow(Parser* p, const Json& value, int32_t parentWindow) {
    if (!value.is_object())
        return fail(p, "a window must be an object");
    Fixture* fx = p->fixture;
    int32_t index = static_cast<int32_t>(fx->windows.size());
    // Reserves the position; the window is built in the local w and stored further down. The
    // vector may move during the recursion, and by then nothing refers into it.
    fx->windows.emplace_back();
    WindowFixture w;
    w.parentWindow = parentWindow;
    w.className = "HalvaneSimFrame";
    if (parentWindow >= 0) {
        w.bounds[0] = 0;
        w.bounds[1] = 0;
        w.bounds[2] = 200;
        w.bounds[3] = 150;
    }
    if (const Json* c = member(value, "class")) {
        // The length is counted in UTF-8 bytes, not characters.
        if (!c->is_string() || c->get<std::string>().empty() || c->get<std::string>().size() > 255)
            return fail(p, "\"class\" must be a string of 1 to 255 characters");
        w.className = c->get<std::string>();
    }
    SimText title;
    if (readOptionalText(p, value, "title", &title))
        return 1;
    w.title = title.text;
    if (const Json* b = member(value, "bounds")) {
        if (readBounds(p, *b, "bounds", w.bounds))
            return 1;
    }
    if (const Json* i = member(value, "insets")) {
        // Only the check for four integers is shared with "bounds"; here the numbers are insets.
        if (readBounds(p, *i, "insets", w.insets))
            return 1;
        w.hasInsets = true;
    }
    if (readOptionalInt(p, value, "vm", &w.vm))
        return 1;
    const Json* root = member(value, "root");
    // The presence of "root" decides, so "root": null describes a Java window without a root
    // component. An explicit "java" overrides this either way.
    w.java = root != nullptr;
    int32_t java = w.java ? 1 : 0;
    if (readOptionalInt(p, value, "java", &java))
        return 1;
    w.java = java != 0;
    if (const Json* r = member(value, "results")) {
        if (readResults(p, *r, &w.results))
            return 1;
    }
    if (root && !root->is_null()) {
        // An empty context: the root component has no parent and becomes its own top level.
        ParseContext ctx;
        if (parseNodeRef(p, *root, ctx, "root", &w.root))
            return 1;
    }
    if (const Json* f = member(value, "focus")) {
        ParseContext ctx;
        // A component written inline in "focus" gets this window's root as top level, so the root
        // has to be parsed first. If the root is still a queued reference, its code is copied and
        // resolved with the others.
        ctx.windowRoot = w.root;
        w.hasFocusList = true;
        if (parseNodeList(p, *f, ctx, "focus", &w.focus))
            return 1;
    }
    // Stored before the children are parsed, since they append to the same vector.
    fx->windows[index] = w;
    if (const Json* children = member(value, "children")) {
        if (!children->is_array())
            return fail(p, "window \"children\": expected a list");
        if (p->depth >= kMaxNesting)
            return fail(p, "windows nested deeper than 256 levels");
        ++p->depth;
        for (const Json& child : *children) {
            if (parseWindow(p, child, index)) {
                --p->depth;
                return 1;
            }
        }
        --p->depth;
    }
    return 0;
}

// Null nodes, generated nodes and real components all lie above kPendingBase and pass unchanged. A
// code of -102 gives k = 2, the third queued name. An id that was never declared fails the load.
int resolveNode(Parser* p, NodeId* node) {
    if (node->component > kPendingBase)
        return 0;
    size_t k = static_cast<size_t>(kPendingBase - node->component);
    const std::string& name = p->pendingNames[k];
    auto it = p->ids.find(name);
    if (it == p->ids.end())
        return fail(p, "unknown ref id \"" + name + "\"");
    node->component = it->second;
    node->generator = -1;
    node->ordinal = 0;
    return 0;
}

// Visits every stored NodeId that can hold a queued reference. A new NodeId field in these
// structures has to be added here, or its code stays negative and the node functions do not find
// its component. Copies of one code resolve independently, because pendingNames is not changed.
int resolveAll(Parser* p) {
    Fixture* fx = p->fixture;
    for (Component& c : fx->components) {
        for (NodeId& n : c.children)
            if (resolveNode(p, &n))
                return 1;
        for (NodeId& n : c.visibleChildren)
            if (resolveNode(p, &n))
                return 1;
        for (NodeId& n : c.selectedChildren)
            if (resolveNode(p, &n))
                return 1;
        for (RelationFixture& r : c.relations)
            for (NodeId& n : r.targets)
                if (resolveNode(p, &n))
                    return 1;
        if (resolveNode(p, &c.parent) || resolveNode(p, &c.topLevel))
            return 1;
    }
    for (TableFixture& t : fx->tables) {
        if (resolveNode(p, &t.caption) || resolveNode(p, &t.summary))
            return 1;
    }
    for (Generator& g : fx->generators) {
        if (resolveNode(p, &g.holder) || resolveNode(p, &g.windowRoot))
            return 1;
    }
    for (WindowFixture& w : fx->windows) {
        if (resolveNode(p, &w.root))
            return 1;
        for (NodeId& n : w.focus)
            if (resolveNode(p, &n))
                return 1;
    }
    return 0;
}

// Reads the texts that are given and marks them in present; the others keep what out already
// holds. The key order is the index order of the version arrays.
int parseVersion(Parser* p, const Json& value, SimText out[kVersionTexts], bool present[kVersionTexts]) {
    static const char* const kKeys[kVersionTexts] = {"vm", "bridgeJavaClass", "bridgeJavaDll", "bridgeWindowsDll"};
    if (!value.is_object())
        return fail(p, "\"version\" must be an object");
    for (int i = 0; i < kVersionTexts; ++i) {
        if (const Json* t = member(value, kKeys[i])) {
            present[i] = true;
            if (readText(p, *t, kKeys[i], &out[i]))
                return 1;
        }
    }
    return 0;
}

// Message names of a delivery, and the command each stands for (0: none).
struct DeliveryName {
    const char* name;
    DeliveryKind kind;
    int32_t command;
};

// Names with a command number are shorthand: "message": "refresh" gives the same delivery as
// "command": 10101.
const DeliveryName kDeliveryNames[] = {
    {"close", kDeliverClose, 0},
    {"destroy", kDeliverDestroy, 0},
    {"refresh", kDeliverCommand, 10101},
    {"exit", kDeliverCommand, 10103},
    {"display", kDeliverCommand, 10201},
    {"displayPopup", kDeliverCommand, 10202},
    {"rightClick", kDeliverRightClick, 0},
    {"resize", kDeliverResize, 0},
};

// Reads the second number only if the first was good; nonzero means failure, as with the other
// readers.
int readPair(Parser* p, const Json& value, const char* what, int32_t out[2]) {
    if (!value.is_array() || value.size() != 2)
        return fail(p, std::string(what) + ": expected [a, b]");
    return readInt(p, value[0], what, &out[0]) || readInt(p, value[1], what, &out[1]);
}

// Fills one delivery; what an entry leaves out keeps the defaults of Delivery.
int parseDelivery(Parser* p, const Json& value, Delivery* d) {
    if (!value.is_object())
        return fail(p, "\"deliver\": every entry must be an object");
    const Json* entry = member(value, "entry");
    if (entry == nullptr || !entry->is_string())
        return fail(p, "\"deliver\": every entry needs an \"entry\" name");
    std::string entryName = entry->get<std::string>();
    d->entry = entryName == "any" ? -1 : bridgeEntryNumber(entryName.c_str());
    // bridgeEntryNumber returns -1 for an unknown name too, so the name itself has to be compared
    // to tell a mistake from "any".
    if (d->entry < 0 && entryName != "any")
        return fail(p, "\"deliver\": unknown entry \"" + entryName + "\"");
    if (const Json* call = member(value, "call")) {
        if (readInt64(p, *call, "\"deliver\" call", &d->call))
            return 1;
        if (d->call < 1)
            return fail(p, "\"deliver\": \"call\" counts from 1");
    }
    const Json* message = member(value, "message");
    const Json* command = member(value, "command");
    // "command" wins when both keys are given, and "message" is then not looked at.
    if (command != nullptr) {
        d->kind = kDeliverCommand;
        if (readInt(p, *command, "\"deliver\" command", &d->command))
            return 1;
    } else if (message != nullptr && message->is_string()) {
        std::string name = message->get<std::string>();
        const DeliveryName* found = nullptr;
        for (const DeliveryName& n : kDeliveryNames) {
            if (name == n.name)
                found = &n;
        }
        if (found == nullptr)
            return fail(p, "\"deliver\": unknown message \"" + name + "\"");
        d->kind = found->kind;
        d->command = found->command;
    } else {
        return fail(p, "\"deliver\": every entry needs a \"message\" name or a \"command\" number");
    }
    if (const Json* to = member(value, "to")) {
        // A value that is not a string becomes an empty one, which the next check refuses like any
        // other wrong word.
        std::string target = to->is_string() ? to->get<std::string>() : "";
        if (target != "main" && target != "info")
            return fail(p, "\"deliver\": \"to\" is \"main\" or \"info\"");
        d->toInfoWindows = target == "info";
    }
    if (const Json* mode = member(value, "mode")) {
        std::string how = mode->is_string() ? mode->get<std::string>() : "";
        if (how != "send" && how != "post")
            return fail(p, "\"deliver\": \"mode\" is \"send\" or \"post\"");
        d->post = how == "post";
    }
    if (const Json* point = member(value, "point")) {
        d->hasPoint = true;
        if (readPair(p, *point, "\"deliver\" point", d->point))
            return 1;
    }
    if (const Json* size = member(value, "size")) {
        d->hasSize = true;
        if (readPair(p, *size, "\"deliver\" size", d->size))
            return 1;
    }
    return 0;
}

// Reads the whole document in an order that matters: windows before references, references before
// the search for growing components, and the event model last, because it is given the complete id
// map.
int parseRoot(Parser* p, const Json& doc) {
    Fixture* fx = p->fixture;
    if (!doc.is_object())
        return fail(p, "the fixture must be a JSON object");
    fx->version[0].text = L"11.0.9.1";
    fx->version[1].text = L"Halvane Tessel class 11.0.9.1";
    fx->version[2].text = L"Halvane Tessel Java DLL 11.0.9.1";
    fx->version[3].text = L"Halvane Tessel Windows DLL 11.0.9.1";
    if (const Json* v = member(doc, "version")) {
        // The marks are not needed here, since all four texts already have defaults. For a virtual
        // machine they are kept, in hasVersion.
        bool present[kVersionTexts] = {};
        if (parseVersion(p, *v, fx->version, present))
            return 1;
    }
    if (const Json* r = member(doc, "results")) {
        if (readResults(p, *r, &fx->results))
            return 1;
    }
    if (readOptionalInt(p, doc, "visibleChildrenCapacity", &fx->visibleChildrenCapacity))
        return 1;
    if (fx->visibleChildrenCapacity != 256 && fx->visibleChildrenCapacity != 257)
        return fail(p, "\"visibleChildrenCapacity\" must be 256 or 257");
    if (const Json* vms = member(doc, "vms")) {
        if (!vms->is_array())
            return fail(p, "\"vms\": expected a list");
        for (const Json& v : *vms) {
            VmFixture desc;
            const Json* id = member(v, "id");
            // If the id is there but malformed, readInt has already recorded the precise message
            // and fail keeps that one.
            if (!id || readInt(p, *id, "vms id", &desc.id))
                return fail(p, "\"vms\": every entry needs an integer \"id\"");
            if (const Json* ver = member(v, "version")) {
                if (parseVersion(p, *ver, desc.version, desc.hasVersion))
                    return 1;
            }
            if (const Json* r = member(v, "results")) {
                if (readResults(p, *r, &desc.results))
                    return 1;
            }
            fx->vms.push_back(desc);
        }
    }
    if (const Json* deliver = member(doc, "deliver")) {
        if (!deliver->is_array())
            return fail(p, "\"deliver\": expected a list");
        for (const Json& d : *deliver) {
            Delivery delivery;
            if (parseDelivery(p, d, &delivery))
                return 1;
            fx->deliveries.push_back(delivery);
        }
    }
    if (const Json* windows = member(doc, "windows")) {
        if (!windows->is_array())
            return fail(p, "\"windows\": expected a list");
        for (const Json& w : *windows) {
            if (parseWindow(p, w, -1))
                return 1;
        }
    }
    // Has to wait for all windows, because a reference may name a component declared in a later
    // one.
    if (resolveAll(p))
        return 1;
    // Marks parents with a child that appears later, so that other components can use their child
    // list without looking at the clock. This needs resolved numbers: a queued reference is
    // negative here and would be missed.
    for (Component& c : fx->components) {
        for (const NodeId& n : c.children) {
            if (n.component >= 0 && n.ordinal == 0 && fx->components[static_cast<size_t>(n.component)].appearsAfterMs > 0)
                c.growing = true;
        }
    }
    // The start for "appearsAfter", taken once the windows are read, so the time spent parsing
    // them does not count.
    fx->clockStart = GetTickCount();
    std::string eventError;
    if (parseEventModel(&doc, p->ids, &fx->events, &eventError))
        return fail(p, eventError);
    return 0;
}

}  // namespace

// The same bytes give the same tag, and a tag is never 0, as a hash of 0 becomes 1. Null bytes
// hash like an empty text.
uint32_t fixtureTag(const char* bytes, size_t length) {
    // 32-bit FNV-1a.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; bytes && i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

// Returns 0 on success and 1 on failure. The fixture is cleared first and again on failure, so a
// caller gets either a complete fixture or an empty one. The error text is optional and is cut to
// errorSize.
int parseFixture(const char* json, size_t length, Fixture* fixture, char* error, size_t errorSize) {
    *fixture = Fixture();
    if (error && errorSize)
        error[0] = '\0';
    Parser p;
    p.fixture = fixture;
    int rc = 1;
    if (json == nullptr) {
        fail(&p, "no fixture text");
    } else {
        // The JSON library reports malformed input through exceptions; they
        // end here, so nothing is thrown past the loader.
        try {
            std::string text = escapeLoneSurrogates(json, length);
            // With exceptions turned off for syntax errors, malformed text comes back as a
            // discarded value. The catch below is for what can still throw, such as conversions
            // and allocation.
            Json doc = Json::parse(text, nullptr, false);
            if (doc.is_discarded())
                fail(&p, "malformed JSON");
            else
                rc = parseRoot(&p, doc);
        } catch (const std::exception& e) {
            fail(&p, std::string("malformed fixture: ") + e.what());
            rc = 1;
        }
    }
    // A recorded message means failure even if a caller lost the return code on the way.
    if (!p.error.empty())
        rc = 1;
    // Computed from the bytes as given, not from the rewritten text.
    if (rc == 0)
        fixture->tag = fixtureTag(json, length);
    if (rc != 0) {
        *fixture = Fixture();
        if (error && errorSize)
            snprintf(error, errorSize, "%s", p.error.c_str());
    }
    return rc;
}

// Reads the whole file and passes it to parseFixture. Binary mode keeps line ends as they are, so
// the tag matches the bytes on disk.
int loadFixtureFile(const char* path, Fixture* fixture, char* error, size_t errorSize) {
    *fixture = Fixture();
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (f == nullptr) {
        if (error && errorSize)
            snprintf(error, errorSize, "cannot open fixture \"%s\"", path ? path : "");
        return 1;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    int rc = parseFixture(text.data(), text.size(), fixture, error, errorSize);
    if (rc != 0 && error && errorSize) {
        // Built in a separate string, because snprintf must not read from the buffer it writes to.
        // The path cannot be null here, as the file was opened.
        std::string message = std::string(error) + " (in \"" + path + "\")";
        snprintf(error, errorSize, "%s", message.c_str());
    }
    return rc;
}

// --- Nodes ---

namespace {

// Stands in for generated nodes without a template and for nodes that match nothing, so
// nodeComponent has something to return in every case.
const Component kBlankComponent = [] {
    Component c;
    c.role.text = L"panel";
    c.roleEnUS.text = L"panel";
    c.states.text = L"enabled,visible,showing";
    c.statesEnUS = c.states;
    return c;
}();

// Null for a node without a generator or with a number out of range; callers check before using
// it.
const Generator* generatorOf(const Fixture* fx, const NodeId& node) {
    if (node.generator < 0 || node.generator >= static_cast<int32_t>(fx->generators.size()))
        return nullptr;
    return &fx->generators[node.generator];
}

// Level of node k in a breadth-first numbered tree of branching b.
int64_t treeLevel(int64_t k, int64_t b) {
    if (b == 1)
        return k;   // a chain; the loop below would take k steps
    // start is the first number of the level and width its size. For k = 5 and b = 2 the levels
    // begin at 0, 1 and 3; 5 is below 3 + 4, so the level is 2.
    int64_t start = 0;
    int64_t width = 1;
    int64_t level = 0;
    while (k >= start + width) {
        start += width;
        width *= b;
        ++level;
    }
    return level;
}

// Number of children of node k. In a tree the nodes on the last level, size - 1, have none; in a
// "wide" only node 0 has any; in a cycle each node has one, so walking down it does not end.
int64_t generatedChildEntries(const Generator* g, int64_t k) {
    switch (g->shape) {
    case kShapeChain:
        return k + 1 < g->size ? 1 : 0;
    case kShapeWide:
        return k == 0 ? g->size : 0;
    case kShapeTree:
        return treeLevel(k, g->branching) + 1 < g->size ? g->branching : 0;
    case kShapeCycle:
        return 1;
    }
    return 0;
}

}  // namespace

// Never null. A stored component comes first, then the generator's variant, then its template,
// then the blank component. With a variant every 3, ordinals 2, 5 and 8 use it. Made-up cells get
// the component they share, so their name and index must come from nodeName and nodeIndexInParent.
const Component* nodeComponent(const Fixture* fx, const NodeId& node) {
    if (node.component >= 0 && node.component < static_cast<int32_t>(fx->components.size()))
        return &fx->components[node.component];
    const Generator* g = generatorOf(fx, node);
    if (g && g->variantComponent >= 0 && (node.ordinal + 1) % g->variantEvery == 0)
        return &fx->components[g->variantComponent];
    if (g && g->templateComponent >= 0)
        return &fx->components[g->templateComponent];
    return &kBlankComponent;
}

// Generated nodes and made-up cells are present from the start; only a plain component can be
// late.
bool nodePresent(const Fixture* fx, const NodeId& node) {
    if (node.component < 0 || node.ordinal != 0)
        return true;
    int32_t after = fx->components[static_cast<size_t>(node.component)].appearsAfterMs;
    // The unsigned subtraction gives the right elapsed time even when the tick counter wraps
    // around to 0 in between.
    return after <= 0 || GetTickCount() - fx->clockStart >= static_cast<uint32_t>(after);
}

namespace {

// The children of a growing component that are there by now, counted up to
// `index` (-1: all); the entry `index` in `at` when there is one.
int64_t presentChildren(const Fixture* fx, const Component* c, int64_t index, NodeId* at) {
    int64_t seen = 0;
    for (const NodeId& child : c->children) {
        if (!nodePresent(fx, child))
            continue;
        // With an index of -1 this never matches, so the whole list is counted and at is not
        // touched; callers may pass null for it then. With children A, B and C and B still to
        // come, index 1 is C.
        if (seen == index) {
            *at = child;
            return seen;
        }
        ++seen;
    }
    return seen;
}

}  // namespace

// How many children can really be fetched, as opposed to the number nodeChildrenCount reports.
// Null entries count, and a "generate" entry counts as one child, its node 0.
int64_t nodeChildEntries(const Fixture* fx, const NodeId& node) {
    if (node.component >= 0 && nodeComponent(fx, node)->growing)
        return presentChildren(fx, nodeComponent(fx, node), -1, nullptr);
    if (node.component >= 0)
        return static_cast<int64_t>(nodeComponent(fx, node)->children.size());
    const Generator* g = generatorOf(fx, node);
    return g ? generatedChildEntries(g, node.ordinal) : 0;
}

// Null for an index out of range. For a growing component the index counts the children present
// now, so the same index may give another child later.
NodeId nodeChild(const Fixture* fx, const NodeId& node, int64_t index) {
    NodeId none;
    if (index < 0 || index >= nodeChildEntries(fx, node))
        return none;
    if (node.component >= 0 && nodeComponent(fx, node)->growing) {
        presentChildren(fx, nodeComponent(fx, node), index, &none);
        return none;
    }
    if (node.component >= 0)
        return nodeComponent(fx, node)->children[static_cast<size_t>(index)];
    // Not null here: without a generator nodeChildEntries gives 0, and the range check has already
    // returned.
    const Generator* g = generatorOf(fx, node);
    NodeId child = node;
    switch (g->shape) {
    case kShapeChain:
        child.ordinal = node.ordinal + 1;
        break;
    case kShapeWide:
        child.ordinal = index + 1;
        break;
    case kShapeTree:
        // Breadth-first numbering: with branching 3, child 1 of node 2 is 2 * 3 + 1 + 1 = 8.
        // nodeParent and nodeIndexInParent invert this formula, so the three have to change
        // together.
        child.ordinal = node.ordinal * g->branching + 1 + index;
        break;
    case kShapeCycle:
        // The last node leads back to node 0: with a length of 3, the child of node 2 is node 0.
        child.ordinal = (node.ordinal + 1) % g->size;
        break;
    }
    return child;
}

// The count the bridge reports, which the fixture may set to differ from the children that exist.
int32_t nodeChildrenCount(const Fixture* fx, const NodeId& node) {
    if (node.component >= 0 && nodeComponent(fx, node)->growing) {
        // What the fixture says, less the children still to come.
        const Component* c = nodeComponent(fx, node);
        int64_t missing = static_cast<int64_t>(c->children.size()) - presentChildren(fx, c, -1, nullptr);
        // If the fixture says 10, lists 3 children and one of them is still to come, the answer is
        // 9. It does not go below 0.
        return static_cast<int32_t>(std::max<int64_t>(0, c->childrenCount - missing));
    }
    if (node.component >= 0)
        return nodeComponent(fx, node)->childrenCount;
    int64_t n = nodeChildEntries(fx, node);
    // A generated shape may have more children than 32 bits can hold, so the count stops at
    // INT32_MAX.
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t nodeIndexInParent(const Fixture* fx, const NodeId& node) {
    if (node.component >= 0 && node.ordinal > 0) {
        // Undoes madeUpCellNode: the bits from 31 up are the row, the lower 31 the column. Row 2,
        // column 3 in 10 columns gives 23, the index a stored cell has there.
        int64_t cell = node.ordinal - 1;
        return static_cast<int32_t>((cell >> 31) * nodeComponent(fx, node)->madeUpColumns + (cell & 0x7FFFFFFF));
    }
    if (node.component >= 0)
        return nodeComponent(fx, node)->indexInParent;
    const Generator* g = generatorOf(fx, node);
    if (!g)
        return -1;
    if (node.ordinal == 0) {
        // Node 0 sits where the holder lists the generate entry.
        const Component* holder = g->holder.component >= 0 ? &fx->components[g->holder.component] : nullptr;
        if (holder) {
            for (size_t i = 0; i < holder->children.size(); ++i) {
                if (holder->children[i].generator == node.generator)
                    return static_cast<int32_t>(i);
            }
        }
        // A window's root or the target of a reference: no children list contains this generator.
        return -1;
    }
    switch (g->shape) {
    case kShapeWide:
        return static_cast<int32_t>(node.ordinal - 1);
    case kShapeTree:
        // For node 8 with branching 3 this is 7 % 3 = 1, the index it was reached by.
        return static_cast<int32_t>((node.ordinal - 1) % g->branching);
    default:
        // In a chain or a cycle each node is an only child.
        return 0;
    }
}

NodeId nodeParent(const Fixture* fx, const NodeId& node) {
    if (node.component >= 0)
        return nodeComponent(fx, node)->parent;
    const Generator* g = generatorOf(fx, node);
    if (!g)
        return NodeId();
    // This holds for a cycle too: node 0 reports the holder and not the last node, so walking up
    // leaves the cycle although walking down does not.
    if (node.ordinal == 0)
        return g->holder;
    NodeId parent = node;
    switch (g->shape) {
    case kShapeWide:
        parent.ordinal = 0;
        break;
    case kShapeTree:
        // Node 8 with branching 3 has the parent 7 / 3 = 2, rounded down.
        parent.ordinal = (node.ordinal - 1) / g->branching;
        break;
    default:
        parent.ordinal = node.ordinal - 1;
        break;
    }
    return parent;
}

// Nodes of one generator share its windowRoot, which is node 0 itself when the generator is the
// window's root.
NodeId nodeTopLevel(const Fixture* fx, const NodeId& node) {
    if (node.component >= 0)
        return nodeComponent(fx, node)->topLevel;
    const Generator* g = generatorOf(fx, node);
    return g ? g->windowRoot : NodeId();
}

NodeId madeUpCellNode(int32_t component, int32_t row, int32_t column) {
    NodeId node;
    node.component = component;
    // Row and column are packed into the ordinal, plus 1 so that cell 0,0 differs from ordinal 0,
    // the plain component. Row 2, column 3 gives 2 * 2147483648 + 3 + 1 = 4294967300. Decoders
    // have to subtract the 1 first.
    node.ordinal = (static_cast<int64_t>(row) << 31) + column + 1;
    return node;
}

// Made-up cells and generated nodes get their names from their numbers; other nodes have the
// stored name.
void nodeName(const Fixture* fx, const NodeId& node, SimText* text) {
    if (node.component >= 0 && node.ordinal > 0) {
        int64_t cell = node.ordinal - 1;
        wchar_t name[64];
        // Same wording as the name parseCell gives the first made-up cell, so the shared component
        // and the computed names agree.
        _snwprintf(name, 63, L"Cell %lld,%lld", static_cast<long long>(cell >> 31),
                   static_cast<long long>(cell & 0x7FFFFFFF));
        name[63] = 0;
        text->text = name;
        text->fill = false;
        return;
    }
    if (node.component >= 0 || !generatorOf(fx, node)) {
        *text = nodeComponent(fx, node)->name;
        return;
    }
    wchar_t number[32];
    _snwprintf(number, 31, L" %lld", static_cast<long long>(node.ordinal));
    number[31] = 0;
    // Prefix "Item" and ordinal 5 give "Item 5". A name in the template is not used for generated
    // nodes.
    text->text = generatorOf(fx, node)->namePrefix + number;
    text->fill = false;
}

// For a generated node the generator's own role counts, even if its template or variant has
// another.
void nodeRole(const Fixture* fx, const NodeId& node, SimText* text) {
    const Generator* g = node.component < 0 ? generatorOf(fx, node) : nullptr;
    if (g) {
        text->text = g->role;
        text->fill = false;
    } else {
        *text = nodeComponent(fx, node)->role;
    }
}

// A generator has a single role, so the answer is the same as in nodeRole.
void nodeRoleEnUS(const Fixture* fx, const NodeId& node, SimText* text) {
    const Generator* g = node.component < 0 ? generatorOf(fx, node) : nullptr;
    if (g) {
        text->text = g->role;
        text->fill = false;
    } else {
        *text = nodeComponent(fx, node)->roleEnUS;
    }
}

void nodeVirtualName(const Fixture* fx, const NodeId& node, SimText* text) {
    // Nodes with a computed name have no virtual name of their own and repeat the computed one.
    if ((node.component < 0 && generatorOf(fx, node)) || (node.component >= 0 && node.ordinal > 0))
        nodeName(fx, node, text);
    else
        *text = nodeComponent(fx, node)->virtualName;
}

// Writes a text into a buffer of capacity units; a null buffer or a capacity of 0 writes nothing.
void writeSimText(const SimText& text, wchar_t* out, size_t capacity) {
    if (out == nullptr || capacity == 0)
        return;
    // A fill uses the buffer to its last unit and leaves out the terminator: "ab" into 4 units
    // gives "abab" with no zero after it. Code that reads the result must go by the capacity.
    if (text.fill) {
        const std::wstring& unit = text.text.empty() ? std::wstring(L"X") : text.text;
        for (size_t i = 0; i < capacity; ++i)
            out[i] = unit[i % unit.size()];
        return;
    }
    // Leaves room for the terminator, so a text that is too long is cut to capacity - 1 units and
    // a capacity of 1 gives an empty string. What lies behind the terminator is not changed.
    size_t n = text.text.size() < capacity - 1 ? text.text.size() : capacity - 1;
    if (n)
        memcpy(out, text.text.data(), n * sizeof(wchar_t));
    out[n] = 0;
}
