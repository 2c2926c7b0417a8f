#include "key_reader.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char SS3_8BIT = 0x8F;
constexpr unsigned char DCS_8BIT = 0x90;
constexpr unsigned char ST_8BIT = 0x9C;
constexpr unsigned char CSI_8BIT = 0x9B;
constexpr unsigned char OSC_8BIT = 0x9D;

// Limits far above any key's sequence; a longer sequence is no key and is
// taken apart.
constexpr size_t MAX_CSI_LENGTH = 64;
constexpr size_t MAX_STRING_LENGTH = 1024;
constexpr size_t MAX_ALT_PREFIX = 8;
// Digits of one parameter: nine always fit the number termkey keeps it in
// (32 bits at least), whatever it then does with it.
constexpr size_t MAX_PARAMETER_DIGITS = 9;
constexpr size_t MOUSE_REPORT_BYTES = 3;  // behind an old-style mouse CSI
// termkey 0.22 keeps 16 parameters and writes a 17th past them.
constexpr size_t MAX_CSI_PARAMETERS = 16;

// How the front of the pending bytes is cut.
enum class Cut {
    WHOLE,    // length bytes are one key: hand them to termkey
    DROP,     // length bytes are no key: drop them
    PARTIAL,  // more bytes are needed to know
};

struct Piece {
    Cut cut;
    size_t length;
};

constexpr Piece PARTIAL = {Cut::PARTIAL, 0};

unsigned char byteAt(const std::string& bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

// termkey ends a CSI at the first byte of this range.
bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7F; }

// A sequence that has not ended when no more bytes come, or that grew past
// any key's length: its introducer stands alone (termkey makes it an Alt
// key) and what followed is read again as keys of its own.
Piece introducerAlone(size_t introducer, bool noMoreComing) {
    return noMoreComing ? Piece{Cut::WHOLE, introducer} : PARTIAL;
}

// Parameters as keys send them: digits, ';' between numbers (':' between
// parts of one), no number too long. No private marker, no intermediate.
// Counts the parameters as termkey does.
bool plainParameters(const std::string& bytes, size_t from, size_t to, size_t* count) {
    size_t digits = 0;
    bool present = false;
    *count = 0;
    for (size_t i = from; i < to; ++i) {
        unsigned char b = byteAt(bytes, i);
        if (b >= '0' && b <= '9') {
            if (++digits > MAX_PARAMETER_DIGITS) return false;
            present = true;
        } else if (b == ';') {
            ++*count;
            digits = 0;
            present = false;
        } else if (b != ':') {
            return false;
        }
    }
    if (present) ++*count;
    return true;
}

// Whether parameter index (from 0) of plain parameters has digits, and its
// value as termkey reads it (':' passed over).
bool parameterAt(const std::string& bytes, size_t from, size_t to, size_t index, uint32_t* value) {
    bool present = false;
    *value = 0;
    for (size_t i = from; i < to; ++i) {
        unsigned char b = byteAt(bytes, i);
        if (b == ';') {
            if (index-- == 0) break;
        } else if (index == 0 && b >= '0' && b <= '9') {
            *value = *value * 10 + (b - '0');
            present = true;
        }
    }
    return present;
}

Piece controlSequence(const std::string& bytes, size_t at, size_t introducer, bool noMoreComing) {
    size_t end = at + introducer;
    while (end < bytes.size() && !isFinalByte(byteAt(bytes, end))) {
        if (end - at >= MAX_CSI_LENGTH) return introducerAlone(introducer, true);
        // An Esc breaks the sequence off and starts one of its own.
        if (byteAt(bytes, end) == ESC) return {Cut::DROP, end - at};
        ++end;
    }
    if (end == bytes.size()) return introducerAlone(introducer, noMoreComing);
    size_t length = end + 1 - at;
    size_t parameters = 0;
    if (!plainParameters(bytes, at + introducer, end, &parameters)) return {Cut::DROP, length};
    if (parameters > MAX_CSI_PARAMETERS) return {Cut::DROP, length};
    // termkey reads parameters it was not given: CSI u's first (the
    // character), CSI ~'s first (the key) and, when that is 27, its third
    // (the character), left unset or -1, with which it then indexes a
    // table. No key sends them so.
    unsigned char final = byteAt(bytes, end);
    if (final == 'u' || final == '~') {
        uint32_t first = 0, character = 0;
        size_t from = at + introducer;
        unsigned char lead = from < end ? byteAt(bytes, from) : 0;
        if (!(lead >= '0' && lead <= '9') || !parameterAt(bytes, from, end, 0, &first)) return {Cut::DROP, length};
        if (final == '~' && first == 27 && !parameterAt(bytes, from, end, 2, &character)) {
            return {Cut::DROP, length};
        }
    }
    if (byteAt(bytes, end) == 'M') {
        // A mouse report, no key. The old form carries three raw bytes.
        if (parameters >= 3) return {Cut::DROP, length};
        if (bytes.size() - (end + 1) < MOUSE_REPORT_BYTES) {
            return noMoreComing ? Piece{Cut::DROP, length} : PARTIAL;
        }
        return {Cut::DROP, length + MOUSE_REPORT_BYTES};
    }
    return {Cut::WHOLE, length};
}

