#include "../clock.h"

#include <cstdint>

#include "page_imports.h"

// The page's clock, as the browser tells local time.
bool readLocalTime(LocalTime* time) {
    int32_t fields[6];
    if (pageLocalTime(fields) == 0) return false;
    *time = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    return true;
}
