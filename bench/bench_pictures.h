#pragma once
// Pictures and files for the benchmarks, made in code from a seed.
//
// Kinds of picture, each in many variants so that no branch predictor can learn
// one picture by heart. The codec benchmarks use the first four, the kinds the
// codecs are compared with other programs' on:
//   noise   every pixel drawn at random from 0 to 255
//   flat    eight horizontal bands and two rectangles over them, one of them of
//           a value of 0xC0 or more: long runs
//   plasma  a sum of waves in 32 levels with a 4 x 4 ordered dither between
//           them: short runs of values spread over the palette, a quarter of
//           them 0xC0 or more
//   high    runs of 1 to 3 pixels (drawn evenly) of values from 0xC0 to 0xFF:
//           every code a run code, of a length no predictor can guess
// and, for the loaders and the whole runs:
//   photo   smooth areas: a slowly changing field with a little grain, so runs
//           are short (a few pixels) and values are spread over the palette
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum class kind { noise, flat, photo, high, plasma };

const char* kind_name(kind k);

struct picture_size {
    unsigned width;
    unsigned height;
};

// How many different pictures each benchmark rotates through.
constexpr unsigned variants = 16;

std::vector<uint8_t> make_picture(kind k, unsigned width, unsigned height, unsigned seed);

// A CIF file of `count` compressed records of the given kind and size, variant
// i made from seed i.
std::vector<uint8_t> cif_file(kind k, picture_size size, unsigned count, bool compressed);

// A texture file: `count` pictures of width x height (width a multiple of 4), in
// groups of four with headers 28 bytes apart and, every fourth group, a picture
// alone in its group.
std::vector<uint8_t> texture_file(kind k, picture_size size, unsigned count);

// A PCX file of the picture as the program writes one (no line padding).
std::vector<uint8_t> pcx_file(const std::vector<uint8_t>& pixels, picture_size size);

// Writes `bytes` to `path`; false when that failed.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh folder under the system's temporary folder, removed with its contents
// at the end of the process.
const std::string& scratch_folder();

}  // namespace bench
