/*
 * Builds the refusal text in a fixed buffer: refuse starts it afresh, the two add functions append
 * behind length, and the text stays zero-terminated, cut at 159 characters.
 */
#include "image_reason.h"

#if DGSETUP_DISK_IMAGES

void addText(ImageReason& reason, const char* text) {
    for (; *text != 0 && reason.length + 1 < IMAGE_REASON_SIZE; ++text) reason.text[reason.length++] = *text;
    reason.text[reason.length] = 0;
}

void addNumber(ImageReason& reason, uint32_t number) {
    char digits[11];
    size_t count = 0;
    // Runs once even for 0, which gives "0". The digits come lowest first, 120 as 0, 2, 1.
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    char text[12];
    for (size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = 0;
    addText(reason, text);
}

bool refuse(ImageReason& reason, const char* text) {
    reason.length = 0;
    addText(reason, text);
    return false;
}

bool refuseNumbered(ImageReason& reason, const char* before, uint32_t number, const char* after) {
    refuse(reason, before);
    addNumber(reason, number);
    addText(reason, after);
    return false;
}

#endif
