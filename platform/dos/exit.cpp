// Program end: DOS puts back the vectors it keeps (22h to 24h) by itself.
#include "../exit.h"

#include <cstdint>

void exitProgram(int status) {
    uint16_t ax = static_cast<uint16_t>(0x4C00 | (status & 0xFF));
    asm volatile("int $0x21" : : "a"(ax));
    __builtin_unreachable();
}
