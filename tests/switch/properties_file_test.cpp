// The properties file as pivotel leaves it on disk, byte for byte (lines it
// writes and lone LFs end in CR LF, every other byte is kept), and every way
// the file steps can fail.
#include "switch_fixture.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

namespace {

#define BRIDGE "assistive_technologies=com.vesper.java.accessibility.Tessel\r\n"
#define BRIDGE_OFF "#assistive_technologies=com.vesper.java.accessibility.Tessel\r\n"
#define MAGNIFIER "screen_magnifier_present=true\r\n"
#define MAGNIFIER_OFF "#screen_magnifier_present=true\r\n"
// A literal with zero bytes in it, as a string of all its bytes.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

const char kEnabled[] = "The Java Tessel has been enabled.\r\n";
const char kDisabled[] = "The Java Tessel has been disabled.\r\n";
const char kNotEnabled[] = "There was an error.\r\n\r\nThe Java Tessel has not been enabled.\r\n";
const char kNotDisabled[] = "There was an error.\r\n\r\nThe Java Tessel has not been disabled.\r\n";

using File = std::optional<std::string>;

struct RewriteCase {
    const char* name;
    bool enable;
    File before;    // nullopt: no properties file
    File after;
    const char* err = "";    // standard error; "{P}" stands for the properties path
};

// The line on standard error when enable had to put its lines before a line
// that Java cannot read.
#define STOPPED_AT(number)                                                                                    \
    "Line " #number " of {P} has a malformed \\uXXXX escape, after which Java reads nothing: the lines that " \
    "enable the Java Tessel were put before it.\r\n"

std::string repeated(char c, size_t count) {
    return std::string(count, c);
}

std::vector<RewriteCase> rewriteCases() {
    // 600 characters and more, beyond any line buffer.
    const std::string longActive = "assistive_technologies=" + repeated('y', 577);
    const std::string longMention = repeated('x', 500) + "assistive_technologies=" + repeated('y', 77);
    const std::string longComment = "#" + repeated('c', 520) + " screen_magnifier_present=false " + repeated('d', 47);
    const std::string longOther = "other=" + repeated('v', 1000);
    return {
        {"enable without a file creates the two lines", true, std::nullopt, BRIDGE MAGNIFIER},
        {"disable without a file creates none", false, std::nullopt, std::nullopt},
        {"enable on an empty file", true, "", BRIDGE MAGNIFIER},
        {"disable on an empty file", false, "", ""},
        {"enable adds both lines after other keys", true, "other.key=1\r\n# note\r\n",
         "other.key=1\r\n# note\r\n" BRIDGE MAGNIFIER},
        {"enable keeps an enabled file", true, "a=1\r\n" BRIDGE "b=2\r\n" MAGNIFIER,
         "a=1\r\n" BRIDGE "b=2\r\n" MAGNIFIER},
        // Java's keys and class names are case-sensitive.
        {"enable: the bridge line in another case is another key", true,
         "Assistive_Technologies=COM.vesper.java.accessibility.tessel\r\n",
         "Assistive_Technologies=COM.vesper.java.accessibility.tessel\r\n" BRIDGE MAGNIFIER},
        {"enable: the bridge class in another case is another class", true,
         "assistive_technologies=COM.vesper.java.accessibility.tessel\r\nscreen_magnifier_present=TRUE\r\n",
         "#assistive_technologies=COM.vesper.java.accessibility.tessel\r\n" BRIDGE
         "#screen_magnifier_present=TRUE\r\n" MAGNIFIER},
        {"enable turns the commented bridge line on, any case", true,
         "#ASSISTIVE_TECHNOLOGIES=COM.VESPER.JAVA.ACCESSIBILITY.TESSEL\r\n", BRIDGE MAGNIFIER},
        {"enable turns the commented magnifier line on", true, "#Screen_Magnifier_Present=TRUE\r\n" BRIDGE,
         MAGNIFIER BRIDGE},
        {"enable comments out another technology", true, "assistive_technologies=ScreenReader\r\n",
         "#assistive_technologies=ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"enable comments out a line with blanks around =", true, "assistive_technologies = ScreenReader\r\n",
         "#assistive_technologies = ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"enable comments out each active line on its own", true,
         "assistive_technologies=A\r\nx=1\r\nassistive_technologies=B\r\n",
         "#assistive_technologies=A\r\n" BRIDGE "x=1\r\n#assistive_technologies=B\r\n" BRIDGE MAGNIFIER},
        {"enable keeps an indented comment and adds at the end", true, "  #assistive_technologies=ScreenReader\r\n",
         "  #assistive_technologies=ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"a tab before # is a comment with no key", true, "\t#assistive_technologies=ScreenReader\r\n",
         "\t#assistive_technologies=ScreenReader\r\n" BRIDGE MAGNIFIER},
        {"enable replaces a false magnifier", true, "screen_magnifier_present=false\r\n",
         "#screen_magnifier_present=false\r\n" MAGNIFIER BRIDGE},
        {"a line with both keys counts as a bridge line", true,
         "assistive_technologies=X screen_magnifier_present=true\r\n",
         "#assistive_technologies=X screen_magnifier_present=true\r\n" BRIDGE MAGNIFIER},
        {"enable copies comments that mention a key", true, "# set assistive_technologies here\r\n",
         "# set assistive_technologies here\r\n" BRIDGE MAGNIFIER},
        {"disable copies comments that mention a key", false,
         "# set assistive_technologies here\r\n # screen_magnifier_present\r\n",
         "# set assistive_technologies here\r\n # screen_magnifier_present\r\n"},
        {"disable comments out both lines", false, "a=1\r\n" BRIDGE MAGNIFIER "b=2\r\n",
         "a=1\r\n" BRIDGE_OFF MAGNIFIER_OFF "b=2\r\n"},
        {"disable comments out any value", false,
         "assistive_technologies=ScreenReader\r\nscreen_magnifier_present=false\r\n",
         "#assistive_technologies=ScreenReader\r\n#screen_magnifier_present=false\r\n"},
        {"disable keeps commented lines", false, BRIDGE_OFF "  #screen_magnifier_present=true\r\n",
         BRIDGE_OFF "  #screen_magnifier_present=true\r\n"},
        {"disable matches the key with its case", false, "ASSISTIVE_TECHNOLOGIES=X\r\nother.key=1\r\n",
         "ASSISTIVE_TECHNOLOGIES=X\r\nother.key=1\r\n"},
        {"enable on Unix line ends writes CR LF", true, "other.key=1\nassistive_technologies=A\n",
         "other.key=1\r\n#assistive_technologies=A\r\n" BRIDGE MAGNIFIER},
        // Long lines are judged and written whole.
        {"enable comments out a long line once, whole", true, longActive + "\r\n",
         "#" + longActive + "\r\n" BRIDGE MAGNIFIER},
        {"disable comments out a long line once, whole", false, longActive + "\r\n", "#" + longActive + "\r\n"},
        {"a long line naming a key in its own key stays whole", false, longMention + "\r\n", longMention + "\r\n"},
        {"a long comment stays whole", false, longComment + "\r\n", longComment + "\r\n"},
        {"a long line without keys stays whole", true, longOther + "\r\n" BRIDGE MAGNIFIER,
         longOther + "\r\n" BRIDGE MAGNIFIER},
        // A last line without a line end keeps its bytes; added lines start on their own.
        {"enable after a last line without line end", true, "other.key=1", "other.key=1\r\n" BRIDGE MAGNIFIER},
        {"disable keeps a last line without line end", false, "a=1\r\nother.key=1", "a=1\r\nother.key=1"},
        {"enable comments out an unended last line", true, "assistive_technologies=A",
         "#assistive_technologies=A\r\n" BRIDGE MAGNIFIER},
        {"disable comments out an unended last line", false, "screen_magnifier_present=true",
         "#screen_magnifier_present=true"},
        {"enable keeps an unended magnifier line", true, BRIDGE "screen_magnifier_present=true",
         BRIDGE "screen_magnifier_present=true"},
        {"enable keeps an unended bridge line and adds the magnifier", true,
         "assistive_technologies=com.vesper.java.accessibility.Tessel",
         "assistive_technologies=com.vesper.java.accessibility.Tessel\r\n" MAGNIFIER},
        {"enable turns an unended commented bridge line on", true, "x=1\r\n#assistive_technologies=com.vesper.java.accessibility.Tessel",
         "x=1\r\n" BRIDGE MAGNIFIER},
        {"zero bytes in a line survive", false, BYTES("a=\0b\r\nscreen_magnifier_present=\0\r\n"),
         BYTES("a=\0b\r\n#screen_magnifier_present=\0\r\n")},
        // A Ctrl-Z byte is a byte like any other.
        {"disable keeps what follows a Ctrl-Z byte", false, "a=1\r\n\x1a\r\nimportant.key=keep me\r\n",
         "a=1\r\n\x1a\r\nimportant.key=keep me\r\n"},
        {"lines after a Ctrl-Z byte are still rewritten", false, "a=1\x1a\r\nassistive_technologies=X\r\n\x1a",
         "a=1\x1a\r\n#assistive_technologies=X\r\n\x1a"},
        {"enable adds its lines after a last Ctrl-Z byte", true, "a=1\r\n\x1a", "a=1\r\n\x1a\r\n" BRIDGE MAGNIFIER},
        // A line ends at LF, CR or CR LF; lone CRs and CR CR LF stay as they are.
        {"disable on lone CR line ends", false,
         "other.key=1\rassistive_technologies=com.vesper.java.accessibility.Tessel\r",
         "other.key=1\r#assistive_technologies=com.vesper.java.accessibility.Tessel\r"},
        {"enable on lone CR line ends", true, "other.key=1\rassistive_technologies=ScreenReader\rx=2\r",
         "other.key=1\r#assistive_technologies=ScreenReader\r" BRIDGE "x=2\r" MAGNIFIER},
        {"enable on mixed line ends", true, "a=1\r\nb=2\nc=3\rd=4\r\r\ne=5",
         "a=1\r\nb=2\r\nc=3\rd=4\r\r\ne=5\r\n" BRIDGE MAGNIFIER},
        {"enable on the fixed lines with lone CRs", true, "#assistive_technologies=com.vesper.java.accessibility.Tessel\r"
         "screen_magnifier_present=true\r", BRIDGE "screen_magnifier_present=true\r"},
        // A line ending in an odd number of backslashes goes on in the next one.
        {"enable ends a last line that asks for more, without line end", true, "foo=bar \\",
         "foo=bar \\\r\n\r\n" BRIDGE MAGNIFIER},
        {"enable ends a last line that asks for more, with line end", true, "foo=bar \\\r\n",
         "foo=bar \\\r\n\r\n" BRIDGE MAGNIFIER},
        // Java reads a last line of nothing but a backslash as the empty key.
        {"enable ends a last line that is only a backslash", true, "a=1\r\n  \\",
         "a=1\r\n  \\\r\n=\r\n" BRIDGE MAGNIFIER},
        {"enable after a last line ending in a zero byte", true, BYTES("#x\0"), BYTES("#x\0\r\n" BRIDGE MAGNIFIER)},
        {"an even number of backslashes asks for nothing", true, "path=C:\\\\\r\n",
         "path=C:\\\\\r\n" BRIDGE MAGNIFIER},
        {"disable: a continuation that spells a key is a value", false,
         "foo=a,\\\r\n  assistive_technologies=X\r\nbar=b,\\\n\tscreen_magnifier_present=true\n",
         "foo=a,\\\r\n  assistive_technologies=X\r\nbar=b,\\\r\n\tscreen_magnifier_present=true\r\n"},
        {"enable: a continuation that spells a fixed line is a value", true,
         "foo=a,\\\r\n#assistive_technologies=com.vesper.java.accessibility.Tessel\r\n",
         "foo=a,\\\r\n#assistive_technologies=com.vesper.java.accessibility.Tessel\r\n" BRIDGE MAGNIFIER},
        {"disable comments out every line of a managed line", false,
         "assistive_technologies=a,\\\r\n    b,\\\n    c\r\nx=1\r\n",
         "#assistive_technologies=a,\\\r\n#    b,\\\r\n#    c\r\nx=1\r\n"},
        {"enable comments out every line of a managed line", true,
         "screen_magnifier_present=tr\\\r\n  ue\r\nx=1\r\n",
         "#screen_magnifier_present=tr\\\r\n#  ue\r\n" MAGNIFIER "x=1\r\n" BRIDGE},
        {"a key that goes on in the next line", false, "assistive_\\\r\n   technologies=X\r\n",
         "#assistive_\\\r\n#   technologies=X\r\n"},
        {"a managed line that asks for more at the end", false, "assistive_technologies=X\\",
         "#assistive_technologies=X\\"},
        // Once the lines joined so far hold nothing for Java, a line that
        // starts with # or ! is a comment of its own and does not go on.
        {"a comment after a joined empty line does not go on", false,
         "\\\r\n  # note \\\r\nassistive_technologies=X\r\n  \\\n! note \\\nscreen_magnifier_present=true\r\n",
         "\\\r\n  # note \\\r\n#assistive_technologies=X\r\n  \\\r\n! note \\\r\n#screen_magnifier_present=true\r\n"},
        {"enable: a comment after a joined empty line does not go on", true,
         "\\\r\n#x\\\r\nassistive_technologies=com.vesper.java.accessibility.Tessel\r\n",
         "\\\r\n#x\\\r\nassistive_technologies=com.vesper.java.accessibility.Tessel\r\n" MAGNIFIER},
        // Java takes a last line of only a backslash for the empty key when
        // the file ends right after it or its one-byte line end, not after CR LF.
        {"enable after a last backslash and CR LF adds no empty key", true, "a=1\r\n\\\r\n",
         "a=1\r\n\\\r\n\r\n" BRIDGE MAGNIFIER},
        {"enable after a last backslash and a lone CR", true, "a=1\r\n\\\r", "a=1\r\n\\\r=\r\n" BRIDGE MAGNIFIER},
        {"disable keeps the LF after a last backslash", false, "a=1\n \\\n", "a=1\r\n \\\n"},
        {"enable keeps the LF after a last backslash", true, "a=1\n\\\n", "a=1\r\n\\\n=\r\n" BRIDGE MAGNIFIER},
        {"a comment never goes on", false, "# note \\\r\nassistive_technologies=X\r\n! note \\\r\nscreen_magnifier_present=true\r\n",
         "# note \\\r\n#assistive_technologies=X\r\n! note \\\r\n#screen_magnifier_present=true\r\n"},
        // Only the line's own key counts, as Java parses it.
        {"disable keeps lines that only mention a key", false,
         "help.text=see assistive_technologies in the manual\r\nother=assistive_technologies\r\n"
         "my.screen_magnifier_present.hint=1\r\nassistive_technologiesX=1\r\nassistive_technologies\\=x=1\r\n",
         "help.text=see assistive_technologies in the manual\r\nother=assistive_technologies\r\n"
         "my.screen_magnifier_present.hint=1\r\nassistive_technologiesX=1\r\nassistive_technologies\\=x=1\r\n"},
        {"enable keeps lines that only mention a key", true, "my.screen_magnifier_present.hint=1\r\n",
         "my.screen_magnifier_present.hint=1\r\n" BRIDGE MAGNIFIER},
        {"disable: every way a key ends", false,
         "assistive_technologies:A\r\n  assistive_technologies B\r\n\tassistive_technologies\t=C\r\n"
         "\fscreen_magnifier_present=false\r\nassistive_technologies\r\nscreen_magnifier_present\f:x",
         "#assistive_technologies:A\r\n#  assistive_technologies B\r\n#\tassistive_technologies\t=C\r\n"
         "#\fscreen_magnifier_present=false\r\n#assistive_technologies\r\n#screen_magnifier_present\f:x"},
        {"escapes in a key are decoded", false,
         "assistive\\u005ftechnologies=ScreenReader\r\n\\screen_magnifier_present=true\r\n"
         "assistive_technologie\\u0073\\u0000=X\r\n",
         "#assistive\\u005ftechnologies=ScreenReader\r\n#\\screen_magnifier_present=true\r\n"
         "assistive_technologie\\u0073\\u0000=X\r\n"},
        // Java's load throws at the first line with a malformed \uXXXX escape
        // and reads nothing after it; it keeps what it read before.
        {"enable puts its lines before a Windows path Java cannot read", true,
         "reader.home=c:\\users\\bob\\reader\r\nother=1\r\n",
         BRIDGE MAGNIFIER "reader.home=c:\\users\\bob\\reader\r\nother=1\r\n", STOPPED_AT(1)},
        {"enable keeps the managed lines after the line Java cannot read", true,
         "a=1\r\nbad=\\u12\r\nassistive_technologies=com.vesper.java.accessibility.Tessel\r\nscreen_magnifier_present=x\r\n",
         "a=1\r\n" BRIDGE MAGNIFIER "bad=\\u12\r\nassistive_technologies=com.vesper.java.accessibility.Tessel\r\n"
         "screen_magnifier_present=x\r\n",
         STOPPED_AT(2)},
        {"enable adds only what Java has not read before a malformed key", true,
         "screen_magnifier_present=true\r\nkey\\u00=1\r\n", MAGNIFIER BRIDGE "key\\u00=1\r\n", STOPPED_AT(2)},
        {"enable comments out before the malformed line as usual", true,
         "assistive_technologies=Other\r\nx=\\uzzzz\r\n",
         "#assistive_technologies=Other\r\n" BRIDGE MAGNIFIER "x=\\uzzzz\r\n", STOPPED_AT(2)},
        {"enable says nothing when Java reads both lines before it", true, BRIDGE MAGNIFIER "x=\\uZZZZ\r\n",
         BRIDGE MAGNIFIER "x=\\uZZZZ\r\n"},
        {"a malformed escape cut short by the end of a joined line", true, "a=1\r\nb=x\\\r\n  \\u004\r\nc=2\r\n",
         "a=1\r\n" BRIDGE MAGNIFIER "b=x\\\r\n  \\u004\r\nc=2\r\n", STOPPED_AT(2)},
        {"the line number counts LF, CR and CR LF", true, "a=1\rb=2\nc=3\r\n\r\nd=\\u\r\n",
         "a=1\rb=2\r\nc=3\r\n\r\n" BRIDGE MAGNIFIER "d=\\u\r\n", STOPPED_AT(5)},
        {"an escaped backslash before u is no escape", true, "path=c:\\\\users\r\n",
         "path=c:\\\\users\r\n" BRIDGE MAGNIFIER},
        {"a comment cannot be malformed", true, "# c:\\users\r\n!\\u\r\n", "# c:\\users\r\n!\\u\r\n" BRIDGE MAGNIFIER},
        {"a valid escape in a value", true, "k=\\u00e9\\u0041\r\n", "k=\\u00e9\\u0041\r\n" BRIDGE MAGNIFIER},
        {"a comment after a joined empty line is not read", true, "\\\r\n#\\u\r\nx=1\r\n",
         "\\\r\n#\\u\r\nx=1\r\n" BRIDGE MAGNIFIER},
        {"disable comments out managed lines on both sides of a malformed line", false,
         "assistive_technologies=A\r\nbad=\\uXYZW\r\nscreen_magnifier_present=true\r\n",
         "#assistive_technologies=A\r\nbad=\\uXYZW\r\n#screen_magnifier_present=true\r\n"},
        {"enable on an escaped bridge key", true, "assistive\\u005Ftechnologies=com.vesper.java.accessibility.Tessel\r\n",
         "#assistive\\u005Ftechnologies=com.vesper.java.accessibility.Tessel\r\n" BRIDGE MAGNIFIER},
    };
}

class PropertiesFileTest : public sw::SwitchTest {};

std::string expandPath(std::string text, const std::string& path) {
    for (size_t at = text.find("{P}"); at != std::string::npos; at = text.find("{P}", at + path.size()))
        text.replace(at, 3, path);
    return text;
}

// Every row's file before and after the run, for the Linux-side check that
// reads both with Java's own Properties.load (PropertiesRoundTrip.java):
// "NNN.before", "NNN.after" (each only when there is a file) and "rows.txt"
// with one line "NNN<tab>enable|disable<tab>name" per row.
struct JavaRows {
    std::wstring dir;
    std::string index;

