// dgsetup_make_sample: writes a DIMGUARD-like file holding a settings record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sample_maker.h"

namespace {

// The default offset of 177 repeats SampleLayout's initialiser; change the two together.
const char USAGE[] =
    "usage: dgsetup_make_sample OUTPUT [options]\n"
    "  --base FILE        start from FILE's bytes (default: a tiny stand-in program)\n"
    "  --offset N         file offset of the record (default 177)\n"
    "  --size N           cut or pad the file to N bytes\n"
    "  --no-marker        leave out \"IN=\" before the record\n"
    "  --delay TICKS      both delay words\n"
    "  --aux N            the auxiliary word\n"
    "  --keys W1,W2,W3    the three hotkey words (blank-and-lock, lock, on/off)\n"
    "  --password C1,...  password scan codes (empty: no password)\n"
    "numbers may be decimal or 0x hex\n";

// Reads a whole argument as a number or ends the program with status 2. Base 0 lets strtol take
// the 0x prefix. For "12x" it stops at the x, so *end is not zero; an empty text leaves *end zero
// and needs the test of *text.
long number(const char* text) {
    char* end = nullptr;
    long value = strtol(text, &end, 0);
    if (!*text || *end) {
        fprintf(stderr, "dgsetup_make_sample: not a number: %s\n", text);
        exit(2);
    }
    return value;
}

}  // namespace

// Options only fill the record and the layout; the output is written once, after the last of them
// has been accepted, so a bad option leaves an existing file untouched. Returns 0 on success, 1
// when a file cannot be read or written, 2 for bad arguments.
int main(int argc, char** argv) {
    if (argc < 2 || !strcmp(argv[1], "--help")) {
        fputs(USAGE, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::string output = argv[1];
    SettingsRecord record = defaultRecord();
    SampleLayout layout;
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        // The one option without a value has to be handled before the check below, which would
        // refuse it as the last argument.
        if (option == "--no-marker") {
            layout.marker = false;
            continue;
        }
        if (i + 1 >= argc) {
            fputs(USAGE, stderr);
            return 2;
        }
        const char* value = argv[++i];
        if (option == "--base") {
            layout.base = readWholeFile(value);
            if (layout.base.empty()) {
                fprintf(stderr, "dgsetup_make_sample: cannot read %s\n", value);
                return 1;
            }
        } else if (option == "--offset") {
            layout.recordOffset = static_cast<int32_t>(number(value));
        } else if (option == "--size") {
            layout.size = number(value);
        } else if (option == "--delay") {
            record.delayTicks = record.delayTicksCopy = static_cast<uint16_t>(number(value));
        } else if (option == "--aux") {
            record.auxWord = static_cast<uint16_t>(number(value));
        } else if (option == "--keys") {
            std::string list = value;
            KeystrokeWord keys[3] = {};
            // Each pass takes the text up to the next comma and keeps the rest. With
            // "0x1071,0x2D00" the third pass hands number() an empty text, which ends the program,
            // so three values are required.
            for (KeystrokeWord& key : keys) {
                size_t comma = list.find(',');
                key = static_cast<KeystrokeWord>(number(list.substr(0, comma).c_str()));
                list = comma == std::string::npos ? "" : list.substr(comma + 1);
            }
            record.blankLockKey = keys[0];
            record.lockKey = keys[1];
            record.toggleKey = keys[2];
        } else if (option == "--password") {
            // The extra element stays zero, so even a password of PASSWORD_MAX_CODES codes is
            // followed by a terminator. An empty argument skips the loop and leaves the first code
            // zero, meaning no password.
            uint8_t codes[PASSWORD_MAX_CODES + 1] = {};
            std::string list = value;
            for (size_t n = 0; !list.empty() && n < PASSWORD_MAX_CODES; ++n) {
                size_t comma = list.find(',');
                codes[n] = static_cast<uint8_t>(number(list.substr(0, comma).c_str()));
                list = comma == std::string::npos ? "" : list.substr(comma + 1);
            }
            setPassword(record, codes);
        } else {
            fputs(USAGE, stderr);
            return 2;
        }
    }
    // makeSample casts the offset to size_t, where a negative one would turn into a huge index.
    if (layout.recordOffset < 0) {
        fputs("dgsetup_make_sample: the offset must not be negative\n", stderr);
        return 2;
    }
    if (!writeWholeFile(output, makeSample(record, layout))) {
        fprintf(stderr, "dgsetup_make_sample: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
