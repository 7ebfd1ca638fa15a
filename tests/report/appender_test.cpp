// The report's bounded appender: free room, the truncation notice and the
// formatting of bridge text. No bridge needed.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "info_report.h"
#include "test_support.h"

namespace {

// A buffer of `capacity` bytes holding `fill` bytes of 'x' (so that the free
// room is capacity - fill - 1), with a guard area behind it that must stay
// untouched.
struct Buffer {
    static const size_t kGuard = 64;
    std::string bytes;
    unsigned int capacity;

    // `fill` must be below `capacityBytes`: the terminator goes in at index `fill`, and at the
    // capacity or beyond it would overwrite the guard. The bytes between the terminator and the
    // capacity stay '#'.
    Buffer(unsigned int capacityBytes, size_t fill) : bytes(capacityBytes + kGuard, '#'), capacity(capacityBytes) {
        memset(&bytes[0], 'x', fill);
        bytes[fill] = '\0';
    }
    char* data() { return &bytes[0]; }
    std::string text() const { return std::string(bytes.c_str()); }
    bool guardIntact() const { return bytes.compare(capacity, kGuard, std::string(kGuard, '#')) == 0; }
};

const char kNotice[] = "\nNot enough buffer space; remaining information truncated.\n";

TEST(AppendPiece, NoticeIsFixed) {
    EXPECT_EQ(std::string(kNotice), kTruncationNotice);
    // FreeRoom's cases rest on this length: with 60 bytes free the 59 characters leave one, with
    // 59 they leave none.
    EXPECT_EQ(59u, strlen(kTruncationNotice));
}

struct RoomCase {
    const char* what;
    unsigned int capacity;
    size_t fill;               // bytes already in the buffer
    // Borrowed pointer; the string behind it has to outlive the case table.
    const char* piece;         // appended with "%s"
    // 1 when the piece went in, even if cut; 0 when the notice, part of it or nothing went in.
    int result;
    std::string added;         // what the buffer gains, by hand
};

// The choice between piece and notice depends on the free room, not on whether the piece fits:
// capacity 200 with 138 filled leaves 200 - 138 - 1 = 61, so the piece is written and cut if
// needed; with 139 filled, 60 are left and even the five letters of "short" give way to the
// notice.
TEST(AppendPiece, FreeRoom) {
    const std::string seventy(70, 'p');
    const std::string longPiece(150, 'q');
    const RoomCase cases[] = {
        {"61 free: a short piece goes in", 200, 138, "short", 1, "short"},
        {"61 free: a long piece is cut to 61 without notice", 200, 138, seventy.c_str(), 1, std::string(61, 'p')},
        {"60 free: the whole notice, one byte left", 200, 139, "short", 0, kNotice},
        {"59 free: the whole notice, nothing left", 200, 140, "short", 0, kNotice},
        {"30 free: the notice's first 30 characters", 200, 169, "short", 0, "\nNot enough buffer space; rema"},
        {"1 free: a line feed", 200, 198, "short", 0, "\n"},
        {"0 free: nothing", 200, 199, "short", 0, ""},
        {"capacity 1: nothing", 1, 0, "short", 0, ""},
        {"longer than the room while more than 60 are free", 100, 0, longPiece.c_str(), 1,
         std::string(99, 'q')},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer buffer(c.capacity, c.fill);
        std::string before = buffer.text();
        EXPECT_EQ(c.result, appendPiece(buffer.data(), c.capacity, "%s", c.piece));
        EXPECT_EQ(ts::visible(before + c.added), ts::visible(buffer.text()));
        EXPECT_LE(buffer.text().size(), c.capacity - 1u);
        EXPECT_TRUE(buffer.guardIntact());
    }
}

// The room shrinks from call to call: 100 - 39 - 1 = 60 takes the 59-character notice, the 1 byte
// left takes the notice's first character, a line feed, and the third call finds 0. The text ends
// at 39 + 59 + 1 = 99 bytes.
TEST(AppendPiece, SixtyFreeThenTwoMorePieces) {
    Buffer buffer(100, 39);  // 60 free
    EXPECT_EQ(0, appendPiece(buffer.data(), 100, "first"));
    EXPECT_EQ(0, appendPiece(buffer.data(), 100, "second"));
    EXPECT_EQ(0, appendPiece(buffer.data(), 100, "third"));
    EXPECT_EQ(ts::visible(std::string(39, 'x') + kNotice + "\n"), ts::visible(buffer.text()));
    EXPECT_EQ(99u, buffer.text().size());
    EXPECT_TRUE(buffer.guardIntact());
}

TEST(AppendPiece, NullArgumentsChangeNothing) {
    EXPECT_EQ(0, appendPiece(nullptr, 100, "%s", "piece"));
    Buffer buffer(100, 3);
    EXPECT_EQ(0, appendPiece(buffer.data(), 100, nullptr));
    EXPECT_EQ("xxx", buffer.text());
    EXPECT_EQ(0, appendPiece(buffer.data(), 0, "%s", "piece"));
    EXPECT_EQ("xxx", buffer.text());
}

// The search for the end of the text must stop at the capacity of 80. Comparing the whole 96 bytes
// shows too that no terminator was forced in.
TEST(AppendPiece, BufferWithoutTerminatorIsLeftAlone) {
    std::string bytes(80, 'x');
    bytes += std::string(16, '#');
    EXPECT_EQ(0, appendPiece(&bytes[0], 80, "%s", "piece"));
    EXPECT_EQ(std::string(80, 'x') + std::string(16, '#'), bytes);
}

// A piece is formatted in a staging area first, so its length is limited to kPieceStagingSize - 1
// even where the buffer has more room; that cut still returns 1 and adds no notice.
TEST(AppendPiece, PieceIsCutToTheStagingArea) {
    std::string big(kPieceStagingSize + 500, 'b');
    std::string buffer(20480, '\0');
    EXPECT_EQ(1, appendPiece(&buffer[0], 20480, "%s", big.c_str()));
    EXPECT_EQ(kPieceStagingSize - 1, strlen(buffer.c_str()));
}

struct FormatCase {
    const char* what;
    std::string expected;    // by hand
    std::string actual;
};

// One piece through the real appender, into a new 2000-byte buffer.
std::string one(const char* format, const wchar_t* text) {
    char buffer[2000] = "";
    appendPiece(buffer, sizeof buffer, format, text);
    return buffer;
}

TEST(AppendPiece, Formats) {
    // Zeroed rows are empty strings with 199 bytes free, well above the 60 at which the notice
    // would take over.
    char b[12][200] = {};
    appendPiece(b[0], 200, "Key binding %d character: %c", 0, static_cast<int>(L'S'));
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    appendPiece(b[1], 200, "[%d, %d, %d, %d]", -5, 0, 2147483647, -2147483647 - 1);
    appendPiece(b[2], 200, "%ld|%ld", 7L, -1L);
    appendPiece(b[3], 200, "%f|%f|%f", 0.5, 1.25, -3.0);
    appendPiece(b[4], 200, "%s and %s", "bold", "not italic");
    appendPiece(b[5], 200, "100%% %5d|%-4d|%04d", 42, 7, 9);
    appendPiece(b[6], 200, "%*d|%.2f|%x|%X", 6, 12, 3.14159, 255u, 255u);
    appendPiece(b[7], 200, "Character:  %lc", static_cast<wint_t>(L'\u00e9'));
    appendPiece(b[8], 200, "Character:  %lc.", static_cast<wint_t>(L'\u4f60'));
    appendPiece(b[9], 200, "Character:  %lc.", static_cast<wint_t>(0x20AC));
    // Widened through short, -1 keeps its sign; through an unsigned 16-bit type it would print as
    // 65535.
    appendPiece(b[10], 200, "Run: %d", static_cast<int>(static_cast<short>(-1)));
    appendPiece(b[11], 200, "%.3ls|", L"abcdef");

    const FormatCase cases[] = {
        {"%c prints the low byte", "Key binding 0 character: S", b[0]},
        {"%d at the int32 limits", "[-5, 0, 2147483647, -2147483648]", b[1]},
        {"%ld is 32-bit", "7|-1", b[2]},
        {"%f has six decimals", "0.500000|1.250000|-3.000000", b[3]},
        {"%s", "bold and not italic", b[4]},
        {"flags and widths", "100%    42|7   |0009", b[5]},
        {"star width, precision, hex", "    12|3.14|ff|FF", b[6]},
        {"%lc in the code page", "Character:  \xE9", b[7]},
        {"%lc outside the code page", "Character:  ?.", b[8]},
        {"%lc euro sign in cp1252", "Character:  \x80.", b[9]},
        {"signed 16-bit run length", "Run: -1", b[10]},
        {"%ls precision counts bytes", "abc|", b[11]},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ts::visible(c.expected), ts::visible(c.actual));
    }
}

