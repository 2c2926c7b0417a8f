/*
 * Reads the Windows local time into a LocalTime and always reports success.
 */
#include "../clock.h"

// GetLocalTime.
#include <windows.h>

bool readLocalTime(LocalTime* time) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    *time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    return true;
}
