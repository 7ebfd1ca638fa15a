#include "properties_rewrite.h"

#include <emmintrin.h>
#include <string.h>

#include "compiler_attributes.h"

namespace {

const char kLineEnd[] = "\r\n";

struct FixedText {
    const char* text;
    size_t length;
};

#define FIXED(literal) {literal, sizeof(literal) - 1}

// Each managed key with the line that turns it on and that line commented
// out, without line ends; in the order in which enable adds them at the end.
struct ManagedKey {
    FixedText key;
    FixedText value;
    FixedText line;
    FixedText commentedLine;
};

const ManagedKey kManagedKeys[] = {
    {FIXED("assistive_technologies"), FIXED("com.vesper.java.accessibility.Tessel"),
     FIXED("assistive_technologies=com.vesper.java.accessibility.Tessel"),
     FIXED("#assistive_technologies=com.vesper.java.accessibility.Tessel")},
    {FIXED("screen_magnifier_present"), FIXED("true"), FIXED("screen_magnifier_present=true"),
     FIXED("#screen_magnifier_present=true")},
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
    bool backslash;    // its content holds one
};

// One line as Java reads it: one or more physical lines, from `begin` to
// past the line end of the last one.
struct LogicalLine {
    const char* begin;
    const char* end;
    const char* joinedEnd;  // end of the text Java joins: before a comment that ends the line
    size_t lines;           // physical lines, the comment included
    PhysicalLine first;
    bool single;     // one physical line
    bool open;       // its last line asks for a continuation that never comes
    bool emptyKey;   // open, and Java reads it as the empty key with an empty value
    bool loneLf;     // one of its line ends is an LF without CR, which is not kept
    size_t keyAt;    // where the first line's text starts after Java's leading blanks
    bool commented;  // the first character other than 0x20 is "#"
};

bool isJavaBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}

// The first CR or LF in [p, end), or end; `*backslash` tells whether a
// backslash comes before it. Properties files can be large and their lines
// are short, so sixteen bytes are looked at in one step.
const char* findLineEnd(const char* p, const char* end, bool* backslash) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i bs = _mm_set1_epi8('\\');
    unsigned backslashes = 0;
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
        unsigned slashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, bs)));
        if (mask != 0) {
            unsigned at = halvaneLowestSetBit(mask);
            *backslash = backslashes != 0 || (slashes & ((1u << at) - 1)) != 0;
            return p + at;
        }
        backslashes |= slashes;
        p += 16;
    }
    while (p < end && *p != '\r' && *p != '\n') {
        backslashes |= *p == '\\';
        p++;
    }
    *backslash = backslashes != 0;
    return p;
}

void readPhysicalLine(const char* p, const char* end, PhysicalLine* line) {
    const char* contentEnd = findLineEnd(p, end, &line->backslash);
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
    if (!line->backslash)
        return false;
    size_t count = 0;
    while (count < line->length && line->text[line->length - 1 - count] == '\\')
        count++;
    return count % 2 == 1;
}

// Where the text of a line starts after the blanks Java skips.
size_t keyStart(const PhysicalLine* line) {
    size_t at = 0;
    while (at < line->length && isJavaBlank(line->text[at]))
        at++;
    return at;
}

// A line that gives Java nothing but the request to go on: blanks, then one
// backslash.
bool onlyJoins(const PhysicalLine* line, size_t textAt) {
    return line->length == textAt + 1 && line->text[textAt] == '\\';
}

bool startsJavaComment(const PhysicalLine* line, size_t textAt) {
    return textAt < line->length && (line->text[textAt] == '#' || line->text[textAt] == '!');
}

