// Standard output and standard error through DOS handles 1 and 2.
#include "../console.h"

#include "dos_call.h"

namespace {

// A full disk takes fewer bytes than asked for, with no error.
bool writeHandle(uint16_t handle, const char* bytes, size_t length) {
    if (length == 0) return true;  // a zero count would truncate a redirected file
    DosRegisters regs{0x4000, handle, static_cast<uint16_t>(length), nearOffset(bytes)};
    return callDos(regs) && regs.ax == length;
}

}  // namespace

bool writeText(Stream stream, const char* text, size_t length) {
    uint16_t handle = stream == Stream::STANDARD_OUTPUT ? 1 : 2;
    bool whole = true;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        whole = writeHandle(handle, text + start, i - start) && whole;
        whole = writeHandle(handle, "\r\n", 2) && whole;
        start = i + 1;
    }
    return writeHandle(handle, text + start, length - start) && whole;
}
