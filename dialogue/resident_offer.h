// After a save: the offer to update a resident DIMGUARD as well.
#pragma once

#include "../storage/target_file.h"

// Looks for a resident copy, asks, and updates it on Y. Returns the exit
// status.
int offerResidentUpdate(TargetFile& target);