bool nextLogicalLine(const char* end, const char** position, LogicalLine* line) {
    if (*position >= end)
        return false;
    line->begin = *position;
    readPhysicalLine(*position, end, &line->first);
    line->single = true;
    line->loneLf = endsInLoneLf(&line->first);
    line->keyAt = keyStart(&line->first);
    char first = line->keyAt < line->first.length ? line->first.text[line->keyAt] : '\0';
    // The test for a commented line: its first character other than a blank
    // (0x20 alone; a tab is not skipped) is "#". Java agrees for these; the
    // ones it also takes for comments (after a tab or form feed, or with
    // "!") have no key. Comments never go on.
    line->commented = first == '#';
    for (size_t i = 0; i < line->keyAt && line->commented; i++)
        line->commented = line->first.text[i] == ' ';
    bool continues = !startsJavaComment(&line->first, line->keyAt) && asksForContinuation(&line->first);
    // While the lines joined so far give Java no text at all, it is still at
    // the start of a line: one that starts with "#" or "!" is a comment, which
    // does not go on either.
    bool nothingYet = continues && onlyJoins(&line->first, line->keyAt);
    size_t lastEndLength = line->first.endLength;
    const char* next = endOf(&line->first);
    line->joinedEnd = nullptr;
    line->lines = 1;
    while (continues && next < end) {
        PhysicalLine more;
        readPhysicalLine(next, end, &more);
        size_t textAt = keyStart(&more);
        line->single = false;
        line->lines++;
        line->loneLf = line->loneLf || endsInLoneLf(&more);
        if (nothingYet && startsJavaComment(&more, textAt))
            line->joinedEnd = more.text;
        continues = !(nothingYet && startsJavaComment(&more, textAt)) && asksForContinuation(&more);
        nothingYet = nothingYet && onlyJoins(&more, textAt);
        lastEndLength = more.endLength;
        next = endOf(&more);
    }
    line->end = next;
    if (line->joinedEnd == nullptr)
        line->joinedEnd = next;
    line->open = continues;
    // At the end of the file Java keeps such a line as the empty key when the
    // file ends with its backslash or with the one byte after it; after a CR
    // LF it reads nothing.
    line->emptyKey = continues && nothingYet && lastEndLength < 2;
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

void startPhysicalLine(JoinedReader* reader, const PhysicalLine* line) {
    reader->current = *line;
    reader->continues = asksForContinuation(line);
    reader->at = 0;
    while (reader->at < line->length && isJavaBlank(line->text[reader->at]))
        reader->at++;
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
        PhysicalLine following;
        readPhysicalLine(next, reader->lineEnd, &following);
        startPhysicalLine(reader, &following);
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

const int kDecodeKey = -2;

// The managed key that the first physical line starts with, read as it
// stands: kNoKey when its text rules every managed key out before any
// backslash, kDecodeKey when a backslash comes first (an escape or a
// continuation could still make one). Most lines are told apart here.
int plainManagedKeyOf(const LogicalLine* line) {
    size_t at = line->keyAt;
    const char* key = line->first.text + at;
    size_t available = line->first.length - at;
    for (int k = 0; k < kKeyCount; k++) {
        const FixedText* managed = &kManagedKeys[k].key;
        size_t i = 0;
        while (i < managed->length && i < available && key[i] == managed->text[i])
            i++;
        if (i < available && key[i] == '\\')
            return kDecodeKey;
        if (i == managed->length && (i == available || isKeyEnd(static_cast<unsigned char>(key[i]))))
            return k;
    }
    return kNoKey;
}

// Which managed key is the line's property key as Java parses it, or kNoKey.
// Only the first kLongestKey characters are ever decoded.
int managedKeyOf(const LogicalLine* line) {
    int plain = plainManagedKeyOf(line);
    if (plain != kDecodeKey)
        return plain;
    JoinedReader reader;
    reader.lineEnd = line->joinedEnd;
    startPhysicalLine(&reader, &line->first);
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
            const FixedText* key = &kManagedKeys[k].key;
            candidate[k] = candidate[k] && length < key->length &&
                           static_cast<unsigned char>(key->text[length]) == value;
            any = any || candidate[k];
        }
        if (!any)
            return kNoKey;
        length++;
    }
    for (int k = 0; k < kKeyCount; k++) {
        if (candidate[k] && kManagedKeys[k].key.length == length)
            return k;
    }
    return kNoKey;
}

// Java's own reading of a line's key and value, as its Properties.load does
// it: the key ends at the first '=', ':' or blank that no backslash escapes;
// blanks and one '=' or ':' after it are skipped; the rest is the value. Each
// is decoded on its own, and a \u that is not followed by four hex digits
// within it makes the load throw: the line gives nothing, and no line after
// it is read.
const long kNoChar = -1;
const long kMalformed = -2;

