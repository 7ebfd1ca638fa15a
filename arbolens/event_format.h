// The Event Monitor's texts: a row's cells, the JSON Lines of Save As and
// the tab-separated lines of Copy. Pure: no window, no bridge.
#pragma once

#include <stdint.h>

#include <string>

#include "event_capture.h"

// The cells of a row, in column order.
enum EventColumn : int {
    kColumnTime,
    kColumnEvent,
    kColumnComponent,
    kColumnOld,
    kColumnNew,
    kColumnVm,
    kEventColumnCount
};

extern const char* const kEventColumnTitles[kEventColumnCount];

// Seconds since the monitor opened, to the millisecond: "12.345".
std::wstring eventTimeText(const CapturedEvent& event, LONGLONG startTicks, LONGLONG ticksPerSecond);
// One cell as shown; the component cell is the label when it was read,
// "(not readable)" when it could not be, "" for an event without a source.
std::wstring eventCell(const CapturedEvent& event, int column, LONGLONG startTicks, LONGLONG ticksPerSecond);
// The row as Copy puts it: cells joined by tabs (tabs and line breaks in a
// cell become blanks), then CR LF.
std::wstring eventCopyLine(const CapturedEvent& event, LONGLONG startTicks, LONGLONG ticksPerSecond);
// The row as Save As writes it: one JSON object, UTF-8, then LF:
// {"t":1.234,"event":"state change","vm":1,"component":"OK [push button]","old":"a","new":"b"}.
// component is null without a source or when unreadable; old and new are
// null for kinds that carry none. `locator` (UTF-8), when not null, follows
// component: "locator":"Orders/frame:Orders/push button:OK"; without one
// the key is left out.
std::string eventJsonLine(const CapturedEvent& event, LONGLONG startTicks, LONGLONG ticksPerSecond,
                          const std::string* locator = nullptr);

// "1,234,567".
std::string groupedNumber(int64_t value);
