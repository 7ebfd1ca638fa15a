/*
 * Formats captured events as list cells, as tab-separated lines for copying and as JSON lines, and
 * groups the digits of numbers. eventCell is the common source: the copy line joins its cells,
 * while the JSON line takes only the time and the event's name in cell form and reads label and
 * values directly, so that absent ones become null. Times count from the `startTicks` the caller
 * passes.
 */
#include "event_format.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "ansi_text.h"
#include "json_text.h"

const char* const kEventColumnTitles[kEventColumnCount] = {"Time", "Event", "Component", "Old value", "New value",
                                                           "VM"};

namespace {

std::wstring valueText(const wchar_t* value, bool cut) {
    std::wstring text(value, wcsnlen(value, kEventTextUnits));
    if (cut)
        text += L"...";
    return text;
}

std::wstring widen(const char* text) {
    std::wstring out;
    // Through unsigned char, so a byte above 0x7F is not sign-extended: 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (const char* p = text; *p; ++p)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return out;
}

}  // namespace

std::wstring eventTimeText(const CapturedEvent& event, LONGLONG startTicks, LONGLONG ticksPerSecond) {
    LONGLONG elapsed = event.ticks - startTicks;
    if (elapsed < 0)
        elapsed = 0;
    // Ticks per millisecond, at least 1 to avoid dividing by zero. At 10,000,000 ticks a second,
    // 12,345,678 ticks are 1234 ms, shown as 1.234.
    long long ms = static_cast<long long>(elapsed / (ticksPerSecond / 1000 > 0 ? ticksPerSecond / 1000 : 1));
    wchar_t text[32];
    _snwprintf(text, 32, L"%lld.%03lld", ms / 1000, ms % 1000);
    text[31] = L'\0';
    return text;
}

std::wstring eventCell(const CapturedEvent& event, int column, LONGLONG startTicks, LONGLONG ticksPerSecond) {
    switch (column) {
    case kColumnTime:
        return eventTimeText(event, startTicks, ticksPerSecond);
    case kColumnEvent:
        return event.kind >= 0 && event.kind < kEventKindCount ? widen(kEventKinds[event.kind].label) : L"";
    case kColumnComponent:
        // A shutdown event concerns the whole VM, so its cell stays blank instead of saying that a
        // component is missing.
        if (event.kind == kEventJavaShutdown)
            return L"";
        if (event.labelState == kLabelRead)
            return std::wstring(event.label, wcsnlen(event.label, kEventLabelUnits));
        // "(no component)" needs both a zero source and an empty label; other failures read "(not
        // readable)". A label not read yet gives a blank cell.
        if (event.labelState == kLabelFailed)
            return event.source == 0 && event.label[0] == L'\0' ? L"(no component)" : L"(not readable)";
        return L"";
    case kColumnOld:
        return event.hasValues ? valueText(event.oldValue, event.oldCut != 0) : L"";
    case kColumnNew:
        return event.hasValues ? valueText(event.newValue, event.newCut != 0) : L"";
    case kColumnVm: {
        wchar_t text[16];
        _snwprintf(text, 16, L"%d", static_cast<int>(event.vm));
        text[15] = L'\0';
        return text;
    }
    default:
        return L"";
    }
}

std::wstring eventCopyLine(const CapturedEvent& event, LONGLONG startTicks, LONGLONG ticksPerSecond) {
    std::wstring line;
    for (int column = 0; column < kEventColumnCount; ++column) {
        if (column > 0)
            line += L'\t';
        // Separators inside a cell become spaces, so an event stays one line with a fixed number
        // of columns.
        for (wchar_t c : eventCell(event, column, startTicks, ticksPerSecond))
            line += c == L'\t' || c == L'\r' || c == L'\n' ? L' ' : c;
    }
    line += L"\r\n";
    return line;
}

std::string eventJsonLine(const CapturedEvent& event, LONGLONG startTicks, LONGLONG ticksPerSecond,
                          const std::string* locator) {
    std::string line = "{\"t\":";
    // Unquoted, so the time is a JSON number such as 1.234.
    line += wideToUtf8(eventTimeText(event, startTicks, ticksPerSecond));
    line += ",\"event\":";
    appendJsonString(&line, eventCell(event, kColumnEvent, startTicks, ticksPerSecond));
    char vm[24];
    snprintf(vm, sizeof vm, ",\"vm\":%d", static_cast<int>(event.vm));
    line += vm;
    line += ",\"component\":";
    if (event.labelState == kLabelRead)
        appendJsonString(&line, std::wstring(event.label, wcsnlen(event.label, kEventLabelUnits)));
    else
        line += "null";
    // Without a locator the key is left out altogether, unlike the other fields, which are written
    // as null.
    if (locator != nullptr) {
        line += ",\"locator\":";
        appendJsonString(&line, *locator);
    }
    line += ",\"old\":";
    // null means that the kind has no values; an empty string is a value that was empty.
    if (event.hasValues)
        appendJsonString(&line, valueText(event.oldValue, event.oldCut != 0));
    else
        line += "null";
    line += ",\"new\":";
    if (event.hasValues)
        appendJsonString(&line, valueText(event.newValue, event.newCut != 0));
    else
        line += "null";
    line += "}\n";
    return line;
}

std::string groupedNumber(int64_t value) {
    char digits[32];
    snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value < 0 ? -value : value));
    std::string out = value < 0 ? "-" : "";
    size_t n = strlen(digits);
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        // A comma follows a digit when the digits left are a multiple of three, but not the last
        // digit: 1234567 gets one with 6 left and one with 3 left, giving 1,234,567.
        if ((n - i - 1) % 3 == 0 && i + 1 < n)
            out += ',';
    }
    return out;
}
