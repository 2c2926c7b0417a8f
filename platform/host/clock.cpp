/*
 * Turns the system clock's time into local calendar fields, or returns false.
 */
#include "../clock.h"

#include <ctime>

bool readLocalTime(LocalTime* time) {
    std::time_t now = std::time(nullptr);
    std::tm local;
    // Either failure leaves *time untouched.
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) return false;
    *time = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}
