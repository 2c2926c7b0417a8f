// What the web build needs of the C++ headers for wasm32; the toolchain
// file preprocesses it to tell a missing package before the build.
#include <cstddef>
#include <cstdint>
