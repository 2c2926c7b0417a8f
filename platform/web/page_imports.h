// What the page's script gives the module: the functions it imports from
// "dgsetup". Only pageWaitKey and pageFileRead may suspend (the build runs
// asyncify over them): the page reads the picked file in slices as it goes.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__wasm__)
#define PAGE_IMPORT(name) __attribute__((import_module("dgsetup"), import_name(#name)))
#else
#define PAGE_IMPORT(name)  // a test on the build machine stands in for the page
#endif

extern "C" {
// The next keystroke word the user typed; waits for one without blocking
// the page.
PAGE_IMPORT(waitKey) uint32_t pageWaitKey();
// Said before each wait: 1 when the key is part of a line (the delay, the
// password), 0 when a single key decides (a menu, a hotkey).
PAGE_IMPORT(keyKind) void pageKeyKind(int32_t line);
// The screen changed: the page redraws it from screenCells.
PAGE_IMPORT(screenChanged) void pageScreenChanged();
// The picked file's length in bytes, or -1 when it can not be read.
// Lengths and positions go as doubles: a disk image may be larger than
// 32 bits reach, and a double holds every position up to 2^53 exactly.
PAGE_IMPORT(fileSize) double pageFileSize();
// Copies bytes of the page's copy of the file from position; the count
// copied, or -1 when the file could not be read there.
PAGE_IMPORT(fileRead) int32_t pageFileRead(double position, void* buffer, size_t length);
PAGE_IMPORT(fileWrite) int32_t pageFileWrite(double position, const void* buffer, size_t length);
// The page's clock, as local time: year, month, day, hour, minute and
// second into fields; 0 when it can not tell.
PAGE_IMPORT(localTime) int32_t pageLocalTime(int32_t* fields);
// The program ends with status; never returns.
[[noreturn]] PAGE_IMPORT(programExit) void pageProgramExit(int32_t status);
}
