#pragma once
// The reference CIF decoder the fast one is held to by the tests and the benchmarks.
#include <cstdint>
#include <span>
#include "pictures/fen_rle.h"

// fen_rle_decode one code at a time through get().
void fen_rle_decode_reference(byte_reader& in, std::span<uint8_t> out);
