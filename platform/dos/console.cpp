// Standard output and standard error through DOS handles 1 and 2.
#include "../console.h"

#include "dos_call.h"

namespace {

void writeHandle(uint16_t handle, const char* bytes, size_t length) {
    if (length == 0) return;  // a zero count would truncate a redirected file
    DosRegisters regs{0x4000, handle, static_cast<uint16_t>(length), nearOffset(bytes)};
    callDos(regs);
}

}  // namespace

void writeText(Stream stream, const char* text, size_t length) {
    uint16_t handle = stream == Stream::OUTPUT ? 1 : 2;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        writeHandle(handle, text + start, i - start);
        writeHandle(handle, "\r\n", 2);
        start = i + 1;
    }
    writeHandle(handle, text + start, length - start);
}
