#include "fenpix/commands.h"
int run_import(const import_options&) { complain("import: not yet"); return exit_failed; }
