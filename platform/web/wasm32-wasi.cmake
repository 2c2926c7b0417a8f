# Toolchain for the web page: clang for wasm32, the headers from Debian's
# wasi-libc. The module needs no C library: only freestanding headers.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(DGSETUP_PLATFORM web CACHE STRING "the platform folder the build uses" FORCE)

if(NOT DGSETUP_WASM_CXX)
  find_program(DGSETUP_WASM_CXX NAMES clang++ clang++-14 REQUIRED)
endif()
set(CMAKE_CXX_COMPILER ${DGSETUP_WASM_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(DGSETUP_WASI_SYSROOT /usr CACHE PATH "where include/wasm32-wasi (Debian's wasi-libc) lies")
# Bulk memory: the compiler's block copies and fills become instructions,
# not calls to a memcpy we do not have.
set(CMAKE_CXX_FLAGS_INIT "--sysroot=${DGSETUP_WASI_SYSROOT} -mbulk-memory")

include(${CMAKE_CURRENT_LIST_DIR}/wasm_tools.cmake)
set(CMAKE_AR ${DGSETUP_WASM_AR} CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${DGSETUP_WASM_RANLIB} CACHE FILEPATH "" FORCE)
# The compiler check links no program: there is no C library to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Small beats fast for a module that travels inside a page.
set(CMAKE_BUILD_TYPE MinSizeRel CACHE STRING "")
# The page has no tests of its own build: they run in a browser, from the
# POSIX host's build (tests/web/).
set(BUILD_TESTING OFF CACHE BOOL "")