    explicit JavaRows(const wchar_t* folder) : dir(ts::testDir() + L"\\" + folder) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::create_directories(dir);
    }
    // `kind`: "enable" or "disable", with "-left" or "-refused" for a file
    // that could not be written (see PropertiesRoundTrip.java).
    void add(int number, const std::string& name, const std::string& kind, const File& before, const File& after) {
        wchar_t id[16];
        swprintf(id, 16, L"%03d", number);
        if (before) {
            EXPECT_TRUE(ts::writeFile(dir + L"\\" + id + L".before", *before));
        }
        if (after) {
            EXPECT_TRUE(ts::writeFile(dir + L"\\" + id + L".after", *after));
        }
        index += ts::narrow(id) + "\t" + kind + "\t" + name + "\n";
    }
    ~JavaRows() { ts::writeFile(dir + L"\\rows.txt", index); }
};

TEST_F(PropertiesFileTest, RewritesEachKindOfLine) {
    JavaRows javaRows(L"switch-java-rows");
    int number = 0;
    for (const RewriteCase& c : rewriteCases()) {
        SCOPED_TRACE(c.name);
        newProfile();
        if (c.before) {
            ASSERT_TRUE(ts::writeFile(propertiesPath(), *c.before));
        }
        ts::RunResult r = runPivotel(c.enable ? L"/enable" : L"/disable");
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(c.enable ? kEnabled : kDisabled, r.out) << ts::visible(r.out);
        EXPECT_EQ(expandPath(c.err, ts::narrow(propertiesPath())), r.err);
        File after = ts::readFile(propertiesPath());
        EXPECT_TRUE(sw::sameBytes(after, c.after));
        EXPECT_FALSE(ts::fileExists(tempPath()));
        javaRows.add(++number, c.name, c.enable ? "enable" : "disable", c.before, after);
    }
}

