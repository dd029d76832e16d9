#pragma once
#include <cstdint>

// Reads a palette file into `pal` unless pal_loaded is set: 768 bytes, or 776 with
// an 8-byte header skipped. Ends the run through bug when the file cannot be opened.
void load_fenpal(const char* filename, uint8_t* pal);
// The same, and when `filename` is not found, `name` is looked for beside the
// picture file (in the folder of `picture_file`; not for an absolute name), so a
// game folder's palette is found from anywhere. The fatal report names every
// place looked in.
void load_fenpal(const char* filename, uint8_t* pal, const char* name, const char* picture_file);
