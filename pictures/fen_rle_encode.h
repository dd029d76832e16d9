#pragma once
// The run-length encoder of compressed CIF pictures, for the code fen_rle.h
// decodes: a byte below 0xA2 is one pixel of itself; 0xA2 + n - 1 and a value
// byte are n copies of the value (n 1 to 94).
//
// The code is the shortest there is. Every code gives pixels of one value, so
// each stretch of equal pixels (a run, which may go on across rows: the code
// knows none) is coded by itself, and a run of n pixels takes no fewer than
// 2 x (n / 94) bytes and then, for the n % 94 left, none, one byte (one pixel
// below 0xA2 alone) or two: runs of 94 from its start, then the rest as one
// code, or as the bare pixel when it is one below 0xA2, are exactly that.
//
// Two encoders: the fast one, which looks at 64 pixels at a time, and the plain
// reference one, one pixel at a time, that the tests hold it to (the same bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The longest run one code holds, and the first run code.
constexpr size_t fen_rle_max_run = 94;
constexpr uint8_t fen_rle_first_run_code = 0xA2;

// Room fen_rle_encode_into needs for `pixels` pixels: two bytes a pixel at worst,
// and 64 bytes it may write past the end of the code.
constexpr size_t fen_rle_encode_bound(size_t pixels)
{
    return 2 * pixels + 64;
}

// Encodes `pixels` (the whole picture, rows top down, one after another) into
// `out`, which must hold fen_rle_encode_bound(pixels.size()) bytes; returns the
// bytes of code. `path`: the processor's fastest code (SSSE3 where it has it) or
// the portable one, which give the same bytes; the tests hold both to the reference.
enum class fen_rle_encoder_path { fastest, portable };
size_t fen_rle_encode_into(std::span<const uint8_t> pixels, std::span<uint8_t> out,
                           fen_rle_encoder_path path = fen_rle_encoder_path::fastest);

// The same, into a vector.
std::vector<uint8_t> fen_rle_encode(std::span<const uint8_t> pixels,
                                    fen_rle_encoder_path path = fen_rle_encoder_path::fastest);

// The reference encoder, handing each byte of code to `put`, in order: from the
// start, each run greedily in runs of 94, a single pixel below 0xA2 as itself,
// every other run as its code and the value.
template <class Put>
void fen_rle_encode_reference_to(std::span<const uint8_t> pixels, Put&& put)
{
    size_t i = 0;
    while (i < pixels.size()) {
        const uint8_t value = pixels[i];
        size_t run = 1;
        while (i + run < pixels.size() && run < fen_rle_max_run && pixels[i + run] == value)
            ++run;
        if (run == 1 && value < fen_rle_first_run_code) {
            put(value);
        } else {
            put(static_cast<uint8_t>(fen_rle_first_run_code - 1 + run));
            put(value);
        }
        i += run;
    }
}

// The reference encoder into a vector.
std::vector<uint8_t> fen_rle_encode_reference(std::span<const uint8_t> pixels);
