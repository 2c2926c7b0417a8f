/*
 * Turns a stream of bytes into keystroke words by looking up the PC keyboard tables in reverse,
 * with the carriage return flag in ByteKeys as the only state kept from one byte to the next.
 */
#include "byte_keys.h"

#include "pc_keyboard.h"

namespace {

constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_SPACE = 0x39;  // the last key of the main block

uint8_t characterOf(KeystrokeWord word) { return static_cast<uint8_t>(word & 0xFF); }

}  // namespace

KeystrokeWord byteKeyWord(ByteKeys& keys, uint8_t byte) {
    bool lineFeedOfCrLf = byte == '\n' && keys.afterCarriageReturn;
    // Updated before the early return, so a swallowed LF clears it: CR LF LF gives two Enters, not
    // one.
    keys.afterCarriageReturn = byte == '\r';
    if (lineFeedOfCrLf) return NO_WORD;
    switch (byte) {
        case '\r':
        case '\n': return pcKeyWord(SCAN_ENTER, false, 0);
        case 0x1B: return pcKeyWord(SCAN_ESC, false, 0);
        case 0x7F: return pcKeyWord(SCAN_BACKSPACE, false, 0);
        case '\t': return pcKeyWord(SCAN_TAB, false, 0);
        default: break;
    }
    // The byte alone is the word, its scan code 0: 0x82 gives 0x0082.
    if (byte >= 0x80) return byte;
    if (byte >= 0x20) {
        PcTypingKey key = pcKeyTyping(static_cast<char>(byte));
        return key.scan == 0 ? NO_WORD : oldStyleWord(pcKeyWord(key.scan, false, key.modifiers));
    }
    // A control byte: the main-block key that types it with Ctrl.
    for (uint8_t scan = SCAN_ESC; scan <= SCAN_SPACE; ++scan) {
        // The lowest matching scan code wins: 0x00 gives 0x0300 (Ctrl-2), and 0x08 gives 0x2308
        // (Ctrl-H), not Backspace.
        KeystrokeWord word = pcKeyWord(scan, false, PC_CTRL);
        if (word != NO_WORD && characterOf(word) == byte) return oldStyleWord(word);
    }
    return NO_WORD;
}
