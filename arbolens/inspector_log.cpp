#include "inspector_log.h"

#include <stdarg.h>
#include <stdlib.h>

FILE* inspectorLog = nullptr;

namespace {

const char kLogFileName[] = "arbolens.log";
const char kReportSeparator[] = "\n****************************************\n";

// Sizes include the terminator: a log line's composition buffer, and the
// size of one information report.
const size_t kLogLineSize = 1024;
const size_t kReportTextSize = 20480;

const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char timeOfDayBuffer[64];

// Formats into `buffer`; a text that does not fit goes to a heap copy of the
// exact size instead, so a long line is never cut. Returns the text (the
// buffer or `*spill`, which the caller frees), or null when formatting fails.
const char* composeText(char* buffer, size_t size, char** spill, const char* format, va_list args) {
    *spill = nullptr;
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(buffer, size, format, args);
    if (length < 0) {
        va_end(again);
        return nullptr;
    }
    if (static_cast<size_t>(length) < size) {
        va_end(again);
        return buffer;
    }
    *spill = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (*spill == nullptr) {
        va_end(again);
        return buffer;  // out of memory: the cut text is still better than none
    }
    vsnprintf(*spill, static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    return *spill;
}

}  // namespace

int openInspectorLog() {
    if (inspectorLog == nullptr)
        inspectorLog = fopen(kLogFileName, "w");
    return inspectorLog != nullptr ? 0 : -1;
}

const char* timeOfDayTextAt(const struct tm* local) {
    if (local == nullptr) {
        timeOfDayBuffer[0] = '\0';
        return timeOfDayBuffer;
    }
    int hour = local->tm_hour;
    const char* suffix = hour >= 12 ? "PM" : "AM";
    if (hour > 12)
        hour -= 12;
    if (hour == 0)
        hour = 12;
    // The asctime layout, built here so that an out-of-range field can never
    // index past the name tables.
    const char* weekday = local->tm_wday >= 0 && local->tm_wday < 7 ? kWeekdays[local->tm_wday] : "???";
    const char* month = local->tm_mon >= 0 && local->tm_mon < 12 ? kMonths[local->tm_mon] : "???";
    char asctimeText[64];
    snprintf(asctimeText, sizeof asctimeText, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", weekday, month,
             local->tm_mday, hour, local->tm_min, local->tm_sec, 1900 + local->tm_year);
    snprintf(timeOfDayBuffer, sizeof timeOfDayBuffer, "%.19s %s\n", asctimeText, suffix);
    return timeOfDayBuffer;
}

const char* timeOfDayText() {
    time_t now = time(nullptr);
    const struct tm* local = localtime(&now);
    return timeOfDayTextAt(local);
}

void logLine(FILE* stream, const char* format, ...) {
    if (stream == nullptr || format == nullptr)
        return;
    char buffer[kLogLineSize];
    char* spill = nullptr;
    va_list args;
    va_start(args, format);
    const char* text = composeText(buffer, sizeof buffer, &spill, format, args);
    va_end(args);
    if (text != nullptr)
        fputs(text, stream);
    fputc('\n', stream);
    fflush(stream);
    free(spill);
}

void showAndLog(HWND window, int controlId, FILE* stream, const char* format, ...) {
    if (window == nullptr || format == nullptr)
        return;
    // One report's worth; static so that the GUI thread's reserved stack is
    // kept for the tree walk.
    static char buffer[kReportTextSize];
    char* spill = nullptr;
    va_list args;
    va_start(args, format);
    const char* text = composeText(buffer, sizeof buffer, &spill, format, args);
    va_end(args);
    if (text == nullptr)
        text = "";
    SetDlgItemTextA(window, controlId, text);
    logEntry(stream, text);
    free(spill);
}

void logEntryBegin(FILE* stream) {
    if (stream == nullptr)
        return;
    fputs(kReportSeparator, stream);
    fprintf(stream, "%s\n", timeOfDayText());
}

void logEntry(FILE* stream, const char* text) {
    if (stream == nullptr || text == nullptr)
        return;
    fputs(kReportSeparator, stream);
    fprintf(stream, "%s\n", timeOfDayText());
    fprintf(stream, "%s\n", text);
    fflush(stream);
}
