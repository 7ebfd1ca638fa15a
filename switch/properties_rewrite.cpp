#include "properties_rewrite.h"

#include <emmintrin.h>
#include <string.h>

namespace {

const char kLineEnd[] = "\r\n";

// Each managed key with the line that turns it on and that line commented
// out, without line ends; in the order in which enable adds them at the end.
struct ManagedKey {
    const char* key;
    const char* line;
    const char* commentedLine;
};

const ManagedKey kManagedKeys[] = {
    {"assistive_technologies", "assistive_technologies=com.vesper.java.accessibility.Tessel",
     "#assistive_technologies=com.vesper.java.accessibility.Tessel"},
    {"screen_magnifier_present", "screen_magnifier_present=true", "#screen_magnifier_present=true"},
};
const int kKeyCount = sizeof kManagedKeys / sizeof kManagedKeys[0];
const int kNoKey = -1;
// No managed key is longer, so a key parse stops after this many characters.
const size_t kLongestKey = 24;

// One physical line: its content, then `endLength` bytes of line end (0 for
// the last line of a file that has none).
struct PhysicalLine {
    const char* text;
    size_t length;
    size_t endLength;
};

// One line as Java reads it: one or more physical lines, from `begin` to
// past the line end of the last one.
struct LogicalLine {
    const char* begin;
    const char* end;
    PhysicalLine first;
    bool single;     // one physical line
    bool open;       // its last line asks for a continuation that never comes
    bool loneLf;     // one of its line ends is an LF without CR, which is not kept
};

bool isJavaBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}

// The first CR or LF in [p, end), or end. Properties files can be large and
// their lines are short, so sixteen bytes are looked at in one step.
const char* findLineEnd(const char* p, const char* end) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
    while (p < end && *p != '\r' && *p != '\n')
        p++;
    return p;
}

void readPhysicalLine(const char* p, const char* end, PhysicalLine* line) {
    const char* contentEnd = findLineEnd(p, end);
    line->text = p;
    line->length = static_cast<size_t>(contentEnd - p);
    line->endLength = 0;
    if (contentEnd < end)
        line->endLength = (contentEnd[0] == '\r' && contentEnd + 1 < end && contentEnd[1] == '\n') ? 2 : 1;
}

const char* endOf(const PhysicalLine* line) {
    return line->text + line->length + line->endLength;
}

bool endsInLoneLf(const PhysicalLine* line) {
    return line->endLength == 1 && line->text[line->length] == '\n';
}

// An odd number of backslashes at the end of the content asks for the next line.
bool asksForContinuation(const PhysicalLine* line) {
    size_t count = 0;
    while (count < line->length && line->text[line->length - 1 - count] == '\\')
        count++;
    return count % 2 == 1;
}

// Java's own comments: "#" or "!" after leading blanks. They never go on.
bool isJavaComment(const PhysicalLine* line) {
    size_t i = 0;
    while (i < line->length && isJavaBlank(line->text[i]))
        i++;
    return i < line->length && (line->text[i] == '#' || line->text[i] == '!');
}

bool nextLogicalLine(const char* end, const char** position, LogicalLine* line) {
    if (*position >= end)
        return false;
    line->begin = *position;
    readPhysicalLine(*position, end, &line->first);
    line->single = true;
    line->loneLf = endsInLoneLf(&line->first);
    bool continues = !isJavaComment(&line->first) && asksForContinuation(&line->first);
    const char* next = endOf(&line->first);
    while (continues && next < end) {
        PhysicalLine more;
        readPhysicalLine(next, end, &more);
        line->single = false;
        line->loneLf = line->loneLf || endsInLoneLf(&more);
        continues = asksForContinuation(&more);
        next = endOf(&more);
    }
    line->end = next;
    line->open = continues;
    *position = next;
    return true;
}

// The characters of a logical line as Java joins them: a line that goes on
// loses its last backslash, and the line after it its leading blanks.
struct JoinedReader {
    const char* lineEnd;    // end of the logical line
    PhysicalLine current;
    size_t at;
    bool continues;
};

