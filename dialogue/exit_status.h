// The statuses DGSETUP itself ends with (the platform's own are in
// platform/exit.h).
#pragma once

constexpr int STATUS_OK = 0;
constexpr int STATUS_HELP = 1;
constexpr int STATUS_FAILED = 255;
