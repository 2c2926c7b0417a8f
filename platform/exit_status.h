// The statuses our programs end with (the platform's own are in exit.h).
#pragma once

constexpr int STATUS_OK = 0;
constexpr int STATUS_HELP = 1;  // the help text, or a command line refused
constexpr int STATUS_FAILED = 255;
