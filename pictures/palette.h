#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Fills `pal` from a palette file's bytes: 768 bytes, or 776 with an 8-byte header
// skipped; a shorter file fills what it holds and leaves the rest of `pal` alone.
// Returns the palette bytes filled.
size_t decode_fenpal(std::span<const uint8_t> file, uint8_t* pal);

// decode_fenpal over a palette file, with a warning on standard error when it is
// short. Ends the run through bug when the file cannot be opened.
size_t read_fenpal(const char* filename, uint8_t* pal);
// The same, and when `filename` is not found, `name` is looked for beside the
// picture file (in the folder of `picture_file`; not for an absolute name), so a
// game folder's palette is found from anywhere. The fatal report names every
// place looked in.
size_t read_fenpal(const char* filename, uint8_t* pal, const char* name, const char* picture_file);
