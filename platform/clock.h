// The wall clock, as DOS stamps a file it saves.
#pragma once

struct LocalTime {
    int year;   // e.g. 2026
    int month;  // 1-12
    int day;    // 1-31
    int hour;
    int minute;
    int second;
};

// The current local time; false when the system cannot tell it.
bool readLocalTime(LocalTime* time);