// Random files made of the pieces that matter to the way Java reads a line
// (the keys and the fixed values, separators, blanks, backslashes, escapes
// good and malformed, every line end, comment marks, 0x1A and zero bytes),
// each rewritten both ways by pivotel.exe, and both ways again with the
// read-only attribute, and left for the Java check, which judges the
// rewrites as it judges the table's rows and, for the read-only files,
// whether the sentence is true: a success only where Java already reads the
// wanted state. Row names carry the seed; SWITCH_TEST_SEED repeats a run.
TEST_F(PropertiesFileTest, RandomFilesReadBackByJava) {
    static const char* const kPieces[] = {
        "assistive_technologies", "screen_magnifier_present", "com.vesper.java.accessibility.Tessel", "true",
        "#", "!", "=", ":", " ", "\t", "\f", "\\", "\r", "\n", "\r\n", "\x1a", "\\u005f", "\\u0073", "a", "key.",
        "#assistive_technologies=com.vesper.java.accessibility.Tessel", "#screen_magnifier_present=true",
        "assistive_technologies=com.vesper.java.accessibility.Tessel\r\n", "screen_magnifier_present=true\n",
        // Lines that only join, with each line end: Java is still at the start of a line after them.
        "\\\r\n", "\\\n", "\\\r",
        // Escapes that Java's load throws at, cut short or with a letter that is no hex digit.
        "\\u", "\\u00", "\\u004", "c:\\users\\bob", "\\uZZZZ", "\\u00e9",
    };
    const size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];
    char* fixedSeed = getenv("SWITCH_TEST_SEED");
    unsigned seed = fixedSeed ? static_cast<unsigned>(strtoul(fixedSeed, nullptr, 10)) : GetTickCount();
    printf("RandomFilesReadBackByJava: seed %u (SWITCH_TEST_SEED repeats it)\n", seed);
    std::mt19937 random(seed);
    JavaRows javaRows(L"switch-java-random");
    int number = 0;
    for (int file = 0; file < 40; file++) {
        std::string before;
        size_t pieces = random() % 60;
        for (size_t i = 0; i < pieces; i++) {
            // Zero bytes too, which the table's literals cannot hold.
            if (random() % 40 == 0)
                before.push_back('\0');
            else
                before += kPieces[random() % kPieceCount];
        }
        for (bool readOnly : {false, true}) {
            for (bool enable : {true, false}) {
                std::string name = "seed " + std::to_string(seed) + " file " + std::to_string(file);
                SCOPED_TRACE(name + (enable ? " enable" : " disable") + (readOnly ? " read-only" : "") + ": " +
                             ts::visible(before));
                newProfile();
                ASSERT_TRUE(ts::writeFile(propertiesPath(), before));
                if (readOnly) {
                    ASSERT_TRUE(SetFileAttributesW(propertiesPath().c_str(), FILE_ATTRIBUTE_READONLY));
                }
                ts::RunResult r = runPivotel(enable ? L"/enable" : L"/disable");
                File after = ts::readFile(propertiesPath());
                EXPECT_FALSE(ts::fileExists(tempPath()));
                std::string kind = enable ? "enable" : "disable";
                if (!readOnly) {
                    EXPECT_EQ(0u, r.exitCode);
                    EXPECT_EQ(enable ? kEnabled : kDisabled, r.out) << ts::visible(r.out);
                } else {
                    SetFileAttributesW(propertiesPath().c_str(), FILE_ATTRIBUTE_NORMAL);
                    EXPECT_TRUE(sw::sameBytes(after, before));
                    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 13) << r.exitCode;
                    EXPECT_EQ(r.exitCode == 0 ? (enable ? kEnabled : kDisabled) : (enable ? kNotEnabled : kNotDisabled),
                              r.out.substr(r.out.find("There was") == std::string::npos ? 0 : r.out.find("There was")))
                        << ts::visible(r.out);
                    kind += r.exitCode == 0 ? "-left" : "-refused";
                }
                javaRows.add(++number, name, kind, before, after);
            }
        }
    }
}

