#pragma once
#include <cstddef>
#include "driver/run.h"

// Shows every picture in turn and, with a PCX name, offers to export each.
void view_export_loop(run_state& state);

// Turns `buffer` (a name buffer of NAME_SIZE bytes) into the export name of picture
// i (1 to 100): the digits of i put before the extension of the file name, the name
// cut so that name and digits keep to 8 characters. Only the part after the last
// '/' or '\' counts and changes, so an export never lands in another folder.
// FALSE, with `buffer` unchanged, when the new name would not fit the buffer.
boolean mod_savefile(char* buffer, int i);