Piece singleShift(const std::string& bytes, size_t at, size_t introducer, bool noMoreComing) {
    size_t next = at + introducer;
    if (next == bytes.size()) return introducerAlone(introducer, noMoreComing);
    return {Cut::WHOLE, isFinalByte(byteAt(bytes, next)) ? introducer + 1 : introducer};
}

// A device control or operating system string: no key, up to its
// terminator.
Piece controlString(const std::string& bytes, size_t at, size_t introducer, bool noMoreComing) {
    for (size_t i = at + introducer; i < bytes.size(); ++i) {
        if (i - at >= MAX_STRING_LENGTH) return introducerAlone(introducer, true);
        if (byteAt(bytes, i) == ST_8BIT) return {Cut::DROP, i + 1 - at};
        if (byteAt(bytes, i) == ESC && i + 1 < bytes.size() && bytes[i + 1] == '\\') return {Cut::DROP, i + 2 - at};
    }
    return introducerAlone(introducer, noMoreComing);
}

// One character: a byte, or in UTF-8 a lead byte and what continues it.
Piece character(const KeyReader& reader, size_t at, bool noMoreComing) {
    if (!reader.utf8) return {Cut::WHOLE, 1};
    unsigned char lead = byteAt(reader.pending, at);
    size_t expected = lead < 0xC0   ? 1
                      : lead < 0xE0 ? 2
                      : lead < 0xF0 ? 3
                      : lead < 0xF8 ? 4
                      : lead < 0xFC ? 5
                      : lead < 0xFE ? 6
                                    : 1;
    size_t length = 1;
    while (length < expected && at + length < reader.pending.size() &&
           (byteAt(reader.pending, at + length) & 0xC0) == 0x80) {
        ++length;
    }
    if (length < expected && at + length == reader.pending.size() && !noMoreComing) return PARTIAL;
    return {Cut::WHOLE, length};
}

// A key terminfo names, when the bytes at start are one or begin one.
bool namedKeySequence(const KeyReader& reader, size_t at, bool noMoreComing, Piece* piece) {
    size_t available = reader.pending.size() - at;
    size_t shortest = 0;
    bool begun = false;
    for (const std::string& sequence : reader.keySequences) {
        // Most differ at once: the first two bytes tell.
        if (sequence[0] != reader.pending[at] || (available > 1 && sequence[1] != reader.pending[at + 1])) continue;
        if (sequence.size() <= available) {
            if (reader.pending.compare(at, sequence.size(), sequence) == 0 &&
                (shortest == 0 || sequence.size() < shortest)) {
                shortest = sequence.size();
            }
        } else if (sequence.compare(0, available, reader.pending, at, available) == 0) {
            begun = true;
        }
    }
    if (shortest > 0) {
        *piece = {Cut::WHOLE, shortest};
        return true;
    }
    if (begun && !noMoreComing) {
        *piece = PARTIAL;
        return true;
    }
    return false;
}