TEST(AppendPiece, WideTextThroughTheCodePage) {
    // The last case would differ if the text were formatted a second time: its final "%%" would
    // shrink to one percent sign and its conversions would read arguments that do not exist.
    const FormatCase cases[] = {
        // The C runtime's own %ls would stop at the euro sign.
        {"characters outside Latin-1 and outside the code page", "[A\xE9\x80?Z]", one("[%ls]", L"A\u00e9\u20ac\u4f60Z")},
        {"empty text", "Name:  ", one("Name:  %ls", L"")},
        {"null text", "(null)", one("%ls", nullptr)},
        {"percent signs and conversions in the text stay as they are", "Name:  100% %s %d %n %ls%%",
         one("Name:  %ls", L"100% %s %d %n %ls%%")},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ts::visible(c.expected), ts::visible(c.actual));
    }
}

// %c with 0 puts a zero byte into the piece, so the "|9" behind it is lost although the call
// returns 1. The next piece starts at that zero byte, directly after the space.
TEST(AppendPiece, ZeroCharacterEndsThePiece) {
    char buffer[200] = "before|";
    EXPECT_EQ(1, appendPiece(buffer, sizeof buffer, "Key binding %d character: %c|%d", 3, 0, 9));
    EXPECT_EQ("before|Key binding 3 character: ", std::string(buffer));
    EXPECT_EQ(1, appendPiece(buffer, sizeof buffer, "%s", "after"));
    EXPECT_EQ("before|Key binding 3 character: after", std::string(buffer));
}

// A percent sign with an unknown letter is copied along with it, and one at the end of the format
// is copied alone.
TEST(AppendPiece, UnknownConversionIsShownAsWritten) {
    char buffer[200] = "";
    const char* format = "a %y b %";  // not checked at compile time, on purpose
    appendPiece(buffer, sizeof buffer, format, 0);
    EXPECT_EQ("a %y b %", std::string(buffer));
}

}  // namespace