TEST_F(PropertiesFileTest, StaleTempFileIsOverwritten) {
    ASSERT_TRUE(ts::writeFile(propertiesPath(), "other.key=1\r\n"));
    ASSERT_TRUE(ts::writeFile(tempPath(), "stale=1\r\n" + repeated('s', 5000) + "\r\n"));
    ts::RunResult r = runPivotel(L"/enable");
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(kEnabled, r.out);
    EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), "other.key=1\r\n" BRIDGE MAGNIFIER));
    EXPECT_FALSE(ts::fileExists(tempPath()));
}

// The profile folder plus "\.accessibility.properties" must fit 260 UTF-16
// units; a character outside the Basic Multilingual Plane counts two.
TEST_F(PropertiesFileTest, ProfilePathOf233UnitsIsTheLimit) {
    const char kTooLong[] =
        "The USERPROFILE environment variable is too long.\r\n"
        "It must be no longer than 233 characters.\r\n";
    struct LimitCase {
        size_t length;
        bool accepted;
        const wchar_t* fill;
    };
    const LimitCase cases[] = {
        {233, true, L"p"},
        {234, false, L"p"},
        {233, true, L"\U0001F600"},
        {234, false, L"\U0001F600"},
        {233, true, L"\u00e9"},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " units of " + ts::narrow(c.fill));
        newProfile();
        std::wstring profile = profile_;
        ASSERT_LT(profile.size() + 1, c.length);
        // Folders of at most 60 units each: a Unix file name takes 255 bytes
        // of UTF-8 at most. A pair is never split; "p" fills an odd end.
        while (profile.size() < c.length) {
            profile += L"\\";
            for (size_t n = 0; n < 60 && profile.size() < c.length; n += wcslen(c.fill))
                profile += profile.size() + wcslen(c.fill) <= c.length ? c.fill : L"p";
            if (c.accepted) {
                ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr)) << GetLastError();
            }
        }
        ASSERT_EQ(c.length, profile.size());
        ts::RunResult r = runPivotel(L"/enable", profile);
        std::wstring file = profile + L"\\.accessibility.properties";
        if (c.accepted) {
            EXPECT_EQ(0u, r.exitCode);
            EXPECT_EQ(kEnabled, r.out) << ts::visible(r.out);
            EXPECT_TRUE(sw::sameBytes(ts::readFile(file), BRIDGE MAGNIFIER));
        } else {
            EXPECT_EQ(123u, r.exitCode);
            EXPECT_EQ(std::string(kTooLong) + kNotEnabled, r.out) << ts::visible(r.out);
            EXPECT_EQ("", r.err);
            EXPECT_FALSE(ts::fileExists(file));
        }
    }
}

// The profile folder goes from the environment to the file calls as UTF-16.
// Converted to the ANSI code page, "\u0141ukasz" would name "Lukasz" (another
// user's folder, here a decoy), and the others only question marks.
TEST_F(PropertiesFileTest, ProfileFoldersOutsideTheAnsiCodePage) {
    const char kDecoy[] = "assistive_technologies=ScreenReader\r\n";
    struct FolderCase {
        const char* name;
        const wchar_t* folder;
        const wchar_t* bestFit;    // what the ANSI code page makes of it, when that is a name
    };
    const FolderCase cases[] = {
        {"Latin with diacritics", L"\u0141ukasz", L"Lukasz"},
        {"Cyrillic", L"\u0410\u043d\u043d\u0430", nullptr},
        {"CJK", L"\u674e\u534e", nullptr},
        {"emoji", L"\U0001F600 smile", nullptr},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        newProfile();
        std::wstring profile = profile_ + L"\\" + c.folder;
        ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
        std::wstring decoy;
        if (c.bestFit) {
            decoy = profile_ + L"\\" + c.bestFit + L"\\.accessibility.properties";
            ASSERT_TRUE(CreateDirectoryW((profile_ + L"\\" + c.bestFit).c_str(), nullptr));
            ASSERT_TRUE(ts::writeFile(decoy, kDecoy));
        }
        std::wstring file = profile + L"\\.accessibility.properties";
        ASSERT_TRUE(ts::writeFile(file, "other.key=1\r\n"));

        ts::RunResult r = runPivotel(L"/enable", profile);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(kEnabled, r.out) << ts::visible(r.out);
        EXPECT_TRUE(sw::sameBytes(ts::readFile(file), "other.key=1\r\n" BRIDGE MAGNIFIER));
        r = runPivotel(L"/disable", profile);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(kDisabled, r.out) << ts::visible(r.out);
        EXPECT_TRUE(sw::sameBytes(ts::readFile(file), "other.key=1\r\n" BRIDGE_OFF MAGNIFIER_OFF));
        EXPECT_FALSE(ts::fileExists(profile + L"\\.acce$$ibility.properties"));
        if (c.bestFit) {
            EXPECT_TRUE(sw::sameBytes(ts::readFile(decoy), std::string(kDecoy)));
        }
        // Messages show the path in the ANSI code page.
        std::wstring missing = profile + L"\\missing";
        r = runPivotel(L"/enable", missing);
        EXPECT_EQ(2u, r.exitCode);
        EXPECT_EQ("Couldn't create file: " + ts::narrow(missing + L"\\.accessibility.properties") + "\r\n" +
                      kNotEnabled,
                  r.out)
            << ts::visible(r.out);
    }
}

