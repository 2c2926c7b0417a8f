// What the module exports to the page's script: the program's start, and
// the screen, the name and the key map the script reads and writes.
#include "../program_entry.h"
#include "../pc/cp437.h"
#include "../pc/pc_keyboard.h"
#include "browser_keys.h"
#include "page_state.h"

#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

constexpr size_t KEY_CODE_SIZE = 64;
char keyCode[KEY_CODE_SIZE];

// Where asyncify keeps the suspended call stack while readKey waits: its
// two pointers, then the frames.
constexpr size_t SUSPENDED_STACK_SIZE = 16384;
alignas(8) uint8_t suspendedStack[SUSPENDED_STACK_SIZE];

}  // namespace

// DGSETUP on the picked file, as if its name were the command line's one
// argument; on a file inside it, IMAGE::[N:]PATH, when the page has set
// the path inside.
PAGE_EXPORT(start) int start() {
    screenClear(pageScreen);
    const char* target = pageFileName;
    if (pageInsidePath[0] != 0) {
        size_t n = 0;
        const char* parts[] = {pageFileName, "::", pageInsidePath};
        for (const char* part : parts)
            for (; *part != 0 && n + 1 < PAGE_TARGET_SIZE; ++part) pageTargetName[n++] = *part;
        pageTargetName[n] = 0;
        target = pageTargetName;
    }
    const char* argv[] = {"DGSETUP", target, nullptr};
    return runProgram(2, argv);
}

// The DIMGUARD.COM files the picked file holds when it is a disk image:
// their IMAGE::[N:]PATH names in listingText, a line each, and status 0;
// or 255 and the refusal's two lines there.
PAGE_EXPORT(listImage) int listImage() {
    pageListing.length = 0;
    pageListing.capturing = true;
    int status = listImageFiles(pageFileName);
    pageListing.capturing = false;
    return status;
}

PAGE_EXPORT(listingText) const char* listingText() { return pageListing.text; }
PAGE_EXPORT(listingLength) size_t listingLength() { return pageListing.length; }
PAGE_EXPORT(listingSize) size_t listingSize() { return PAGE_LISTING_SIZE; }

PAGE_EXPORT(fileNameBuffer) char* fileNameBuffer() { return pageFileName; }
PAGE_EXPORT(fileNameSize) size_t fileNameSize() { return PAGE_NAME_SIZE; }
PAGE_EXPORT(insidePathBuffer) char* insidePathBuffer() { return pageInsidePath; }

PAGE_EXPORT(screenCells) const uint8_t* screenCells() { return &pageScreen.cells[0][0]; }
PAGE_EXPORT(cursorRow) int cursorRow() { return pageScreen.row; }
PAGE_EXPORT(cursorColumn) int cursorColumn() { return pageScreen.column; }
PAGE_EXPORT(bellCount) uint32_t bellCount() { return pageScreen.bells; }
PAGE_EXPORT(scrollCount) uint32_t scrollCount() { return pageScreen.scrolls; }

PAGE_EXPORT(glyph) uint32_t glyph(uint32_t code) { return cp437Glyph(static_cast<uint8_t>(code)); }
PAGE_EXPORT(codeFor) int codeFor(uint32_t character) { return cp437CodeFor(character); }

PAGE_EXPORT(keyCodeBuffer) char* keyCodeBuffer() { return keyCode; }
PAGE_EXPORT(keyCodeSize) size_t keyCodeSize() { return KEY_CODE_SIZE; }
// The word for the keydown whose code the script put in keyCodeBuffer;
// 0xFFFF for none.
PAGE_EXPORT(keyWord) uint32_t keyWord(size_t codeLength, uint32_t character, uint32_t modifiers) {
    if (codeLength > KEY_CODE_SIZE) return NO_WORD;
    return browserKeyWord(keyCode, codeLength, character, static_cast<uint8_t>(modifiers));
}

PAGE_EXPORT(textWord) uint32_t textWord(uint32_t character) { return browserTextWord(character); }

PAGE_EXPORT(suspendedStackBuffer) uint8_t* suspendedStackBuffer() { return suspendedStack; }
PAGE_EXPORT(suspendedStackSize) size_t suspendedStackSize() { return SUSPENDED_STACK_SIZE; }
