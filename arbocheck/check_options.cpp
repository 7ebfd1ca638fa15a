/*
 * Turns the command line into a CheckOptions, or into a one-line reason why it cannot. Each
 * argument is looked up in a table that gives its id and whether it takes a value; flags are set
 * on the spot, and values go through one function that checks and stores them. The rule choice is
 * worked out only after the last argument, so the order of the options does not matter. On failure
 * the options may be half filled and must not be used.
 */
#include "check_options.h"

#include <windows.h>

#include <stdio.h>

#include "ansi_text.h"
#include "check_report.h"

// Shown for /? and after the message for a bad argument. The limits are written out here and again
// in the error messages, so a changed constant has to be followed up in both places.
const char kCheckUsage[] =
    "Checks the Java windows on the desktop against accessibility rules.\r\n"
    "\r\n"
    "arbocheck [/window TEXT] [/format text|json|sarif] [/out FILE] [/tree] [/delay SECONDS] [/hidden]\r\n"
    "          [/only ID,ID...] [/skip ID,ID...] [/artifact URI] [/baseline FILE] [/suppress FILE]\r\n"
    "          [/wait SECONDS] [/launch \"COMMAND LINE\"] [/rules] [/?]\r\n"
    "\r\n"
    "  /window TEXT    only windows whose title contains TEXT (any case)\r\n"
    "  /format FORMAT  text (the default), json or sarif\r\n"
    "  /out FILE       write to FILE (replaced whole) instead of standard output\r\n"
    "  /tree           also write the whole tree (text and json)\r\n"
    "  /delay SECONDS  wait 0 to 600 seconds first, to open a menu or dialog\r\n"
    "  /hidden         also check names and actions of components that are visible\r\n"
    "                  but not showing (in a tab that is not selected)\r\n"
    "  /only ID,ID     run exactly these rules (those off by default too)\r\n"
    "  /skip ID,ID     leave these rules out\r\n"
    "  /artifact URI   sarif: also locate every result in this file, at line 1\r\n"
    "  /baseline FILE  an earlier json or sarif output; only new errors count\r\n"
    "  /suppress FILE  findings kept but not counted, lines \"RULE LOCATOR-PATTERN # WHY\"\r\n"
    "  /wait SECONDS   wait up to 0 to 3600 seconds for a Java window, and for its tree to settle\r\n"
    "  /launch \"CMD\"   start the application, check it (waiting 30 seconds unless /wait), close it\r\n"
    "  /rules          list the rules, with whether each runs by default, and stop\r\n"
    "  /?              show this help\r\n"
    "\r\n"
    "Exit code: 0 no error found, 1 errors found, 2 the check could not run, 87 bad arguments.\r\n";

namespace {

enum OptionId {
    kOptWindow,
    kOptFormat,
    kOptOut,
    kOptTree,
    kOptDelay,
    kOptRules,
    kOptHelp,
    kOptArtifact,
    kOptBaseline,
    kOptSuppress,
    kOptHidden,
    kOptOnly,
    kOptSkip,
    kOptWait,
    kOptLaunch,
    // Must stay last: it sizes the `seen` array in parseCheckOptions.
    kOptionCount
};

struct OptionEntry {
    const wchar_t* name;  // without its "/" or "-"
    OptionId id;
    bool takesValue;
};

// Names that share an id are one option, so "/?" together with "/help" counts as given twice.
const OptionEntry kOptions[] = {
    {L"window", kOptWindow, true}, {L"format", kOptFormat, true}, {L"out", kOptOut, true},
    {L"tree", kOptTree, false},    {L"delay", kOptDelay, true},   {L"rules", kOptRules, false},
    {L"?", kOptHelp, false},       {L"help", kOptHelp, false},    {L"h", kOptHelp, false},
    {L"artifact", kOptArtifact, true}, {L"baseline", kOptBaseline, true}, {L"suppress", kOptSuppress, true},
    {L"hidden", kOptHidden, false},    {L"only", kOptOnly, true},         {L"skip", kOptSkip, true},
    {L"wait", kOptWait, true},         {L"launch", kOptLaunch, true},
};

struct FormatEntry {
    const wchar_t* name;
    CheckFormat format;
};

const FormatEntry kFormats[] = {{L"text", kFormatText}, {L"json", kFormatJson}, {L"sarif", kFormatSarif}};

// An ordinal comparison does not depend on the user's locale. The -1 says that `b` ends at its
// null character.
bool sameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, -1, TRUE) == CSTR_EQUAL;
}

