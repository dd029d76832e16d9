#include "fenpix/commands.h"
int run_sheet(const sheet_options&) { complain("sheet: not yet"); return exit_failed; }
