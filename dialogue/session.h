// The two ways DGSETUP's run with an open target ends, saved or not.
#pragma once

#include "../storage/target_session.h"

// The end of every save: the record into the file, then the offer to update
// a resident copy. Returns the exit status.
int saveSettings(Session& session);

// The end of every quit: the file closed unchanged. Returns the exit status.
int quitWithoutSaving(Session& session);
