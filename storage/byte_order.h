// Numbers as the container formats store them: qcow2 and VHD big-endian,
// VDI and VMDK little-endian.
#pragma once

#include <cstdint>

inline uint32_t readBe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
inline uint64_t readBe64(const uint8_t* p) { return static_cast<uint64_t>(readBe32(p)) << 32 | readBe32(p + 4); }
inline uint32_t readLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
           p[0];
}
inline uint64_t readLe64(const uint8_t* p) { return static_cast<uint64_t>(readLe32(p + 4)) << 32 | readLe32(p); }

inline bool bytesEqual(const uint8_t* bytes, const char* text) {
    for (; *text != 0; ++text, ++bytes)
        if (*bytes != static_cast<uint8_t>(*text)) return false;
    return true;
}
