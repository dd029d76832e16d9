#pragma once
// Kept for outside tools only: the byte reader's old name, and what the old
// headers declared with it, fenview's PCX loader (load_pcx). Nothing of the
// program includes it; new code includes pictures/byte_reader.h (and
// driver/pcx_files.h for the loader). Only a target that sees driver/ can use it.
#include "pictures/byte_reader.h"
#include "driver/pcx_files.h"
