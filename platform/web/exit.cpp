/*
 * Hands the program's status to the page, which ends the run.
 */
#include "../exit.h"

#include "page_imports.h"

void exitProgram(int status) { pageProgramExit(status); }