struct EscapeDecoder {
    bool escaped = false;
    int digits = -1;    // hex digits of a \u read so far, -1 outside one
    long value = 0;
};

// The character that `c` completes, kNoChar while an escape goes on, or
// kMalformed.
long decodeNext(EscapeDecoder* decoder, int c) {
    if (decoder->digits >= 0) {
        int digit = hexValue(c);
        if (digit < 0)
            return kMalformed;
        decoder->value = decoder->value * 16 + digit;
        if (++decoder->digits < 4)
            return kNoChar;
        decoder->digits = -1;
        return decoder->value;
    }
    if (decoder->escaped) {
        decoder->escaped = false;
        switch (c) {
        case 'u':
            decoder->digits = 0;
            decoder->value = 0;
            return kNoChar;
        case 't':
            return '\t';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 'f':
            return '\f';
        default:
            return c;
        }
    }
    if (c == '\\') {
        decoder->escaped = true;
        return kNoChar;
    }
    return c;
}

struct JavaLine {
    bool malformed;
    int key;            // the managed key it sets, or kNoKey
    bool wantedValue;   // and the value is the one the switch writes
};

bool isJavaComment(const LogicalLine* line) {
    return startsJavaComment(&line->first, line->keyAt);
}

// Every character of the line is read: a malformed escape may come last.
// Rarely needed, and kept out of the line loops that call it.
HALVANE_NOINLINE void readJavaLine(const LogicalLine* line, JavaLine* out) {
    *out = JavaLine{false, kNoKey, false};
    JoinedReader reader;
    reader.lineEnd = line->joinedEnd;
    startPhysicalLine(&reader, &line->first);
    enum class Part { Key, Separator, Value } part = Part::Key;
    bool precedingBackslash = false;
    bool hasSeparator = false;
    EscapeDecoder keyDecoder, valueDecoder;
    bool candidate[kKeyCount];
    for (bool& c : candidate)
        c = true;
    size_t keyLength = 0;
    size_t valueLength = 0;
    bool valueMatches = true;
    for (int c = nextJoined(&reader); c != -1; c = nextJoined(&reader)) {
        if (part == Part::Key) {
            if (!precedingBackslash && (c == '=' || c == ':' || isJavaBlank(static_cast<char>(c)))) {
                hasSeparator = c == '=' || c == ':';
                part = Part::Separator;
                for (int k = 0; k < kKeyCount; k++) {
                    if (candidate[k] && kManagedKeys[k].key.length == keyLength)
                        out->key = k;
                }
                continue;
            }
            precedingBackslash = c == '\\' && !precedingBackslash;
            long value = decodeNext(&keyDecoder, c);
            if (value == kMalformed) {
                out->malformed = true;
                return;
            }
            if (value == kNoChar)
                continue;
            for (int k = 0; k < kKeyCount; k++) {
                const FixedText* key = &kManagedKeys[k].key;
                candidate[k] = candidate[k] && keyLength < key->length &&
                               static_cast<unsigned char>(key->text[keyLength]) == value;
            }
            keyLength++;
            continue;
        }
        if (part == Part::Separator) {
            if (isJavaBlank(static_cast<char>(c)))
                continue;
            if (!hasSeparator && (c == '=' || c == ':')) {
                hasSeparator = true;
                continue;
            }
            part = Part::Value;
        }
        long value = decodeNext(&valueDecoder, c);
        if (value == kMalformed) {
            out->malformed = true;
            return;
        }
        if (value == kNoChar || out->key == kNoKey)
            continue;
        const FixedText* wanted = &kManagedKeys[out->key].value;
        valueMatches = valueMatches && valueLength < wanted->length &&
                       static_cast<unsigned char>(wanted->text[valueLength]) == value;
        valueLength++;
    }
    if (part == Part::Key) {
        for (int k = 0; k < kKeyCount; k++) {
            if (candidate[k] && kManagedKeys[k].key.length == keyLength)
                out->key = k;
        }
    }
    // A \u cut short by the end of its part.
    if (keyDecoder.digits >= 0 || valueDecoder.digits >= 0) {
        out->malformed = true;
        out->key = kNoKey;
        return;
    }
    if (out->key != kNoKey)
        out->wantedValue = valueMatches && valueLength == kManagedKeys[out->key].value.length;
}