// 0..600, digits only.
bool parseDelay(const std::wstring& text, int* seconds) {
    // Three characters at most keep the sum below 1000, so it cannot overflow; this also refuses
    // "0600".
    if (text.empty() || text.size() > 3)
        return false;
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    if (value > kMaxDelaySeconds)
        return false;
    *seconds = value;
    return true;
}

// The argument as a URI reference: backslashes become slashes, and what a
// URI cannot hold (blanks, controls, characters outside ASCII, as UTF-8) is
// percent-encoded, so that "src\Main Form.java" works as given.
std::string artifactUriOf(const std::wstring& value) {
    // "src\Main Form.java" becomes "src/Main%20Form.java", and U+00E9 becomes "%C3%A9". A "%" is
    // passed through, so text that is already encoded is not encoded twice.
    std::string bytes = wideToUtf8(value);
    std::string uri;
    // Unsigned, so that bytes from 0x80 up compare as large values and print as two hex digits.
    for (unsigned char c : bytes) {
        if (c == '\\') {
            uri += '/';
        } else if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '^' || c == '`' ||
                   c == '{' || c == '|' || c == '}') {
            // Room for "%", two digits and the terminating null.
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

// A comma-separated list of rule ids (any case, blanks around each
// ignored) as a set; false, with the reason, for an empty or unknown id.
bool parseRuleList(const std::wstring& value, CheckFindings* rules, std::string* error) {
    // Each rule is the bit at its index, so an id given twice changes nothing. After a failure the
    // set may hold the ids before the bad one.
    std::string text = wideToUtf8(value);
    *rules = 0;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(',', start);
        std::string id = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t first = id.find_first_not_of(" \t");
        size_t last = id.find_last_not_of(" \t");
        // An id of blanks only becomes empty, as do those in "a,,b" and after a final comma; all
        // are refused below.
        id = first == std::string::npos ? std::string() : id.substr(first, last - first + 1);
        // Lowered by hand for ASCII letters only, which keeps the locale out of it.
        for (char& c : id) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        int rule = checkRuleOfId(id.c_str(), id.size());
        if (rule < 0) {
            *error = id.empty() ? "an empty rule id in \"" + text + "\""
                                : "unknown rule \"" + id + "\" (arbocheck /rules lists them)";
            return false;
        }
        *rules |= 1u << rule;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Called for options that take a value, whether joined or given as the next argument. Each case
// checks before it stores, and false always comes with a reason in `error`.
bool applyValue(OptionId id, const std::wstring& value, CheckOptions* options, std::string* error) {
    switch (id) {
    case kOptWindow:
        options->filterTitle = true;
        options->title = value;
        return true;
    case kOptFormat:
        for (const FormatEntry& format : kFormats) {
            if (sameIgnoringCase(value, format.name)) {
                options->format = format.format;
                return true;
            }
        }
        *error = "unknown format \"" + wideToUtf8(value) + "\" (text, json or sarif)";
        return false;
    case kOptOut:
        if (value.empty()) {
            *error = "/out needs a file name";
            return false;
        }
        // Kept apart from the path because deliver looks at this flag to choose between file and
        // standard output.
        options->toFile = true;
        options->outPath = value;
        return true;
    case kOptDelay:
        if (!parseDelay(value, &options->delaySeconds)) {
            *error = "the delay must be a whole number of seconds from 0 to 600, not \"" + wideToUtf8(value) + "\"";
            return false;
        }
        return true;
    case kOptWait: {
        // Whole seconds, digits only.
        int seconds = 0;
        // Four digits at most, so the sum stays within 9999 and the limit below decides the rest.
        bool valid = !value.empty() && value.size() <= 4;
        for (wchar_t c : value) {
            // Once false, this stays false and the sum stops growing, so no later digit can make
            // the value valid again.
            valid = valid && c >= L'0' && c <= L'9';
            seconds = valid ? seconds * 10 + (c - L'0') : seconds;
        }
        if (!valid || seconds > kMaxWaitSeconds) {
            *error = "the wait must be a whole number of seconds from 0 to 3600, not \"" + wideToUtf8(value) + "\"";
            return false;
        }
        // Tells "/wait 0" from no /wait at all: checkBound waits kLaunchWaitSeconds for a launched
        // application only when this is unset.
        options->waitGiven = true;
        options->waitSeconds = seconds;
        return true;
    }
    case kOptLaunch:
        if (value.empty()) {
            *error = "/launch needs a command line";
            return false;
        }
        options->launchCommand = value;
        return true;
    case kOptBaseline:
    case kOptSuppress:
        if (value.empty()) {
            *error = std::string(id == kOptBaseline ? "/baseline" : "/suppress") + " needs a file name";
            return false;
        }
        (id == kOptBaseline ? options->baselinePath : options->suppressPath) = value;
        return true;
    case kOptArtifact:
        if (value.empty()) {
            *error = "/artifact needs a URI";
            return false;
        }
        options->artifactUri = artifactUriOf(value);
        return true;
    case kOptOnly:
        // Stored only; parseCheckOptions combines both lists at the end.
        return parseRuleList(value, &options->onlyRules, error);
    case kOptSkip:
        return parseRuleList(value, &options->skipRules, error);
    default:
        return true;
    }
}

}  // namespace

// Reading goes on after /? or /rules, so a bad argument later in the line is still an error.
int parseCheckOptions(const std::vector<std::wstring>& arguments, CheckOptions* options, std::string* error) {
    *options = CheckOptions();
    options->format = kFormatText;
    // Indexed by OptionId, not by table row, so that different spellings of one option are caught
    // as repeats.
    bool seen[kOptionCount] = {};
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const OptionEntry* found = nullptr;
        // "/window:TEXT" and "/format=json" carry their value in the same
        // argument; "--help" is spelled as other programs spell it.
        bool joined = false;
        std::wstring joinedValue;
        // A lone "/" or "-" and text without either prefix leave `found` null and are reported as
        // unknown.
        if (argument.size() >= 2 && (argument[0] == L'/' || argument[0] == L'-')) {
            size_t start = argument.compare(0, 2, L"--") == 0 ? 2 : 1;
            std::wstring name = argument.substr(start);
            // Only the first separator splits: "/out:C:\a.txt" gives the name "out" and the value
            // "C:\a.txt".
            size_t separator = name.find_first_of(L":=");
            if (separator != std::wstring::npos) {
                joined = true;
                joinedValue = name.substr(separator + 1);
                name.resize(separator);
            }
            for (const OptionEntry& entry : kOptions) {
                // A flag with a joined value, such as "/tree:x", finds no entry and is refused as
                // unknown.
                if (sameIgnoringCase(name, entry.name) && (entry.takesValue || !joined))
                    found = &entry;
            }
        }
        if (found == nullptr) {
            *error = "unknown argument \"" + wideToUtf8(argument) + "\"";
            return -1;
        }
        if (seen[found->id]) {
            *error = "\"" + wideToUtf8(argument) + "\" is given more than once";
            return -1;
        }
        seen[found->id] = true;
        switch (found->id) {
        case kOptTree:
            options->tree = true;
            break;
        case kOptRules:
            options->listRules = true;
            break;
        case kOptHelp:
            options->help = true;
            break;
        case kOptHidden:
            options->hidden = true;
            break;
        default:
            // A joined value counts even when empty, so "/out:" fails for want of a file name and
            // does not take the next argument.
            if (joined) {
                if (!applyValue(found->id, joinedValue, options, error))
                    return -1;
                break;
            }
            if (i + 1 >= arguments.size()) {
                *error = "\"" + wideToUtf8(argument) + "\" needs a value";
                return -1;
            }
            // The next argument is taken as it stands, even if it starts with "/" or "-", and the
            // increment keeps the loop from reading it as an option.
            if (!applyValue(found->id, arguments[++i], options, error))
                return -1;
            break;
        }
    }
    // /only picks the rules, /skip takes some away (from /only's or the
    // default ones).
    options->choice.rules = (seen[kOptOnly] ? options->onlyRules : defaultCheckRules()) & ~options->skipRules;
    options->choice.includeHidden = options->hidden;
    return 0;
}