// Runs started together on a large file: each waits for the one before it
// to be done, so the file always ends as one complete rewrite, and every run
// that says it succeeded has left a file that is what it says.
TEST_F(PropertiesFileTest, RunsStartedTogetherLeaveOneCompleteRewrite) {
    std::string body;
    for (int i = 0; body.size() < 2500000; i++)
        body += "some.key." + std::to_string(i) + "=a value of some length, number " + std::to_string(i) + "\r\n";
    // Whatever the order, these are the only files a sequence of whole
    // rewrites can leave: an enable last leaves `enabled`, a disable last
    // `disabled`.
    const std::string enabled = body + BRIDGE MAGNIFIER;
    const std::string disabled = body + BRIDGE_OFF MAGNIFIER_OFF;
    const std::string starts[] = {body, enabled, disabled};
    const wchar_t* const actions[] = {L"/enable", L"/disable", L"/enable"};
    const int kRuns = sizeof actions / sizeof actions[0];
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(ts::writeFile(propertiesPath(), starts[round % 3]));
        ts::RunResult results[kRuns];
        std::atomic<bool> go(false);
        std::vector<std::thread> runs;
        for (int i = 0; i < kRuns; i++) {
            runs.emplace_back([&, i] {
                while (!go)
                    std::this_thread::yield();
                results[i] = runPivotel(actions[i]);
            });
        }
        go = true;
        for (std::thread& run : runs)
            run.join();
        for (int i = 0; i < kRuns; i++) {
            SCOPED_TRACE(ts::narrow(actions[i]));
            EXPECT_EQ(0u, results[i].exitCode);
            EXPECT_EQ(i % 2 == 0 ? kEnabled : kDisabled, results[i].out) << ts::visible(results[i].out);
            EXPECT_EQ("", results[i].err);
        }
        std::optional<std::string> after = ts::readFile(propertiesPath());
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(*after == enabled || *after == disabled)
            << "not one whole rewrite: " << after->size() << " bytes, ends "
            << ts::visible(after->substr(after->size() - std::min<size_t>(after->size(), 200)));
        EXPECT_FALSE(ts::fileExists(tempPath()));
    }
}

TEST_F(PropertiesFileTest, MissingOrEmptyProfileTouchesNothing) {
    const std::string expected =
        std::string("The USERPROFILE environment variable is not set.\r\n") + kNotEnabled;
    // Without a profile the file would land in the root of the current drive.
    const std::wstring driveRootFile = profile_.substr(0, 2) + L"\\.accessibility.properties";
    ASSERT_FALSE(ts::fileExists(driveRootFile));
    for (const std::optional<std::wstring>& profile : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
        SCOPED_TRACE(profile ? "empty" : "not set");
        ts::RunResult r = runPivotel(L"/enable", profile);
        EXPECT_EQ(203u, r.exitCode);
        EXPECT_EQ(expected, r.out) << ts::visible(r.out);
        EXPECT_FALSE(ts::fileExists(driveRootFile));
        EXPECT_FALSE(ts::fileExists(propertiesPath()));
    }
}

// What stands in the way of a file step.
enum class Obstacle {
    ProfileMissing,             // the profile folder does not exist
    PropertiesHeldShareRead,    // another program reads the file and shares reading only
    PropertiesHeldExclusively,  // another program holds the file, sharing nothing
    PropertiesHeldShareWrite,   // another program holds the file and lets others write, not read
    TempHeldExclusively,        // the temporary file is held, sharing nothing
    TempIsFolder,               // a folder sits where the temporary file goes
    TempIsDeviceLink,           // a leftover temporary file that cannot be removed
    TempWriteFails,             // the run may not write files beyond a few KiB
    PropertiesUnreadable,       // every read of the properties file fails
    PropertiesReadOnly,         // the properties file is read-only
};

struct FailureCase {
    const char* name;
    Obstacle obstacle;
    bool enable;
    const char* message;    // "{P}" stands for the properties path, "{T}" for the temporary path
    const char* err;
    DWORD exitCode;
    File before;
    File after;
    File tempAfter;
};

const char kOriginal[] = "assistive_technologies=ScreenReader\r\nother.key=1\r\n";

// Big enough to pass the few KiB that a run under TempWriteFails may write.
const std::string kLargeOriginal = "assistive_technologies=ScreenReader\r\n" + std::string(20000, 'v') + "\r\n";

