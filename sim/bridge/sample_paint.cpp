/*
 * Paints a window's fixture components with GDI, using system colours and control shapes. The walk
 * keeps its own stack and takes parents before children, so a container's background is laid down
 * before its contents. Each component's role picks a look, its parent's look can refine that, and
 * its screen bounds are shifted to client coordinates before drawing. The focus frame comes last
 * so that no component covers it. Limits on depth, children, visits and drawn components keep the
 * work bounded even if the tree loops.
 */
#include "sample_paint.h"

#include <wchar.h>

#include <string>
#include <vector>

namespace {

// How a component is drawn, by its role (en_US where the fixture gives it).
enum Look {
    kLookOutline,     // frames, panels, panes, viewports and any role not below
    kLookLabel,
    kLookButton,
    kLookCheckBox,
    kLookRadio,
    kLookTextField,
    kLookTable,
    kLookList,
    kLookTree,
    kLookMenuBar,
    kLookMenu,
    kLookSlider,
    kLookScrollBar,
    kLookCell,        // a label inside a table
    kLookItem,        // a label inside a list
    kLookRow,         // a label inside a tree
};

struct RoleLook {
    const wchar_t* role;
    Look look;
};

const RoleLook kRoleLooks[] = {
    {L"label", kLookLabel},          {L"push button", kLookButton},     {L"toggle button", kLookButton},
    {L"page tab", kLookButton},      {L"check box", kLookCheckBox},     {L"radio button", kLookRadio},
    {L"text", kLookTextField},       {L"password text", kLookTextField}, {L"combo box", kLookTextField},
    {L"spin box", kLookTextField},   {L"table", kLookTable},            {L"list", kLookList},
    {L"tree", kLookTree},            {L"menu bar", kLookMenuBar},       {L"menu", kLookMenu},
    {L"menu item", kLookMenu},       {L"slider", kLookSlider},          {L"scroll bar", kLookScrollBar},
};

// Walk limits: far beyond any fixture drawn on a screen.
const int kMaxPaintDepth = 256;
// Applies to each parent separately; of a longer child list the first 2000 are kept.
const int64_t kMaxPaintedChildren = 2000;
const int kMaxVisitedComponents = 20000;

// `parent` is the look already worked out for the parent, not its role. It matters only for
// labels: under a tree a label becomes a row, and a label under that row becomes a row as well,
// which carries the look down nested levels. The localized role is consulted only when the en_US
// one is empty, and a role missing from the table stays an outline.
Look lookOf(const Fixture* fixture, const NodeId& node, Look parent) {
    SimText role;
    nodeRoleEnUS(fixture, node, &role);
    if (role.text.empty())
        nodeRole(fixture, node, &role);
    Look look = kLookOutline;
    for (const RoleLook& entry : kRoleLooks) {
        if (_wcsicmp(role.text.c_str(), entry.role) == 0)
            look = entry.look;
    }
    if (look == kLookLabel) {
        if (parent == kLookTable)
            return kLookCell;
        if (parent == kLookList)
            return kLookItem;
        if (parent == kLookTree || parent == kLookRow)
            return kLookRow;
    }
    return look;
}

// Matches whole items of the comma-separated list, so "checked" is not found in "unchecked". The
// comparison is case-sensitive and trims no spaces. The en_US states are used when there are any,
// otherwise the localized ones.
bool hasState(const Component* c, const wchar_t* state) {
    const std::wstring& states = c->statesEnUS.text.empty() ? c->states.text : c->statesEnUS.text;
    size_t length = wcslen(state);
    size_t at = 0;
    while (at <= states.size()) {
        size_t end = states.find(L',', at);
        if (end == std::wstring::npos)
            end = states.size();
        if (end - at == length && states.compare(at, length, state) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// The brush from GetSysColorBrush belongs to the system and must not be deleted; the same holds in
// frame().
void fill(HDC dc, const RECT& r, int sysColour) {
    FillRect(dc, &r, GetSysColorBrush(sysColour));
}

void frame(HDC dc, const RECT& r, int sysColour) {
    FrameRect(dc, &r, GetSysColorBrush(sysColour));
}

// DT_NOPREFIX makes an ampersand in a name show as itself instead of underlining the next letter.
// The transparent mode keeps the fill underneath visible, such as a selection's highlight. The
// text colour and background mode stay set in the DC afterwards.
void text(HDC dc, const std::wstring& s, RECT r, UINT format, int sysColour) {
    if (s.empty())
        return;
    SetTextColor(dc, GetSysColor(sysColour));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, format | DT_NOPREFIX);
}

RECT inset(RECT r, int by) {
    InflateRect(&r, -by, -by);
    return r;
}

std::wstring nameOf(const Fixture* fixture, const NodeId& node) {
    SimText name;
    nodeName(fixture, node, &name);
    return name.text;
}

// A table whose cells are not components with bounds of their own (the
// simulator makes them up): the grid is spread over the table's rectangle,
// the column header's row first.
void drawTableGrid(HDC dc, const Fixture* fixture, const Component* c, const RECT& r) {
    // An index outside the fixture's tables means the component has no table data, and its plain
    // background is left as it is.
    if (c->table < 0 || c->table >= static_cast<int32_t>(fixture->tables.size()))
        return;
    const TableFixture& table = fixture->tables[static_cast<size_t>(c->table)];
    int32_t tables = static_cast<int32_t>(fixture->tables.size());
    const TableFixture* header = table.columnHeader >= 0 && table.columnHeader < tables
                                  ? &fixture->tables[static_cast<size_t>(table.columnHeader)]
                                  : nullptr;
    // The caps of 64 columns and 256 rows bound the loops, whatever size the fixture claims.
    int columns = table.columns > 0 ? (table.columns < 64 ? table.columns : 64) : 0;
    // Only the first row of the header table is ever drawn, and only if it has stored cells.
    int headerRows = header != nullptr && header->storedRows > 0 ? 1 : 0;
    int rows = table.rows < 256 ? table.rows : 256;
    // Has to come before the width is computed, which divides by `columns`.
    if (columns == 0 || rows + headerRows == 0)
        return;
    // The division drops the remainder: three columns in 100 pixels are 33 wide each, leaving one
    // pixel free at the right.
    int width = (r.right - r.left) / columns;
    int height = 20;
    for (int row = 0; row < rows + headerRows; ++row) {
        const TableFixture* source = row < headerRows ? header : &table;
        int sourceRow = row < headerRows ? 0 : row - headerRows;
        for (int column = 0; column < columns; ++column) {
            RECT cell = {r.left + column * width, r.top + row * height, r.left + (column + 1) * width,
                         r.top + (row + 1) * height};
            // All cells of a row share the same bottom, so the grid stops before a row that does
            // not fit whole. A table 70 pixels high shows three rows of 20.
            if (cell.bottom > r.bottom)
                return;
            if (row < headerRows)
                fill(dc, cell, COLOR_BTNFACE);
            frame(dc, cell, COLOR_BTNSHADOW);
            std::wstring name;
            // A table may claim more rows or columns than it stores; cells beyond the stored ones
            // get a frame and no text.
            if (sourceRow < source->storedRows && column < source->storedColumns) {
                // Cells lie row by row with `storedColumns` as the stride, not `columns`: with
                // four stored columns, row 2 and column 1 is index 9.
                const CellFixture& stored =
                    source->cells[static_cast<size_t>(sourceRow * source->storedColumns + column)];
                if (stored.context >= 0 && stored.context < static_cast<int32_t>(fixture->components.size()))
                    name = fixture->components[static_cast<size_t>(stored.context)].name.text;
            }
            text(dc, name, inset(cell, 3), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, COLOR_WINDOWTEXT);
        }
    }
}

// Reads value[0] as the current value, value[1] as the maximum and value[2] as the minimum. If one
// is absent, or the range is empty, the thumb stays at the left end. For 30 in 0 to 120 on a
// rectangle from 0 to 208, the track runs from 4 to 204, the position is 0.25 and the thumb is
// centred on 54.
void drawSlider(HDC dc, const Component* c, const RECT& r) {
    RECT track = {r.left + 4, (r.top + r.bottom) / 2 - 2, r.right - 4, (r.top + r.bottom) / 2 + 2};
    DrawEdge(dc, &track, EDGE_SUNKEN, BF_RECT);
    double position = 0;
    if (c->hasValue[0] && c->hasValue[1] && c->hasValue[2]) {
        double current = _wtof(c->value[0].text.c_str());
        double maximum = _wtof(c->value[1].text.c_str());
        double minimum = _wtof(c->value[2].text.c_str());
        if (maximum > minimum)
            position = (current - minimum) / (maximum - minimum);
        // A current value outside its range is held at the nearer end, so that the thumb stays on
        // the track.
        if (position < 0)
            position = 0;
        if (position > 1)
            position = 1;
    }
    int x = track.left + static_cast<int>(position * (track.right - track.left));
    RECT thumb = {x - 5, r.top + 1, x + 5, r.bottom - 1};
    DrawFrameControl(dc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
}

// Draws the component alone; its children are left to the walk in paintComponents, which comes to
// them later. `r` is in client coordinates and not empty, as clientRect guarantees.
void drawComponent(HDC dc, const Fixture* fixture, const NodeId& node, const Component* c, Look look,
                   const RECT& r) {
    std::wstring name = nameOf(fixture, node);
    switch (look) {
    case kLookLabel:
        text(dc, name, r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, COLOR_WINDOWTEXT);
        break;
    case kLookButton: {
        RECT face = r;
        // Toggle buttons and page tabs share this look, so "checked" shows as pushed in just as
        // "pressed" does.
        UINT state = DFCS_BUTTONPUSH | (hasState(c, L"pressed") || hasState(c, L"checked") ? DFCS_PUSHED : 0);
        DrawFrameControl(dc, &face, DFC_BUTTON, state);
        text(dc, name, r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS,
             hasState(c, L"enabled") ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        break;
    }
    case kLookCheckBox:
    case kLookRadio: {
        // The box follows the height between 6 and 13 pixels: a height of 20 gives 13, 15 gives 9,
        // and 8 would give 2 but is raised to 6.
        int side = r.bottom - r.top - 6 < 13 ? r.bottom - r.top - 6 : 13;
        if (side < 6)
            side = 6;
        RECT box = {r.left + 2, (r.top + r.bottom - side) / 2, r.left + 2 + side, (r.top + r.bottom + side) / 2};
        UINT state = (look == kLookCheckBox ? DFCS_BUTTONCHECK : DFCS_BUTTONRADIO) |
                     (hasState(c, L"checked") ? DFCS_CHECKED : 0);
        DrawFrameControl(dc, &box, DFC_BUTTON, state);
        RECT rest = {box.right + 4, r.top, r.right, r.bottom};
        text(dc, name, rest, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, COLOR_WINDOWTEXT);
        break;
    }
    case kLookTextField: {
        fill(dc, r, COLOR_WINDOW);
        RECT edge = r;
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
        std::wstring content;
        if (c->text >= 0 && c->text < static_cast<int32_t>(fixture->texts.size()))
            content = fixture->texts[static_cast<size_t>(c->text)].content.text;
        // A tall field counts as multi-line even without a line break, so its text starts at the
        // top and wraps; otherwise it is one line, centred vertically.
        bool multiLine = content.find(L'\n') != std::wstring::npos || r.bottom - r.top > 30;
        text(dc, content, inset(r, 3), multiLine ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE | DT_VCENTER,
             COLOR_WINDOWTEXT);
        break;
    }
    case kLookTable:
        fill(dc, r, COLOR_WINDOW);
        frame(dc, r, COLOR_BTNSHADOW);
        // Children with bounds of their own are drawn by the walk, and a grid underneath would
        // clash with them.
        if (nodeChildEntries(fixture, node) == 0)
            drawTableGrid(dc, fixture, c, r);
        break;
    case kLookList:
    case kLookTree:
        fill(dc, r, COLOR_WINDOW);
        frame(dc, r, COLOR_BTNSHADOW);
        break;
    case kLookCell:
        if (hasState(c, L"selected"))
            fill(dc, r, COLOR_HIGHLIGHT);
        frame(dc, r, COLOR_BTNSHADOW);
        text(dc, name, inset(r, 2), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
             hasState(c, L"selected") ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        break;
    case kLookItem:
    case kLookRow: {
        bool selected = hasState(c, L"selected");
        RECT row = r;
        if (look == kLookRow) {
            // The expander of a row that has rows below it, then its text.
            RECT box = {r.left + 2, (r.top + r.bottom) / 2 - 4, r.left + 11, (r.top + r.bottom) / 2 + 5};
            if (hasState(c, L"expandable")) {
                frame(dc, box, COLOR_BTNSHADOW);
                RECT bar = {box.left + 2, (box.top + box.bottom) / 2, box.right - 2, (box.top + box.bottom) / 2 + 1};
                fill(dc, bar, COLOR_WINDOWTEXT);
                // The bar alone reads as a minus for an open row; the stem turns it into a plus
                // for a collapsed one.
                if (hasState(c, L"collapsed")) {
                    RECT stem = {(box.left + box.right) / 2, box.top + 2, (box.left + box.right) / 2 + 1,
                                 box.bottom - 2};
                    fill(dc, stem, COLOR_WINDOWTEXT);
                }
            }
            // The shift applies to rows without an expander too, so names on one level line up and
            // the highlight leaves the expander's space clear.
            row.left += 14;
        }
        if (selected)
            fill(dc, row, COLOR_HIGHLIGHT);
        text(dc, name, inset(row, 1), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS,
             selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        break;
    }
    case kLookMenuBar:
        fill(dc, r, COLOR_MENU);
        break;
    case kLookMenu:
        text(dc, name, r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS, COLOR_MENUTEXT);
        break;
    case kLookSlider:
        drawSlider(dc, c, r);
        break;
    case kLookScrollBar:
        fill(dc, r, COLOR_SCROLLBAR);
        frame(dc, r, COLOR_BTNSHADOW);
        break;
    case kLookOutline:
    default:
        frame(dc, r, COLOR_BTNSHADOW);
        break;
    }
}

// The component's rectangle in client coordinates; false for bounds that
// no screen shows (empty, or so far out that the arithmetic would overflow).
bool clientRect(const Component* c, POINT origin, RECT* r) {
    // With each bound held to 2^24 in size, left plus width is at most 2^25 before the origin is
    // taken off, far inside 32 bits.
    const int32_t kFar = 1 << 24;
    const int32_t* b = c->bounds;
    if (b[2] <= 0 || b[3] <= 0 || b[2] > kFar || b[3] > kFar || b[0] < -kFar || b[0] > kFar || b[1] < -kFar ||
        b[1] > kFar)
        return false;
    // Bounds are left, top, width and height on the screen. With the client origin at 100, a left
    // of 300 and a width of 50 become 200 to 250. `r` is written only on success, which
    // paintComponents relies on.
    r->left = b[0] - origin.x;
    r->top = b[1] - origin.y;
    r->right = r->left + b[2];
    r->bottom = r->top + b[3];
    return true;
}

// `look` is the parent's look, kept for lookOf to refine this node's own; the root is given the
// outline look. `depth` counts from 0 at the root.
struct Pending {
    NodeId node;
    Look look;
    int depth;
};

}  // namespace

// Asked of the system on each call, so a changed colour scheme shows at the next paint.
COLORREF focusFrameColour() {
    return GetSysColor(COLOR_HIGHLIGHT);
}

// Returns how many components the walk drew; a focused component drawn separately afterwards is
// not counted. The DC gets its earlier font back before the return.
int paintComponents(const PaintTarget* target, const Fixture* fixture, const WindowFixture* window,
                    const NodeId& focused) {
    HDC dc = target->dc;
    HGDIOBJ oldFont = target->font != nullptr ? SelectObject(dc, target->font) : nullptr;
    fill(dc, target->clip, COLOR_BTNFACE);
    int drawn = 0;
    // An empty rectangle means that the focused component has not been placed yet. clientRect
    // never succeeds with an empty one, so the two cases cannot be confused.
    RECT focusRect = {0, 0, 0, 0};
    // Pre-order, parents under their children; the stack holds what is left.
    std::vector<Pending> stack;
    if (!isNullNode(window->root))
        stack.push_back({window->root, kLookOutline, 0});
    // Components out of sight count too, so that a paint stays short
    // whatever the tree's shape.
    int visited = 0;
    while (!stack.empty() && drawn < kMaxPaintedComponents && visited < kMaxVisitedComponents) {
        ++visited;
        // Copied before the pop, which destroys the stack's element.
        Pending at = stack.back();
        stack.pop_back();
        const Component* c = nodeComponent(fixture, at.node);
        Look look = lookOf(fixture, at.node, at.look);
        RECT r = {0, 0, 0, 0};
        RECT visible;
        bool placed = clientRect(c, target->clientOrigin, &r);
        if (placed && IntersectRect(&visible, &r, &target->clip)) {
            drawComponent(dc, fixture, at.node, c, look, r);
            ++drawn;
        }
        // Recorded even when the component lies outside the clip, so that the step after the walk
        // does not take it for one that was missed.
        if (placed && !isNullNode(focused) && sameNode(focused, at.node))
            focusRect = r;
        // The node itself has been drawn by now; only its children are dropped, so the deepest
        // level visited is 255.
        if (at.depth + 1 >= kMaxPaintDepth)
            continue;
        int64_t n = nodeChildEntries(fixture, at.node);
        if (n > kMaxPaintedChildren)
            n = kMaxPaintedChildren;
        // Pushed last to first because the stack hands them back reversed: child 0 is drawn first,
        // and later siblings paint over earlier ones where they overlap.
        for (int64_t i = n; i-- > 0;) {
            NodeId child = nodeChild(fixture, at.node, i);
            if (!isNullNode(child) && !sameNode(child, at.node))
                stack.push_back({child, look, at.depth + 1});
        }
    }
    // A focused component that the walk did not meet (one no children list
    // holds, such as a popup) is drawn by its own bounds.
    if (!isNullNode(focused) && IsRectEmpty(&focusRect)) {
        // The parent is not known here, so a label gets the plain label look even if it belongs to
        // a list or tree. With unusable bounds the rectangle stays empty and no focus frame is
        // drawn.
        const Component* c = nodeComponent(fixture, focused);
        if (clientRect(c, target->clientOrigin, &focusRect))
            drawComponent(dc, fixture, focused, c, lookOf(fixture, focused, kLookOutline), focusRect);
    }
    if (!IsRectEmpty(&focusRect)) {
        // This brush is created here and so must be deleted here, unlike the system's brushes used
        // by fill() and frame().
        HBRUSH brush = CreateSolidBrush(focusFrameColour());
        FrameRect(dc, &focusRect, brush);
        // FrameRect draws a border one unit wide; the second, one pixel further in, makes it two.
        RECT inner = inset(focusRect, 1);
        FrameRect(dc, &inner, brush);
        DeleteObject(brush);
    }
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    return drawn;
}
