// The log: time stamps on a fixed clock, the start line, and the report
// entries that showAndLog appends, read back from the file as bytes.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "inspector_log.h"
#include "test_support.h"

namespace {

// Checks the log from the inside out: first the time text alone, then single log lines, then whole
// reports that go to an edit control and the log together. Fixed times come from makeTime, so the
// expected strings can be written out in full. LogFile gives each test a fresh file and
// ReportWindow adds a real window on top of it. Stamps that come from the running clock are cut
// out by withoutTimeStamps before the comparison.
struct tm makeTime(int year, int month, int day, int weekday, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // The weekday is taken as given, 0 for Sunday, and not worked out from the date, so each
    // caller must pass a matching one.
    t.tm_wday = weekday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

struct ClockCase {
    const char* what;
    struct tm time;
    const char* expected;
};

// Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 01 PM. A day below ten is padded with a space, an
// hour with a zero.
TEST(TimeOfDayText, TwelveHourClockInAsctimeLayout) {
    const ClockCase cases[] = {
        {"half past midnight", makeTime(2026, 12, 21, 1, 0, 30, 5), "Mon Dec 21 12:30:05 AM\n"},
        {"a minute to noon", makeTime(2026, 12, 21, 1, 11, 59, 59), "Mon Dec 21 11:59:59 AM\n"},
        {"half past noon", makeTime(2026, 12, 21, 1, 12, 30, 0), "Mon Dec 21 12:30:00 PM\n"},
        {"five past one", makeTime(2026, 12, 21, 1, 13, 5, 9), "Mon Dec 21 01:05:09 PM\n"},
        {"late evening", makeTime(2027, 1, 2, 6, 23, 0, 0), "Sat Jan  2 11:00:00 PM\n"},
        {"a day below ten", makeTime(2026, 3, 9, 1, 8, 7, 6), "Mon Mar  9 08:07:06 AM\n"},
        {"first of the month, Sunday", makeTime(2026, 11, 1, 0, 1, 0, 0), "Sun Nov  1 01:00:00 AM\n"},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ts::visible(timeOfDayTextAt(&c.time)), ts::visible(c.expected));
    }
}

TEST(TimeOfDayText, OutOfRangeFieldsDoNotReadPastTheNameTables) {
    struct tm broken = makeTime(2026, 13, 5, 9, 10, 0, 0);
    EXPECT_STREQ(timeOfDayTextAt(&broken), "??? ???  5 10:00:00 AM\n");
}

TEST(TimeOfDayText, CurrentTimeHasTheSameShape) {
    const char* text = timeOfDayText();
    // Fatal on a wrong length, because the fixed positions below are only meaningful in a text of
    // 22 characters plus the newline.
    ASSERT_EQ(strlen(text), 23u);
    EXPECT_EQ(text[3], ' ');
    EXPECT_EQ(text[13], ':');
    EXPECT_EQ(text[16], ':');
    EXPECT_TRUE(strcmp(text + 20, "AM\n") == 0 || strcmp(text + 20, "PM\n") == 0) << text;
}

// A log file in a scratch folder, opened in text mode like the real one.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = ts::makeScratchDir(L"inspector_log") + L"\\arbolens.log";
        // Text mode writes each \n as \r\n, which is why the expected bytes differ from the
        // strings passed in.
        stream = _wfopen(path.c_str(), L"w");
        ASSERT_NE(stream, nullptr);
    }
    // Also runs after a failed SetUp, when the stream can still be null.
    void TearDown() override {
        if (stream != nullptr)
            fclose(stream);
    }
    // Bytes written so far (every writer flushes, so no close is needed).
    std::string bytes() { return ts::readFile(path).value_or("<no file>"); }

    std::wstring path;
    FILE* stream = nullptr;
};

TEST_F(LogFile, StartLineIsFollowedByTwoEmptyLines) {
    struct tm t = makeTime(2026, 12, 21, 1, 9, 41, 3);
    // Three line ends result: one from the time text, one from the format and one that logLine
    // adds.
    logLine(stream, "Starting arbolens.exe %s\n", timeOfDayTextAt(&t));
    EXPECT_EQ(ts::visible(bytes()), ts::visible("Starting arbolens.exe Mon Dec 21 09:41:03 AM\r\n\r\n\r\n"));
}

TEST_F(LogFile, LongLineIsWrittenWhole) {
    std::string longText(3000, 'x');
    longText += "END";
    logLine(stream, "%s", longText.c_str());
    EXPECT_EQ(bytes(), longText + "\r\n");
}