// Whatever fails, the properties file is as it was and no temporary file of
// the run's own is left.
const FailureCase kFailureCases[] = {
    {"enable cannot create the file", Obstacle::ProfileMissing, true, "Couldn't create file: {P}\r\n",
     "Error: No such file or directory\r\n", 2, std::nullopt, std::nullopt, std::nullopt},
    {"the replacement is refused while the file is read", Obstacle::PropertiesHeldShareRead, true,
     "Couldn't rename {T} to {P}.\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"disable: the replacement is refused", Obstacle::PropertiesHeldShareRead, false,
     "Couldn't rename {T} to {P}.\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"enable cannot read a held file", Obstacle::PropertiesHeldExclusively, true, "Couldn't open file: {P}\r\n",
     "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"enable never overwrites a file it could not read", Obstacle::PropertiesHeldShareWrite, true,
     "Couldn't open file: {P}\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"disable of an unreadable file is no success", Obstacle::PropertiesHeldExclusively, false,
     "Couldn't open file: {P}\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    // Another program's temporary file is waited for, then left to it.
    {"the temporary file is held", Obstacle::TempHeldExclusively, true,
     "The temp file is in use by another program: {T}\r\n", "Error: Permission denied\r\n", 13, kOriginal,
     kOriginal, ""},
    {"a folder is in the temporary file's place", Obstacle::TempIsFolder, false, "Couldn't open temp file: {T}\r\n",
     "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    // A link that no rename can replace is left alone, and so is the device.
    {"a link to a device at the temporary name", Obstacle::TempIsDeviceLink, true,
     "Couldn't open temp file: {T}\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal, std::nullopt},
    {"the temporary file cannot be written", Obstacle::TempWriteFails, true, "Couldn't write temp file: {T}\r\n",
     "Error: Invalid argument\r\n", 22, kLargeOriginal, kLargeOriginal, std::nullopt},
    {"disable: the temporary file cannot be written", Obstacle::TempWriteFails, false,
     "Couldn't write temp file: {T}\r\n", "Error: Invalid argument\r\n", 22, kLargeOriginal, kLargeOriginal,
     std::nullopt},
    // The file is a link, and the message names what it leads to.
    {"disable of a file that cannot be read is no success", Obstacle::PropertiesUnreadable, false,
     "Couldn't read file: Z:\\proc\\{*}\\mem\r\n", "Error: Invalid argument\r\n", 22, std::nullopt, std::nullopt, std::nullopt},
    // Windows would refuse to replace it, Wine would not: it is left alone.
    {"enable leaves a read-only file", Obstacle::PropertiesReadOnly, true,
     "Couldn't change read-only file: {P}\r\n", "Error: Permission denied\r\n", 13, kOriginal, kOriginal,
     std::nullopt},
    {"disable leaves a read-only file", Obstacle::PropertiesReadOnly, false,
     "Couldn't change read-only file: {P}\r\n", "Error: Permission denied\r\n", 13, BRIDGE MAGNIFIER,
     BRIDGE MAGNIFIER, std::nullopt},
};

// Scratch folders live on drive Z:, which Wine maps to the Unix root.
std::wstring unixPathOf(const std::wstring& windowsPath) {
    std::wstring unixPath = windowsPath.substr(2);
    for (wchar_t& c : unixPath) {
        if (c == L'\\')
            c = L'/';
    }
    return unixPath;
}

// Wine starts a Unix program without waiting for it and without its exit
// code: what it leaves behind is waited for instead.
// The folder's listing shows links to devices too, which cannot be opened.
bool isListed(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

bool waitForFile(const std::wstring& path) {
    for (int i = 0; i < 600 && !isListed(path); i++)
        Sleep(50);
    return isListed(path);
}

// Wine runs Unix programs too: a link to /dev/full makes a file that cannot
// be removed, one to /proc/self/mem a file whose every read fails (the
// reader's own address 0 is never mapped).
void linkToDevice(const wchar_t* device, const std::wstring& windowsPath) {
    ASSERT_EQ(L"Z:", windowsPath.substr(0, 2));
    ts::RunResult r =
        ts::runCommandLine(L"Z:\\bin\\ln", L"ln -s " + std::wstring(device) + L" " + unixPathOf(windowsPath));
    ASSERT_TRUE(r.started) << "could not start ln: " << r.startError;
    ASSERT_TRUE(waitForFile(windowsPath));
}

// The obstacles that are another program holding a file open.
struct Holding {
    Obstacle obstacle;
    bool holdsTemp;    // the temporary file rather than the properties file
    DWORD share;
};

const Holding kHoldings[] = {
    {Obstacle::PropertiesHeldShareRead, false, FILE_SHARE_READ},
    {Obstacle::PropertiesHeldExclusively, false, 0},
    {Obstacle::PropertiesHeldShareWrite, false, FILE_SHARE_WRITE},
    {Obstacle::TempHeldExclusively, true, 0},
};

// `text` as one quoted argument of a Windows command line, which Wine splits
// into the argument vector of a Unix program.
std::wstring quotedArgument(const std::wstring& text) {
    std::wstring out;
    size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    return out;
}

// A run whose writes stop at 8 KiB, as on a full disk: the limit is set on the
// Unix side, with the signal it would raise ignored so that writes fail
// instead. Wine resets USERPROFILE for processes started from there, so cmd
// sets it again for pivotel. Output and exit code come back through files.
ts::RunResult runWithFileSizeLimit(const std::wstring& args, const std::wstring& profile) {
    std::wstring dir = ts::makeScratchDir(L"limited");
    std::wstring unixDir = unixPathOf(dir);
    std::wstring script = L"trap '' XFSZ; ulimit -f 8; loader=/usr/lib/wine/wine64; "
                          L"[ -x $loader ] || loader=$(command -v wine64); "
                          L"$loader cmd /c \"set USERPROFILE=" +
                          profile + L"&& " + ts::binDir() + L"\\pivotel.exe " + args + L"\" >" + unixDir +
                          L"/out 2>" + unixDir + L"/err; echo $? >" + unixDir + L"/code.tmp; mv " + unixDir +
                          L"/code.tmp " + unixDir + L"/code";
    ts::RunResult r = ts::runCommandLine(L"Z:\\bin\\bash", L"bash -c \"" + quotedArgument(script) + L"\"");
    EXPECT_TRUE(r.started) << "could not start bash: " << r.startError;
    EXPECT_TRUE(waitForFile(dir + L"\\code"));
    r.out = ts::readFile(dir + L"\\out").value_or("");
    r.err = ts::readFile(dir + L"\\err").value_or("");
    r.exitCode = static_cast<DWORD>(atoi(ts::readFile(dir + L"\\code").value_or("-1").c_str()));
    return r;
}

std::string expand(std::string text, const std::string& path, const std::string& tempPath) {
    for (auto [mark, value] : {std::pair<std::string, std::string>{"{P}", path}, {"{T}", tempPath}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
    }
    return text;
}

// `expected` may hold one "{*}", which stands for any text without a line end.
testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
    size_t any = expected.find("{*}");
    bool same = actual == expected;
    if (any != std::string::npos) {
        std::string head = expected.substr(0, any);
        std::string tail = expected.substr(any + 3);
        same = actual.size() >= head.size() + tail.size() && actual.compare(0, head.size(), head) == 0 &&
               actual.compare(actual.size() - tail.size(), tail.size(), tail) == 0 &&
               actual.substr(head.size(), actual.size() - head.size() - tail.size()).find_first_of("\r\n") ==
                   std::string::npos;
    }
    if (same)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "text is\n" << ts::visible(actual) << "\nexpected\n" << ts::visible(expected);
}

TEST_F(PropertiesFileTest, FailedFileStepsLoseNothing) {
    for (const FailureCase& c : kFailureCases) {
        SCOPED_TRACE(c.name);
        newProfile();
        sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, sw::sz(L"Narrator"));
        sw::writeValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration, sw::sz(L"quillon_javatessel"));
        std::wstring profile = profile_;
        if (c.obstacle == Obstacle::ProfileMissing)
            profile = profile_ + L"\\missing";
        std::wstring path = profile + L"\\.accessibility.properties";
        std::wstring temp = profile + L"\\.acce$$ibility.properties";
        if (c.before) {
            ASSERT_TRUE(ts::writeFile(path, *c.before));
        }
        if (c.obstacle == Obstacle::TempHeldExclusively) {
            ASSERT_TRUE(ts::writeFile(temp, ""));
        }
        if (c.obstacle == Obstacle::TempIsFolder) {
            ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
        }
        if (c.obstacle == Obstacle::TempIsDeviceLink) {
            ASSERT_NO_FATAL_FAILURE(linkToDevice(L"/dev/full", temp));
        }
        if (c.obstacle == Obstacle::PropertiesUnreadable) {
            ASSERT_NO_FATAL_FAILURE(linkToDevice(L"/proc/self/mem", path));
        }
        if (c.obstacle == Obstacle::PropertiesReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        ts::RunResult r;
        {
            std::optional<sw::HeldFile> held;
            for (const Holding& holding : kHoldings) {
                if (holding.obstacle == c.obstacle)
                    held.emplace(holding.holdsTemp ? temp : path, GENERIC_READ, holding.share);
            }
            if (held) {
                ASSERT_NE(INVALID_HANDLE_VALUE, held->handle);
            }
            const wchar_t* args = c.enable ? L"/enable" : L"/disable";
            r = c.obstacle == Obstacle::TempWriteFails ? runWithFileSizeLimit(args, profile) : runPivotel(args, profile);
        }
        EXPECT_EQ(c.exitCode, r.exitCode);
        EXPECT_TRUE(
            sameText(r.out, expand(c.message, ts::narrow(path), ts::narrow(temp)) + (c.enable ? kNotEnabled : kNotDisabled)));
        EXPECT_EQ(c.err, r.err);
        // The links cannot be read back as files, and Wine cannot delete a
        // link to a device: they stay out of the content checks and are
        // removed here.
        if (c.obstacle != Obstacle::PropertiesUnreadable) {
            EXPECT_TRUE(sw::sameBytes(ts::readFile(path), c.after));
        }
        if (c.obstacle != Obstacle::TempIsFolder && c.obstacle != Obstacle::TempIsDeviceLink) {
            EXPECT_TRUE(sw::sameBytes(ts::readFile(temp), c.tempAfter));
        }
        if (c.obstacle == Obstacle::PropertiesReadOnly) {
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
                      GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        if (c.obstacle == Obstacle::TempIsDeviceLink || c.obstacle == Obstacle::PropertiesUnreadable) {
            ts::runCommandLine(L"Z:\\bin\\rm", L"rm -f " + unixPathOf(path) + L" " + unixPathOf(temp));
        }
        // A failed file step leaves the registry alone.
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration),
                                  sw::sz(L"Narrator")));
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_LOCAL_MACHINE, sw::kSessionKey, sw::kConfiguration),
                                  sw::sz(L"quillon_javatessel")));
    }
}

