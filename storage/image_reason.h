// Why a disk image was refused: one line of text for the message that
// follows "Can not find or error opening".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t IMAGE_REASON_SIZE = 160;

struct ImageReason {
    char text[IMAGE_REASON_SIZE];
    size_t length;
};

// Each returns false, so that a refusal is one statement:
// return refuse(reason, "...");
bool refuse(ImageReason& reason, const char* text);
bool refuseNumbered(ImageReason& reason, const char* before, uint32_t number, const char* after);

// Appends to what the reason says; a text too long is cut.
void addText(ImageReason& reason, const char* text);
void addNumber(ImageReason& reason, uint32_t number);
