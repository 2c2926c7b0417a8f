// DGSET's console on Windows: its messages ring the bell on a console only,
// never into a file or pipe a script reads. DGSETUP's keep every bell.
#pragma once

void useScriptConsole();