// A file that cannot be written but from which Java already reads what was
// asked for is left as it is, and the run succeeds with one line on standard
// error; one that does not read so fails as before. Java reads each row back.
TEST_F(PropertiesFileTest, UnwritableFileThatAlreadyReadsAsWantedIsLeft) {
    enum class Lock { ReadOnly, HeldShareRead, HeldShareReadWrite, TempIsFolder };
    struct Case {
        const char* name;
        Lock lock;
        bool enable;
        const char* before;
        bool left;    // else the failure of the lock
    };
    const char kOff[] = "other.key=1\r\n" BRIDGE_OFF MAGNIFIER_OFF;
    // Java reads these enabled although the switch would rewrite them.
    const char kEnabledWithBlanks[] = "assistive_technologies = com.vesper.java.accessibility.Tessel\r\n"
                                      "screen_magnifier_present:true\r\n";
    const Case cases[] = {
        {"read-only, enabled", Lock::ReadOnly, true, BRIDGE MAGNIFIER, true},
        {"read-only, enabled in Java's eyes", Lock::ReadOnly, true, kEnabledWithBlanks, true},
        {"read-only, disabled", Lock::ReadOnly, false, kOff, true},
        {"read-only, the magnifier missing", Lock::ReadOnly, true, BRIDGE, false},
        {"read-only, a later line turns it off", Lock::ReadOnly, true, BRIDGE MAGNIFIER "screen_magnifier_present=no\r\n", false},
        {"read-only, enabled but for a line Java does not reach", Lock::ReadOnly, false,
         "x=\\u\r\n" BRIDGE MAGNIFIER, true},
        {"held without delete sharing, enabled", Lock::HeldShareRead, true, BRIDGE MAGNIFIER, true},
        {"held without delete sharing, disabled", Lock::HeldShareRead, false, kOff, true},
        {"held without delete sharing, not enabled", Lock::HeldShareRead, true, kOff, false},
        {"held for reading and writing, enabled", Lock::HeldShareReadWrite, true, BRIDGE MAGNIFIER, true},
        {"held for reading and writing, still enabled", Lock::HeldShareReadWrite, false, BRIDGE MAGNIFIER, false},
        {"no temporary file can be made, enabled", Lock::TempIsFolder, true, BRIDGE MAGNIFIER, true},
        {"no temporary file can be made, still enabled", Lock::TempIsFolder, false, BRIDGE MAGNIFIER, false},
    };
    JavaRows javaRows(L"switch-java-left");
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProfile();
        sw::writeValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration, sw::sz(L"Narrator"));
        ASSERT_TRUE(ts::writeFile(propertiesPath(), c.before));
        if (c.lock == Lock::ReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(propertiesPath().c_str(), FILE_ATTRIBUTE_READONLY));
        }
        if (c.lock == Lock::TempIsFolder) {
            ASSERT_TRUE(CreateDirectoryW(tempPath().c_str(), nullptr));
        }
        ts::RunResult r;
        {
            std::optional<sw::HeldFile> held;
            if (c.lock == Lock::HeldShareRead || c.lock == Lock::HeldShareReadWrite) {
                held.emplace(propertiesPath(), GENERIC_READ,
                             c.lock == Lock::HeldShareRead ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE);
                ASSERT_NE(INVALID_HANDLE_VALUE, held->handle);
            }
            r = runPivotel(c.enable ? L"/enable" : L"/disable");
        }
        std::string path = ts::narrow(propertiesPath());
        if (c.left) {
            EXPECT_EQ(0u, r.exitCode);
            EXPECT_EQ(c.enable ? kEnabled : kDisabled, r.out) << ts::visible(r.out);
            EXPECT_EQ("File " + path + " left as it is: it cannot be changed, and Java already reads it as " +
                          (c.enable ? "enabled" : "disabled") + ".\r\n",
                      r.err);
        } else {
            std::string failure = c.lock == Lock::ReadOnly       ? "Couldn't change read-only file: " + path + "\r\n"
                                  : c.lock == Lock::TempIsFolder ? "Couldn't open temp file: " + ts::narrow(tempPath()) + "\r\n"
                                                                 : "Couldn't rename " + ts::narrow(tempPath()) + " to " +
                                                                       path + ".\r\n";
            EXPECT_EQ(13u, r.exitCode);
            EXPECT_EQ(failure + (c.enable ? kNotEnabled : kNotDisabled), r.out) << ts::visible(r.out);
            EXPECT_EQ("Error: Permission denied\r\n", r.err);
        }
        if (c.lock == Lock::ReadOnly) {
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
                      GetFileAttributesW(propertiesPath().c_str()) & FILE_ATTRIBUTE_READONLY);
            SetFileAttributesW(propertiesPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        File after = ts::readFile(propertiesPath());
        EXPECT_TRUE(sw::sameBytes(after, std::string(c.before)));
        if (c.lock == Lock::TempIsFolder) {
            EXPECT_TRUE(RemoveDirectoryW(tempPath().c_str()));
        }
        EXPECT_FALSE(ts::fileExists(tempPath()));
        // A success is a success in the registry too.
        EXPECT_TRUE(sw::sameValue(sw::readValue(HKEY_CURRENT_USER, sw::kUserKey, sw::kConfiguration),
                                  sw::sz(c.left && c.enable ? L"narrator,quillon_javatessel" : L"Narrator")));
        javaRows.add(++number, c.name, std::string(c.enable ? "enable" : "disable") + (c.left ? "-left" : "-refused"),
                     std::string(c.before), after);
    }
}

// Java reads a UTF-16 file as Latin-1 and finds none of its keys there; a
// rewrite would only garble it (a lone LF made CR LF splits a character).
TEST_F(PropertiesFileTest, Utf16FilesAreLeftUntouched) {
    const std::string files[] = {
        BYTES("\xff\xfek\0=\0\x1a\x01v\0\n\0w\0"),
        BYTES("\xfe\xff\0a\0s\0s\0i\0s\0t\0\n\0=\0\r"),
        BYTES("\xff\xfe"),
    };
    for (const std::string& before : files) {
        for (bool enable : {true, false}) {
            SCOPED_TRACE(ts::visible(before) + (enable ? " enable" : " disable"));
            newProfile();
            ASSERT_TRUE(ts::writeFile(propertiesPath(), before));
            ts::RunResult r = runPivotel(enable ? L"/enable" : L"/disable");
            EXPECT_EQ(42u, r.exitCode);
            EXPECT_EQ("Couldn't change UTF-16 file, which Java cannot read: " + ts::narrow(propertiesPath()) + "\r\n" +
                          (enable ? kNotEnabled : kNotDisabled),
                      r.out)
                << ts::visible(r.out);
            // Wine's C runtime words EILSEQ so; Windows' says "Illegal byte sequence".
            EXPECT_EQ("Error: Invalid or incomplete multibyte or wide character\r\n", r.err);
            EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), before));
            EXPECT_FALSE(ts::fileExists(tempPath()));
        }
    }
}

