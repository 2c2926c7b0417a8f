// The state the page's script reads: the screen and the picked file's name.
#pragma once

#include <cstddef>

#include "text_screen.h"

extern TextScreen pageScreen;

// The picked file's name, CP437, zero-terminated; set by the page before start.
constexpr size_t PAGE_NAME_SIZE = 256;
extern char pageFileName[PAGE_NAME_SIZE];
