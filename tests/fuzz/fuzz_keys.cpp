// Terminal bytes to BIOS keystroke words, the way the terminal reads them:
// the bytes come in chunks, some followed by a pause, through the key
// reader into termkey and the key map. Also hands the key map keys filled
// with arbitrary bytes, as a misreading termkey could.
//
// Input: one byte of settings (terminal type, UTF-8 or raw bytes, erase
// character, text stream), then chunks: a length byte (its top bit: a pause
// after the chunk) and that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/key_reader.h"
#include "platform/host/keyboard_map.h"

namespace {

const char* const TERMINALS[] = {"xterm", "linux", "vt100", "rxvt", "screen", "dumb", "rxvt-unicode", "vt220"};

KeyReader readers[8][2];

KeyReader& readerFor(unsigned terminal, bool rawBytes) {
    KeyReader& reader = readers[terminal][rawBytes];
    if (!reader.termkey && !startKeyReader(reader, TERMINALS[terminal], rawBytes)) abort();
    return reader;
}

// termkey must be empty whenever the reader asks for more.
void checkDrained(const KeyReader& reader) {
    if (termkey_get_buffer_remaining(reader.termkey) != termkey_get_buffer_size(reader.termkey)) abort();
}

size_t takeKeys(KeyReader& reader, bool noMoreComing, const TerminalKeyboard& keyboard) {
    size_t words = 0;
    for (;;) {
        TermKeyKey key;
        KeyRead read = nextKey(reader, noMoreComing, &key);
        if (read != KeyRead::KEY) {
            checkDrained(reader);
            if (read == KeyRead::PARTIAL && noMoreComing) abort();
            return words;
        }
        if (biosWordFor(key, keyboard)) ++words;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t settings = data[0];
    unsigned terminal = settings & 7;
    bool rawBytes = settings & 8;
    TerminalKeyboard keyboard = {static_cast<uint8_t>(settings & 16 ? 0x08 : 0x7F), (settings & 32) != 0, rawBytes};
    KeyReader& reader = readerFor(terminal, rawBytes);
    reader.pending.clear();

    size_t at = 1;
    while (at < size) {
        uint8_t header = data[at++];
        size_t length = header & 0x7F;
        if (length > size - at) length = size - at;
        addInput(reader, reinterpret_cast<const char*>(data + at), length);
        at += length;
        takeKeys(reader, false, keyboard);
        if (header & 0x80) takeKeys(reader, true, keyboard);
    }
    takeKeys(reader, true, keyboard);
    if (!reader.pending.empty()) abort();

    // Whatever a key holds, the map gives a word or none.
    TermKeyKey garbage;
    for (size_t from = 1; from + sizeof garbage <= size; from += sizeof garbage) {
        memcpy(&garbage, data + from, sizeof garbage);
        biosWordFor(garbage, keyboard);
    }
    return 0;
}
