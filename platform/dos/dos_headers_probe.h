// What the DOS build needs of the C++ headers with -m16; dos_programs.cmake
// compiles it to tell a missing package before the build.
#include <cstddef>
#include <cstdint>
#include <cstring>