// A line of more than one physical line has one where it goes on.
bool holdsBackslash(const LogicalLine* line) {
    return line->first.backslash || !line->single;
}

// Only a line with a backslash can hold an escape.
bool javaCannotRead(const LogicalLine* line) {
    if (!holdsBackslash(line) || isJavaComment(line))
        return false;
    JavaLine java;
    readJavaLine(line, &java);
    return java.malformed;
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(const PhysicalLine* line, const FixedText* fixed) {
    if (line->length != fixed->length)
        return false;
    for (size_t i = 0; i < fixed->length; i++) {
        if (foldAscii(line->text[i]) != foldAscii(fixed->text[i]))
            return false;
    }
    return true;
}

bool equalsExactly(const PhysicalLine* line, const FixedText* fixed) {
    return line->length == fixed->length && memcmp(line->text, fixed->text, line->length) == 0;
}

// The output. Input bytes that are kept as they are go to the sink in runs,
// as long as nothing is written in between.
struct Output {
    const RewriteSink* sink;
    const char* pending;    // start of the input not yet given to the sink
    bool started;           // something has been given
    char last;              // the last byte given
};

void emit(Output* output, const char* bytes, size_t length) {
    if (length == 0)
        return;
    output->sink->write(output->sink->context, bytes, length);
    output->started = true;
    output->last = bytes[length - 1];
}

void copyPending(Output* output, const char* upTo) {
    emit(output, output->pending, static_cast<size_t>(upTo - output->pending));
    output->pending = upTo;
}

bool endsALine(const Output* output) {
    return !output->started || output->last == '\n' || output->last == '\r';
}

void appendLineEnd(Output* output, const PhysicalLine* line) {
    if (endsInLoneLf(line))
        emit(output, kLineEnd, 2);
    else
        emit(output, line->text + line->length, line->endLength);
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

// A run of kept input is given to the sink once it is this long, while its
// bytes are still in the cache from the scan.
const size_t kLongestRun = 1u << 20;

void writeAsRead(Output* output, const LogicalLine* line) {
    if (!line->loneLf) {
        if (static_cast<size_t>(line->end - output->pending) >= kLongestRun)
            copyPending(output, line->end);
        return;
    }
    eachPhysicalLine(output, line, [output, line](const PhysicalLine* physical) {
        emit(output, physical->text, physical->length);
        // A CR before the file's last LF would cost Java the empty key.
        if (line->emptyKey && endOf(physical) == line->end)
            emit(output, physical->text + physical->length, physical->endLength);
        else
            appendLineEnd(output, physical);
    });
}

// Java's comments do not go on, so every physical line is commented out.
void writeCommentedOut(Output* output, const LogicalLine* line) {
    eachPhysicalLine(output, line, [output](const PhysicalLine* physical) {
        emit(output, "#", 1);
        emit(output, physical->text, physical->length);
        appendLineEnd(output, physical);
    });
}

// A line the rewrite writes always starts a line of its own, even after a
// last line that came without a line end. The input before it has been
// copied already.
void writeFixedLine(Output* output, const FixedText* fixed) {
    if (!endsALine(output))
        emit(output, kLineEnd, 2);
    emit(output, fixed->text, fixed->length);
    emit(output, kLineEnd, 2);
}

void replaceWithFixedLine(Output* output, const LogicalLine* line, const FixedText* fixed) {
    copyPending(output, line->begin);
    output->pending = line->end;
    writeFixedLine(output, fixed);
}

// Returns true when the line belonged to a managed key and has been written.
bool enableLine(Output* output, const LogicalLine* line, bool* seen) {
    if (line->single) {
        for (int k = 0; k < kKeyCount; k++) {
            if (equalsIgnoringCase(&line->first, &kManagedKeys[k].commentedLine)) {
                replaceWithFixedLine(output, line, &kManagedKeys[k].line);
                seen[k] = true;
                return true;
            }
            if (equalsExactly(&line->first, &kManagedKeys[k].line)) {
                writeAsRead(output, line);
                seen[k] = true;
                return true;
            }
        }
    }
    if (line->commented)
        return false;
    int k = managedKeyOf(line);
    if (k == kNoKey)
        return false;
    writeCommentedOut(output, line);
    writeFixedLine(output, &kManagedKeys[k].line);
    seen[k] = true;
    return true;
}

}  // namespace

void rewriteForEnable(const char* text, size_t length, const RewriteSink* sink, EnableNote* note) {
    Output output = {sink, text, false, 0};
    const char* end = text + length;
    const char* position = text;
    bool seen[kKeyCount] = {};
    const LogicalLine* open = nullptr;
    LogicalLine line;
    note->stopLine = 0;
    size_t lineNumber = 1;
    bool stopped = false;
    while (nextLogicalLine(end, &position, &line)) {
        size_t firstLine = lineNumber;
        lineNumber += line.lines;
        open = nullptr;
        if (!stopped && javaCannotRead(&line)) {
            // Java reads nothing from here on: the lines it still lacks go
            // before this one, and the rest is kept as it is.
            stopped = true;
            copyPending(&output, line.begin);
            for (int k = 0; k < kKeyCount; k++) {
                if (!seen[k]) {
                    writeFixedLine(&output, &kManagedKeys[k].line);
                    note->stopLine = firstLine;
                }
                seen[k] = true;
            }
        }
        if (stopped) {
            writeAsRead(&output, &line);
            continue;
        }
        if (!enableLine(&output, &line, seen)) {
            writeAsRead(&output, &line);
            if (line.open)
                open = &line;
        }
    }
    copyPending(&output, end);
    // A last line that asks for a continuation would take the added lines
    // into it. At the end of the file Java ends it as it is, so it is ended
    // by a line that adds nothing: an empty one, or "=" where Java read the
    // empty key with an empty value (which it would skip as blank anywhere
    // else).
    bool adding = false;
    for (bool s : seen)
        adding = adding || !s;
    if (adding && open != nullptr) {
        if (!endsALine(&output))
            emit(&output, kLineEnd, 2);
        if (open->emptyKey)
            emit(&output, "=", 1);
        emit(&output, kLineEnd, 2);
    }
    for (int k = 0; k < kKeyCount; k++) {
        if (!seen[k])
            writeFixedLine(&output, &kManagedKeys[k].line);
    }
}

void rewriteForDisable(const char* text, size_t length, const RewriteSink* sink) {
    Output output = {sink, text, false, 0};
    const char* end = text + length;
    const char* position = text;
    LogicalLine line;
    while (nextLogicalLine(end, &position, &line)) {
        if (!line.commented && managedKeyOf(&line) != kNoKey)
            writeCommentedOut(&output, &line);
        else
            writeAsRead(&output, &line);
    }
    copyPending(&output, end);
}

bool readsAsWanted(const char* text, size_t length, bool enable) {
    // Per managed key: 0 not set, 1 set to the switch's value, 2 set otherwise;
    // the last line that sets a key wins.
    int state[kKeyCount] = {};
    const char* end = text + length;
    const char* position = text;
    LogicalLine line;
    while (nextLogicalLine(end, &position, &line)) {
        if (isJavaComment(&line))
            continue;
        if (!holdsBackslash(&line) && plainManagedKeyOf(&line) == kNoKey)
            continue;
        JavaLine java;
        readJavaLine(&line, &java);
        if (java.malformed)
            break;
        if (java.key != kNoKey)
            state[java.key] = java.wantedValue ? 1 : 2;
    }
    for (int k = 0; k < kKeyCount; k++) {
        if (state[k] != (enable ? 1 : 0))
            return false;
    }
    return true;
}

bool startsWithUtf16Mark(const char* text, size_t length) {
    if (length < 2)
        return false;
    unsigned char a = static_cast<unsigned char>(text[0]);
    unsigned char b = static_cast<unsigned char>(text[1]);
    return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}
