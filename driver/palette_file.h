#pragma once
// fenview's palette file: found by its DOS name, read with the palette reader of
// pictures/palette.h, a short one used with a warning, one that cannot be opened
// the end of the run.
#include <cstddef>
#include <cstdint>

// Reads `filename` into the first 768 bytes of `pal`: a short file fills what it
// holds, leaves the rest of `pal` alone and is named on standard error. Ends the
// run through bug when the file cannot be opened. Returns the palette bytes filled.
size_t read_fenpal(const char* filename, uint8_t* pal);
// The same, and when `filename` is not found, `name` is looked for beside the
// picture file (in the folder of `picture_file`; not for an absolute name), so a
// game folder's palette is found from anywhere. The fatal report names every
// place looked in.
size_t read_fenpal(const char* filename, uint8_t* pal, const char* name, const char* picture_file);