void startPhysicalLine(JoinedReader* reader, const char* p, bool skipBlanks) {
    readPhysicalLine(p, reader->lineEnd, &reader->current);
    reader->continues = asksForContinuation(&reader->current);
    reader->at = 0;
    if (skipBlanks) {
        while (reader->at < reader->current.length && isJavaBlank(reader->current.text[reader->at]))
            reader->at++;
    }
}

// The next character, or -1 at the end of the logical line.
int nextJoined(JoinedReader* reader) {
    for (;;) {
        size_t contentLength = reader->current.length - (reader->continues ? 1 : 0);
        if (reader->at < contentLength)
            return static_cast<unsigned char>(reader->current.text[reader->at++]);
        const char* next = endOf(&reader->current);
        if (!reader->continues || next >= reader->lineEnd)
            return -1;
        startPhysicalLine(reader, next, true);
    }
}

int hexValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One key character after a backslash, as Java decodes it: \uXXXX, the four
// control escapes, or the character itself. -1 for a malformed \u escape
// (Java then refuses the whole file) or a backslash at the end.
long decodeEscape(JoinedReader* reader) {
    int c = nextJoined(reader);
    switch (c) {
    case -1:
        return -1;
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 'f':
        return '\f';
    case 'u': {
        long value = 0;
        for (int i = 0; i < 4; i++) {
            int digit = hexValue(nextJoined(reader));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }
    default:
        return c;
    }
}

bool isKeyEnd(int c) {
    return c == '=' || c == ':' || isJavaBlank(static_cast<char>(c));
}

// Which managed key is the line's property key as Java parses it, or kNoKey.
// Only the first kLongestKey characters are ever decoded.
int managedKeyOf(const LogicalLine* line) {
    JoinedReader reader;
    reader.lineEnd = line->end;
    startPhysicalLine(&reader, line->begin, true);
    bool candidate[kKeyCount];
    for (bool& c : candidate)
        c = true;
    size_t length = 0;
    for (;;) {
        int c = nextJoined(&reader);
        if (c == -1 || isKeyEnd(c))
            break;
        long value = c == '\\' ? decodeEscape(&reader) : c;
        if (value < 0 || length == kLongestKey)
            return kNoKey;
        bool any = false;
        for (int k = 0; k < kKeyCount; k++) {
            const char* key = kManagedKeys[k].key;
            candidate[k] = candidate[k] && length < strlen(key) && static_cast<unsigned char>(key[length]) == value;
            any = any || candidate[k];
        }
        if (!any)
            return kNoKey;
        length++;
    }
    for (int k = 0; k < kKeyCount; k++) {
        if (candidate[k] && kManagedKeys[k].key[length] == '\0')
            return k;
    }
    return kNoKey;
}

// The test for a commented line: its first character other than a blank
// (0x20 alone) is "#". Java agrees for these; the ones it also takes for
// comments (after a tab or form feed, or with "!") have no key.
bool isCommented(const PhysicalLine* line) {
    size_t i = 0;
    while (i < line->length && line->text[i] == ' ')
        i++;
    return i < line->length && line->text[i] == '#';
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const PhysicalLine* line, const char* fixed) {
    size_t fixedLength = strlen(fixed);
    if (line->length != fixedLength)
        return false;
    for (size_t i = 0; i < fixedLength; i++) {
        if (foldAscii(line->text[i]) != foldAscii(fixed[i]))
            return false;
    }
    return true;
}

bool equalsExactly(const PhysicalLine* line, const char* fixed) {
    return line->length == strlen(fixed) && memcmp(line->text, fixed, line->length) == 0;
}

// The output, with the input bytes that are kept as they are copied in runs
// rather than line by line.
struct Output {
    std::string* out;
    const char* pending;    // start of the input not yet copied
};

void copyPending(Output* output, const char* upTo) {
    output->out->append(output->pending, static_cast<size_t>(upTo - output->pending));
    output->pending = upTo;
}

void appendLineEnd(Output* output, const PhysicalLine* line) {
    if (endsInLoneLf(line))
        output->out->append(kLineEnd);
    else
        output->out->append(line->text + line->length, line->endLength);
}

// Runs `write` on each physical line of `line`, after the input before it has
// been copied; the line's own bytes are then no longer pending.
template <typename Write>
void eachPhysicalLine(Output* output, const LogicalLine* line, Write write) {
    copyPending(output, line->begin);
    for (const char* p = line->begin; p < line->end;) {
        PhysicalLine physical;
        readPhysicalLine(p, line->end, &physical);
        write(&physical);
        p = endOf(&physical);
    }
    output->pending = line->end;
}

void writeAsRead(Output* output, const LogicalLine* line) {
    if (!line->loneLf)
        return;
    eachPhysicalLine(output, line, [output](const PhysicalLine* physical) {
        output->out->append(physical->text, physical->length);
        appendLineEnd(output, physical);
    });
}

// Java's comments do not go on, so every physical line is commented out.
void writeCommentedOut(Output* output, const LogicalLine* line) {
    eachPhysicalLine(output, line, [output](const PhysicalLine* physical) {
        output->out->push_back('#');
        output->out->append(physical->text, physical->length);
        appendLineEnd(output, physical);
    });
}

// A line the rewrite writes always starts a line of its own, even after a
// last line that came without a line end. The input before it has been
// copied already.
void writeFixedLine(Output* output, const char* fixed) {
    std::string* out = output->out;
    if (!out->empty() && out->back() != '\n' && out->back() != '\r')
        out->append(kLineEnd);
    out->append(fixed);
    out->append(kLineEnd);
}

void replaceWithFixedLine(Output* output, const LogicalLine* line, const char* fixed) {
    copyPending(output, line->begin);
    output->pending = line->end;
    writeFixedLine(output, fixed);
}

// Returns true when the line belonged to a managed key and has been written.
bool enableLine(Output* output, const LogicalLine* line, bool* seen) {
    if (line->single) {
        for (int k = 0; k < kKeyCount; k++) {
            if (equalsIgnoringCase(&line->first, kManagedKeys[k].commentedLine)) {
                replaceWithFixedLine(output, line, kManagedKeys[k].line);
                seen[k] = true;
                return true;
            }
            if (equalsExactly(&line->first, kManagedKeys[k].line)) {
                writeAsRead(output, line);
                seen[k] = true;
                return true;
            }
        }
    }
    if (isCommented(&line->first))
        return false;
    int k = managedKeyOf(line);
    if (k == kNoKey)
        return false;
    writeCommentedOut(output, line);
    writeFixedLine(output, kManagedKeys[k].line);
    seen[k] = true;
    return true;
}

}  // namespace