TEST_F(LogFile, NullStreamOrFormatWritesNothing) {
    logLine(nullptr, "%s", "lost");
    logLine(stream, nullptr);
    EXPECT_EQ(bytes(), "");
}

// A top-level window with one multi-line edit control 2001, as an
// information window has.
class ReportWindow : public LogFile {
protected:
    void SetUp() override {
        LogFile::SetUp();
        window = CreateWindowExA(0, "STATIC", "report", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // For a child window the menu argument carries the control's id, here the 2001 that the
        // tests pass to showAndLog.
        edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 300, 200, window,
                               reinterpret_cast<HMENU>(2001), GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(edit, nullptr);
    }
    void TearDown() override {
        // Destroying the parent destroys the edit control with it.
        DestroyWindow(window);
        LogFile::TearDown();
    }
    std::string controlText() {
        // Room for 32767 characters and the terminator, above the longest report here, 25004.
        static char text[32768];
        GetWindowTextA(edit, text, sizeof text);
        return text;
    }
    HWND window = nullptr;
    HWND edit = nullptr;
};

// The time stamp line of a report entry changes with the clock: check its
// shape and cut it out, so the rest compares byte for byte.
std::string withoutTimeStamps(std::string log) {
    const std::string separator = "\r\n****************************************\r\n";
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t found = log.find(separator, at);
        if (found == std::string::npos)
            break;
        size_t stampStart = found + separator.size();
        size_t stampEnd = log.find("\r\n", stampStart);
        // The stamp's 23 characters less its newline leave 22. Any other length returns a message
        // that fails the caller's comparison.
        if (stampEnd == std::string::npos || stampEnd - stampStart != 22)
            return "malformed time stamp in: " + ts::visible(log);
        out += log.substr(at, stampStart - at) + "<time>";
        // Resumes at the stamp's line end, so that \r\n stays in the result.
        at = stampEnd;
    }
    return out + log.substr(at);
}

TEST_F(ReportWindow, ReportGoesToControlAndLogUnchanged) {
    // The percent signs show that the text is not used as a format again. Its \r\n reaches the
    // file as \r\r\n, since only the \n is expanded.
    const char report[] = "Name: 100% %s %n done\r\nRole: push button\r\n";
    showAndLog(window, 2001, stream, "%s", report);
    EXPECT_EQ(controlText(), report);
    EXPECT_EQ(ts::visible(withoutTimeStamps(bytes())),
              ts::visible("\r\n****************************************\r\n<time>\r\n\r\n"
                          "Name: 100% %s %n done\r\r\nRole: push button\r\r\n\r\n"));
}

TEST_F(ReportWindow, SecondReportAppendsSecondEntry) {
    showAndLog(window, 2001, stream, "%s", "first");
    showAndLog(window, 2001, stream, "%s", "second");
    // The control holds just the latest report, while the log keeps both.
    EXPECT_EQ(controlText(), "second");
    EXPECT_EQ(ts::visible(withoutTimeStamps(bytes())),
              ts::visible("\r\n****************************************\r\n<time>\r\n\r\nfirst\r\n"
                          "\r\n****************************************\r\n<time>\r\n\r\nsecond\r\n"));
}

TEST_F(ReportWindow, ReportLongerThanItsBufferIsNotCut) {
    std::string report(25000, 'r');
    report += "TAIL";
    showAndLog(window, 2001, stream, "%s", report.c_str());
    EXPECT_EQ(controlText(), report);
    EXPECT_EQ(withoutTimeStamps(bytes()),
              "\r\n****************************************\r\n<time>\r\n\r\n" + report + "\r\n");
}

TEST_F(ReportWindow, WithoutLogTheControlIsStillFilled) {
    showAndLog(window, 2001, nullptr, "%s", "only shown");
    EXPECT_EQ(controlText(), "only shown");
    EXPECT_EQ(bytes(), "");
}

TEST_F(ReportWindow, NullWindowOrFormatDoesNothingAtAll) {
    // Known text tells an untouched control from one that was emptied.
    SetWindowTextA(edit, "before");
    showAndLog(nullptr, 2001, stream, "%s", "lost");
    showAndLog(window, 2001, stream, nullptr);
    EXPECT_EQ(controlText(), "before");
    EXPECT_EQ(bytes(), "");
}

}  // namespace
