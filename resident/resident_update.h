// After a save: the new record into a resident DIMGUARD, as every front end
// does it, failures reported.
#pragma once

#include "../storage/target_file.h"

// Asked once a resident copy is found; false leaves memory alone.
using UpdateQuestion = bool (*)();

// Looks for a resident copy and, when there is one and ask (if given) says
// so, copies the record into it. Expects the record scrambled, as the save
// leaves it. Returns the exit status.
int updateResident(TargetFile& target, UpdateQuestion ask);
