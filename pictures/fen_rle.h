#pragma once
// The run-length code of compressed CIF pictures.
#include <span>
#include "pictures/byte_reader.h"

// Codes below 0xA2 are one pixel of their own value; 0xA2 and above are a run of
// (code - 0xA1) copies of the byte that follows. Decodes until `out` is full; a run
// that would pass the last pixel stops there, its value byte consumed all the same.
// Takes the bytes the reader holds in memory in bulk, 64 at a time.
void fen_rle_decode(byte_reader& in, std::span<uint8_t> out);
