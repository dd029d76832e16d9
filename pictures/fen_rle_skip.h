#pragma once
// Passing over a compressed CIF picture without its pixels: a listing needs only
// where each record ends, and the codes carry no length.
#include <cstddef>
#include "pictures/byte_reader.h"

// Consumes the run-length codes (fen_rle.h) of a picture of `pixels` pixels,
// exactly the bytes fen_rle_decode would take for it, storing nothing. Counts
// 64 bytes at a time where the reader holds them in memory.
void fen_rle_skip(byte_reader& in, size_t pixels);
