// The settings screen and the main menu.
#pragma once

#include "../storage/settings_record.h"
#include "program_flow.h"

void showSettings(const SettingsRecord& record);

// Waits for C, R or Q and carries the choice out; returns the exit status.
int runMainMenu(Session& session);

// The end of every save: the record into the file, then the resident copy.
int saveSettings(Session& session);

// The end of every quit: the file closed unchanged.
int quitWithoutSaving(Session& session);
