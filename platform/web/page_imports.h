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
// The screen changed: the page redraws it from screenCells.
PAGE_IMPORT(screenChanged) void pageScreenChanged();
// The picked file's length in bytes, or -1 when it is too long for us.
PAGE_IMPORT(fileSize) int32_t pageFileSize();
// Copies bytes of the page's copy of the file; the count copied.
PAGE_IMPORT(fileRead) int32_t pageFileRead(int32_t offset, void* buffer, size_t length);
PAGE_IMPORT(fileWrite) int32_t pageFileWrite(int32_t offset, const void* buffer, size_t length);
// The program ends with status; never returns.
[[noreturn]] PAGE_IMPORT(programExit) void pageProgramExit(int32_t status);
}
