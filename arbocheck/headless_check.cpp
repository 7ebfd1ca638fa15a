#include "headless_check.h"

#include <windows.h>

#include <string.h>

#include "tree_walk.h"

namespace {

struct OpenComponent {
    int nextChild;       // the index its next child is given
    std::string label;   // "name [role]", UTF-8
};

struct HeadlessState {
    const HeadlessOptions* options;
    CheckReport* report;
    CheckRun run;
    std::vector<OpenComponent> open;  // the path from the current window's root
    std::string title;                // of the top-level window being walked
    bool windowOpen;                  // a root was added since the title was set
};

void closeTo(HeadlessState* state, size_t depth) {
    while (state->open.size() > depth) {
        state->open.pop_back();
        checkLeave(&state->run);
    }
}

bool isShortAscii(const wchar_t* text, size_t capacity, size_t* length) {
    size_t i = 0;
    while (i < capacity && text[i] != L'\0') {
        if (text[i] >= 0x80)
            return false;
        ++i;
    }
    *length = i;
    return true;
}

// The walk's label is the tree's "name [role]", which gives an unnamed
// component a leading space; arbocheck's texts and locators write it as
// "[role]", so that " / " alone separates the steps of a path.
std::string labelOf(const ContextInfo* info, const char* walkLabel) {
    if (info == nullptr)
        return walkLabel;  // the walk's error text, plain ASCII
    if (info->name[0] == L'\0')
        return "[" + toUtf8(info->role, 256) + "]";
    // Plain ASCII names and roles, most of what a bridge sends, read the same
    // in the walk's label as in UTF-8, unless the walk had to cut it.
    size_t nameLength = 0;
    size_t roleLength = 0;
    if (isShortAscii(info->name, 1024, &nameLength) && isShortAscii(info->role, 256, &roleLength) &&
        nameLength + roleLength + 3 < 1024)
        return walkLabel;
    return toUtf8(info->name, 1024) + " [" + toUtf8(info->role, 256) + "]";
}

void copyBounds(const ContextInfo* info, int32_t bounds[4]) {
    bounds[0] = info != nullptr ? info->x : 0;
    bounds[1] = info != nullptr ? info->y : 0;
    bounds[2] = info != nullptr ? info->width : 0;
    bounds[3] = info != nullptr ? info->height : 0;
}

void addFindings(HeadlessState* state, CheckFindings found, const ContextInfo* info) {
    for (int rule = 0; rule < kCheckRuleCount; ++rule) {
        if ((found & (1u << rule)) == 0)
            continue;
        ReportFinding finding;
        finding.rule = static_cast<CheckRuleId>(rule);
        finding.window = static_cast<int>(state->report->windows.size()) - 1;
        // The root's own index is not part of the path.
        for (size_t i = 1; i < state->open.size(); ++i)
            finding.path.push_back(state->open[i - 1].nextChild - 1);
        for (const OpenComponent& component : state->open)
            finding.labels.push_back(component.label);
        finding.readable = info != nullptr;
        if (info != nullptr) {
            finding.name = toUtf8(info->name, 1024);
            finding.role = toUtf8(info->role_en_US, 256);
        }
        copyBounds(info, finding.bounds);
        state->report->findings.push_back(std::move(finding));
    }
}

HTREEITEM addItem(void* context, HTREEITEM, int depth, const char* label, NodeRecord* record,
                  const ContextInfo* info) {
    HeadlessState* state = static_cast<HeadlessState*>(context);
    CheckReport* report = state->report;
    if (record == nullptr) {
        // A cut marker: not a component.
        if (!report->windows.empty())
            report->windows.back().cut = true;
        return nullptr;
    }
    if (depth == 1) {
        closeTo(state, 0);
        checkBeginWindow(&state->run);
        report->windows.push_back({state->title, record->vmId, 0, false});
    } else {
        closeTo(state, static_cast<size_t>(depth - 1));
    }
    int givenIndex = -1;
    if (!state->open.empty())
        givenIndex = state->open.back().nextChild++;
    const ContextInfo* readable = record->context != 0 ? info : nullptr;
    CheckFindings found = checkEnter(&state->run, record->vmId, record->context, readable, givenIndex);
    state->open.push_back({0, labelOf(readable, label)});
    ++report->windows.back().components;
    addFindings(state, found, readable);
    if (state->options->keepTree) {
        ReportNode node;
        node.window = static_cast<int>(report->windows.size()) - 1;
        node.depth = depth;
        node.readable = readable != nullptr;
        if (readable != nullptr) {
            node.name = toUtf8(readable->name, 1024);
            node.role = toUtf8(readable->role_en_US, 256);
            node.states = toUtf8(readable->states_en_US, 256);
        }
        copyBounds(readable, node.bounds);
        report->tree.push_back(std::move(node));
    }
    // Any handle but null: the walk goes on into the children.
    return reinterpret_cast<HTREEITEM>(static_cast<INT_PTR>(depth));
}

std::wstring upper(const std::wstring& text) {
    std::wstring result = text;
    if (!result.empty())
        CharUpperBuffW(&result[0], static_cast<DWORD>(result.size()));
    return result;
}

std::wstring windowTitle(HWND window) {
    int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return L"";
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(window, &title[0], length + 1);
    title.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return title;
}

struct Enumeration {
    TreeWalk* walk;
    HeadlessState* state;
    std::wstring wanted;  // upper case
};

BOOL CALLBACK visitWindow(HWND window, LPARAM extra) {
    Enumeration* enumeration = reinterpret_cast<Enumeration*>(extra);
    std::wstring title = windowTitle(window);
    if (enumeration->state->options->filterTitle && upper(title).find(enumeration->wanted) == std::wstring::npos)
        return TRUE;
    enumeration->state->title = toUtf8(title.c_str(), title.size());
    walkTopLevelWindow(enumeration->walk, window);
    return TRUE;
}

}  // namespace

std::string toUtf8(const wchar_t* text, size_t capacity) {
    if (text == nullptr)
        return "";
    size_t units = wcsnlen(text, capacity);
    if (units == 0)
        return "";
    // Lone surrogates become U+FFFD: the output stays valid UTF-8.
    std::wstring clean(text, units);
    for (size_t i = 0; i < clean.size(); ++i) {
        wchar_t c = clean[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 && clean[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (high || low)
            clean[i] = 0xFFFD;
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()), nullptr, 0, nullptr,
                                   nullptr);
    if (size <= 0)
        return "";
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()), &result[0], size, nullptr,
                        nullptr);
    return result;
}

int runHeadlessCheck(const HeadlessOptions* options, CheckReport* report) {
    *report = CheckReport();
    HeadlessState* state = new HeadlessState();
    state->options = options;
    state->report = report;
    if (checkRunInit(&state->run) != 0) {
        delete state;
        return -1;
    }
    // Large (a ContextInfo inside): on the heap.
    TreeWalk* walk = new TreeWalk();
    RecordStore records = {};
    WalkSink sink = {state, addItem, nullptr};
    beginWalk(walk, &sink, &records);
    walk->dropFinished = true;
    Enumeration enumeration = {walk, state, upper(options->title)};
    EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&enumeration));
    endWalk(walk);
    closeTo(state, 0);
    // Nothing is left with dropFinished; this gives back whatever is.
    releaseRecords(&records);
    trimRecords(&records);
    report->components = state->run.components;
    for (int level = 0; level < kCheckLevelCount; ++level)
        report->counts[level] = state->run.findings[level];
    checkRunFree(&state->run);
    delete walk;
    delete state;
    return 0;
}
