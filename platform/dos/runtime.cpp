// The four memory routines the compiler may call on its own in a
// freestanding build. String instructions keep them small; the pointers'
// top halves are clear, so SI, DI and CX address exactly what ESI, EDI and
// ECX hold.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, size_t length) {
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(length) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t length) {
    if (destination <= source || static_cast<const uint8_t*>(source) + length <= destination)
        return memcpy(destination, source, length);
    // Overlapping with the source first: copy downwards from the last byte.
    void* d = static_cast<uint8_t*>(destination) + length - 1;
    const void* s = static_cast<const uint8_t*>(source) + length - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(length) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t length) {
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(length) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void* a, const void* b, size_t length) {
    const uint8_t* x = static_cast<const uint8_t*>(a);
    const uint8_t* y = static_cast<const uint8_t*>(b);
    for (; length > 0; --length, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}

}  // extern "C"
