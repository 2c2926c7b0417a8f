// Terminal bytes to termkey keys, one whole key at a time.
//
// libtermkey 0.22 misreads some control sequences that no key sends: a CSI
// with an intermediate byte or a private marker before its final byte, or
// with a number too big for it, makes it read far outside its own tables.
// Such bytes still come, from a paste, a terminal's answer or line noise.
// So the bytes are cut into keys here first: termkey is handed one key's
// bytes at a time, always with nothing else left in its buffer, and never a
// sequence of those shapes; those are dropped whole.
#pragma once

#include <termkey.h>

#include <cstddef>
#include <string>
#include <vector>

struct KeyReader {
    TermKey* termkey = nullptr;
    bool utf8 = true;
    std::vector<std::string> keySequences;  // what terminfo names as keys, two bytes or more
    std::string pending;                    // bytes read, not yet handed to termkey
};

// Sets termkey up for the terminal type term: UTF-8 input unless rawBytes.
// Single control bytes are left out of what terminfo names as keys, so that
// Backspace and Ctrl-H can be told apart by the terminal's erase character.
// The reader must stay where it is while it is in use.
bool startKeyReader(KeyReader& reader, const char* term, bool rawBytes);
void stopKeyReader(KeyReader& reader);

// Bytes as the terminal sent them.
void addInput(KeyReader& reader, const char* bytes, size_t length);

enum class KeyRead {
    KEY,      // *key holds the next key
    PARTIAL,  // the bytes so far begin a key that more bytes may finish
    EMPTY,    // nothing left
};

// The next key. After PARTIAL, once no more bytes came in time (or the input
// ended), call again with noMoreComing: what is there is taken as it stands,
// a lone Esc as the Esc key.
KeyRead nextKey(KeyReader& reader, bool noMoreComing, TermKeyKey* key);
