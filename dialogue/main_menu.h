// The settings screen and the main menu.
#pragma once

#include "../storage/settings_record.h"
#include "session.h"

void showSettings(const SettingsRecord& record);

// Waits for C, R or Q and carries the choice out; returns the exit status.
int runMainMenu(Session& session);