void rewriteForEnable(const char* text, size_t length, std::string* out) {
    Output output = {out, text};
    const char* end = text + length;
    const char* position = text;
    bool seen[kKeyCount] = {};
    bool lastOpen = false;
    LogicalLine line;
    while (nextLogicalLine(end, &position, &line)) {
        lastOpen = false;
        if (!enableLine(&output, &line, seen)) {
            writeAsRead(&output, &line);
            lastOpen = line.open;
        }
    }
    copyPending(&output, end);
    // A last line that asks for a continuation would take the added lines
    // into its value: an empty line ends it first.
    bool adding = false;
    for (bool s : seen)
        adding = adding || !s;
    if (adding && lastOpen) {
        if (!out->empty() && out->back() != '\n' && out->back() != '\r')
            out->append(kLineEnd);
        out->append(kLineEnd);
    }
    for (int k = 0; k < kKeyCount; k++) {
        if (!seen[k])
            writeFixedLine(&output, kManagedKeys[k].line);
    }
}

void rewriteForDisable(const char* text, size_t length, std::string* out) {
    Output output = {out, text};
    const char* end = text + length;
    const char* position = text;
    LogicalLine line;
    while (nextLogicalLine(end, &position, &line)) {
        if (!isCommented(&line.first) && managedKeyOf(&line) != kNoKey)
            writeCommentedOut(&output, &line);
        else
            writeAsRead(&output, &line);
    }
    copyPending(&output, end);
}