// A sequence that starts with Esc: false when the Esc is only an Alt prefix
// to what follows.
bool escapeSequence(const KeyReader& reader, size_t at, bool noMoreComing, Piece* piece) {
    const std::string& bytes = reader.pending;
    if (namedKeySequence(reader, at, noMoreComing, piece)) return true;
    switch (bytes[at + 1]) {
        case '[': *piece = controlSequence(bytes, at, 2, noMoreComing); return true;
        case 'O': *piece = singleShift(bytes, at, 2, noMoreComing); return true;
        case 'P': *piece = controlString(bytes, at, 2, noMoreComing); return true;
        default: return false;
    }
}

// A key that does not start with Esc.
Piece keyWithoutEscape(const KeyReader& reader, size_t at, bool noMoreComing) {
    Piece piece;
    if (namedKeySequence(reader, at, noMoreComing, &piece)) return piece;
    switch (byteAt(reader.pending, at)) {
        case CSI_8BIT: return controlSequence(reader.pending, at, 1, noMoreComing);
        case SS3_8BIT: return singleShift(reader.pending, at, 1, noMoreComing);
        case DCS_8BIT:
        case OSC_8BIT: return controlString(reader.pending, at, 1, noMoreComing);
        default: return character(reader, at, noMoreComing);
    }
}

Piece behindPrefix(size_t prefix, Piece piece) {
    if (piece.cut == Cut::PARTIAL) return piece;
    return {piece.cut, prefix + piece.length};
}

// The next key's bytes: a run of Escs is Alt (termkey folds several into
// one), the last of them perhaps the start of a sequence.
Piece nextPiece(const KeyReader& reader, bool noMoreComing) {
    const std::string& bytes = reader.pending;
    size_t run = 0;
    while (run < bytes.size() && byteAt(bytes, run) == ESC) ++run;
    if (run > MAX_ALT_PREFIX) return {Cut::DROP, run - MAX_ALT_PREFIX};
    if (run == 0) return keyWithoutEscape(reader, 0, noMoreComing);
    if (run == bytes.size()) return {noMoreComing ? Cut::WHOLE : Cut::PARTIAL, run};
    Piece piece;
    if (escapeSequence(reader, run - 1, noMoreComing, &piece)) return behindPrefix(run - 1, piece);
    return behindPrefix(run, keyWithoutEscape(reader, run, noMoreComing));
}

// termkey asks for each terminfo string it uses.
const char* noteTerminfoString(const char* name, const char* value, void* data) {
    if (!value || !value[0]) return value;
    if (!value[1]) return nullptr;
    // termkey reads mouse reports itself, not by their terminfo name.
    if (strncmp(name, "key_", 4) == 0 && strcmp(name, "key_mouse") != 0) {
        static_cast<KeyReader*>(data)->keySequences.emplace_back(value);
    }
    return value;
}

}  // namespace

bool startKeyReader(KeyReader& reader, const char* term, bool rawBytes) {
    int flags = (rawBytes ? TERMKEY_FLAG_RAW : TERMKEY_FLAG_UTF8) | TERMKEY_FLAG_NOSTART;
    reader.termkey = termkey_new_abstract(term, flags);
    if (!reader.termkey) return false;
    reader.utf8 = !rawBytes;
    reader.keySequences.clear();
    reader.pending.clear();
    termkey_hook_terminfo_getstr(reader.termkey, noteTerminfoString, &reader);
    termkey_start(reader.termkey);
    return true;
}

void stopKeyReader(KeyReader& reader) {
    if (reader.termkey) termkey_destroy(reader.termkey);
    reader.termkey = nullptr;
}

void addInput(KeyReader& reader, const char* bytes, size_t length) { reader.pending.append(bytes, length); }

KeyRead nextKey(KeyReader& reader, bool noMoreComing, TermKeyKey* key) {
    for (;;) {
        TermKeyResult result = termkey_getkey(reader.termkey, key);
        // termkey holds one whole key: nothing more is coming for it.
        if (result == TERMKEY_RES_AGAIN) result = termkey_getkey_force(reader.termkey, key);
        if (result == TERMKEY_RES_KEY) return KeyRead::KEY;
        if (reader.pending.empty()) return KeyRead::EMPTY;
        Piece piece = nextPiece(reader, noMoreComing);
        if (piece.cut == Cut::PARTIAL) return KeyRead::PARTIAL;
        if (piece.cut == Cut::WHOLE) termkey_push_bytes(reader.termkey, reader.pending.data(), piece.length);
        reader.pending.erase(0, piece.length);
    }
}
