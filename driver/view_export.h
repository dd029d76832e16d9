#pragma once
#include <cstddef>
#include "driver/run.h"

// Shows every picture in turn and, with a PCX name, offers to export each.
void view_export_loop(run_state& state);

// Turns `buffer` into the export name of picture i (1 to 100): the digits of i put
// before the extension, the base cut so base and digits keep to 8 characters.
void mod_savefile(char* buffer, int i);
