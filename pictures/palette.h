#pragma once
#include <cstdint>

// Reads a palette file into `pal` unless pal_loaded is set: 768 bytes, or 776 with
// an 8-byte header skipped. Ends the run through bug when the file cannot be opened.
void load_fenpal(const char* filename, uint8_t* pal);
