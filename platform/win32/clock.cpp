#include "../clock.h"

// After our headers: its names would shadow ours.
#include <windows.h>

bool readLocalTime(LocalTime* time) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    *time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    return true;
}
