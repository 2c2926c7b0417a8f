// After a save: the new record into a resident DIMGUARD, as every front end
// does it. A failure comes back as its message; the front end reports it.
#pragma once

#include "../storage/target_file.h"

constexpr char SEARCH_FAILED_MESSAGE[] = "Error! Can not look for DIMGUARD in memory!\n\a";
constexpr char UPDATE_FAILED_MESSAGE[] = "Error! Can not update DIMGUARD in memory, it keeps its old settings!\n\a";

// Asked once a resident copy is found; false leaves memory alone.
using UpdateQuestion = bool (*)();

// Looks for a resident copy and, when there is one and ask (if given) says
// so, copies the record into it. Returns nullptr when nothing failed
// (updated, declined, or nothing resident), else the message for the
// failure.
const char* updateResident(TargetFile& target, UpdateQuestion ask);