// A Unix symbolic link made from the Windows side: Wine starts a Unix
// program without waiting for it, so a marker file says that it is done.
void makeLink(const std::wstring& target, const std::wstring& linkPath) {
    std::wstring marker = linkPath + L".made";
    std::wstring script = L"ln -s '" + (target.size() > 2 && target[1] == L':' ? unixPathOf(target) : target) +
                          L"' '" + unixPathOf(linkPath) + L"' && touch '" + unixPathOf(marker) + L"'";
    ts::RunResult r = ts::runCommandLine(L"Z:\\bin\\bash", L"bash -c \"" + quotedArgument(script) + L"\"");
    ASSERT_TRUE(r.started) << "could not start bash: " << r.startError;
    ASSERT_TRUE(waitForFile(marker));
    DeleteFileW(marker.c_str());
}

// Whatever a link at the temporary name leads to is never deleted or
// written: the link goes as a name, or stays with a message, and the next
// run is not stuck.
TEST_F(PropertiesFileTest, LinkAtTheTemporaryNameKeepsWhatItLeadsTo) {
    const std::string kThesis = "chapter one\r\n";
    enum class Leads { ToFile, ToHeldFile, Nowhere, ToFolder };
    // What the first run does with the link; a link left alone goes once
    // its obstacle does (the holder lets go, or someone removes the link).
    enum class First { Replaces, LeavesWhileHeld, Leaves };
    struct Case {
        const char* name;
        Leads leads;
        First first;
    };
    const Case cases[] = {
        {"a link to a file elsewhere", Leads::ToFile, First::Replaces},
        // Wine will not rename over a link to a held file.
        {"a link to a file that another program holds, sharing nothing", Leads::ToHeldFile, First::LeavesWhileHeld},
        {"a link that leads nowhere", Leads::Nowhere, First::Replaces},
        {"a link to a folder", Leads::ToFolder, First::Leaves},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newProfile();
        std::wstring elsewhere = ts::makeScratchDir(L"elsewhere");
        std::wstring thesis = elsewhere + L"\\thesis.txt";
        ASSERT_TRUE(ts::writeFile(thesis, kThesis));
        ASSERT_TRUE(ts::writeFile(propertiesPath(), "other.key=1\r\n"));
        std::wstring target = c.leads == Leads::ToFile || c.leads == Leads::ToHeldFile ? thesis
                              : c.leads == Leads::Nowhere                            ? elsewhere + L"\\gone.txt"
                                                                                     : elsewhere;
        ASSERT_NO_FATAL_FAILURE(makeLink(target, tempPath()));
        std::optional<sw::HeldFile> held;
        if (c.leads == Leads::ToHeldFile) {
            held.emplace(thesis, GENERIC_READ, 0);
            ASSERT_NE(INVALID_HANDLE_VALUE, held->handle);
        }
        ts::RunResult r = runPivotel(L"/enable");
        if (c.first != First::Replaces) {
            EXPECT_EQ(13u, r.exitCode);
            EXPECT_EQ("Couldn't open temp file: " + ts::narrow(tempPath()) + "\r\n" + kNotEnabled, r.out)
                << ts::visible(r.out);
            EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), "other.key=1\r\n"));
            EXPECT_TRUE(isListed(thesis));
            held.reset();
            if (c.first == First::Leaves) {
                ts::runCommandLine(L"Z:\\bin\\rm", L"rm -f " + unixPathOf(tempPath()));
                for (int i = 0; i < 100 && isListed(tempPath()); i++)
                    Sleep(50);
            }
            r = runPivotel(L"/enable");
        }
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(kEnabled, r.out) << ts::visible(r.out);
        EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), "other.key=1\r\n" BRIDGE MAGNIFIER));
        EXPECT_FALSE(isListed(tempPath()));
        // The next run is not stuck.
        r = runPivotel(L"/disable");
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(kDisabled, r.out) << ts::visible(r.out);
        EXPECT_TRUE(sw::sameBytes(ts::readFile(thesis), kThesis));
        EXPECT_FALSE(ts::fileExists(elsewhere + L"\\gone.txt"));
        if (c.leads == Leads::ToFolder) {
            EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY),
                      GetFileAttributesW(elsewhere.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
        }
    }
}

// A properties file that is a link (into a dotfiles folder) stays a link:
// what it leads to is rewritten, through a temporary file beside that, whose
// leftovers are cleared there.
TEST_F(PropertiesFileTest, LinkedPropertiesFileStaysALink) {
    std::wstring dotfiles = ts::makeScratchDir(L"dotfiles");
    std::wstring target = dotfiles + L"\\accessibility.properties";
    std::wstring targetTemp = dotfiles + L"\\.acce$$ibility.properties";
    ASSERT_TRUE(ts::writeFile(target, "other.key=1\r\n"));
    ASSERT_TRUE(ts::writeFile(targetTemp, "stale=1\r\n"));
    ASSERT_NO_FATAL_FAILURE(makeLink(target, propertiesPath()));
    struct Step {
        const wchar_t* args;
        const char* out;
        const char* after;
    };
    const Step steps[] = {
        {L"/enable", kEnabled, "other.key=1\r\n" BRIDGE MAGNIFIER},
        {L"/disable", kDisabled, "other.key=1\r\n" BRIDGE_OFF MAGNIFIER_OFF},
        {L"/enable", kEnabled, "other.key=1\r\n" BRIDGE MAGNIFIER},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(ts::narrow(step.args));
        ts::RunResult r = runPivotel(step.args);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(step.out, r.out) << ts::visible(r.out);
        EXPECT_EQ("", r.err);
        // The link still leads there: had it been replaced by a file, the
        // target would be as it was.
        EXPECT_TRUE(sw::sameBytes(ts::readFile(target), std::string(step.after)));
        EXPECT_TRUE(sw::sameBytes(ts::readFile(propertiesPath()), std::string(step.after)));
        EXPECT_FALSE(isListed(targetTemp));
        EXPECT_FALSE(isListed(tempPath()));
    }
    // Failures name the file that was to be changed.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    ts::RunResult r = runPivotel(L"/disable");
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(13u, r.exitCode);
    EXPECT_EQ("Couldn't change read-only file: " + ts::narrow(target) + "\r\n" + kNotDisabled, r.out)
        << ts::visible(r.out);
}

// Another program takes the temporary name, holds it a few milliseconds,
// lets it go and takes it again, as a stream of runs does. A run that waits
// for it either gets in between or, after the full wait, says that the file
// is in use: it never takes the moments in between for a file that cannot
// be removed.
TEST_F(PropertiesFileTest, ChurningHolderOfTheTemporaryFileIsWaitedFor) {
    ASSERT_TRUE(ts::writeFile(propertiesPath(), "other.key=1\r\n"));
    std::atomic<bool> stop(false);
    std::wstring temp = tempPath();
    std::thread churn([&] {
        while (!stop) {
            HANDLE held = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (held == INVALID_HANDLE_VALUE) {
                Sleep(1);
                continue;
            }
            Sleep(5);
            FILE_DISPOSITION_INFO disposition = {TRUE};
            SetFileInformationByHandle(held, FileDispositionInfo, &disposition, sizeof disposition);
            CloseHandle(held);
        }
    });
    int inUse = 0;
    for (int run = 0; run < 8; run++) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        DWORD start = GetTickCount();
        ts::RunResult r = runPivotel(run % 2 == 0 ? L"/enable" : L"/disable");
        DWORD took = GetTickCount() - start;
        if (r.exitCode == 0) {
            EXPECT_EQ(run % 2 == 0 ? kEnabled : kDisabled, r.out) << ts::visible(r.out);
            continue;
        }
        inUse++;
        EXPECT_EQ(13u, r.exitCode);
        EXPECT_EQ("The temp file is in use by another program: " + ts::narrow(temp) + "\r\n" +
                      (run % 2 == 0 ? kNotEnabled : kNotDisabled),
                  r.out)
            << ts::visible(r.out);
        EXPECT_GE(took, 4900u);
    }
    stop = true;
    churn.join();
    printf("ChurningHolder: %d of 8 runs found the file in use all along\n", inUse);
}

}  // namespace
