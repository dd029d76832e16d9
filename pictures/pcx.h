#pragma once
// PCX files in memory: the 128-byte header, the one decoder and the one encoder.
// Bytes in, results out: nothing here opens a file, asks or prints.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include "pictures/byte_reader.h"
#include "pictures/limits.h"
#include "platform/process/boolean.h"
#include "platform/process/heap.h"

// PCX_HEADER mirrors the 128-byte file header byte for byte.
#pragma pack(push, 1)
struct PCX_HEADER {
    int8_t manufacturer = 0;
    int8_t version = 0;
    int8_t encoding = 0;
    int8_t bits_per_pixel = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;   // in the file the window's right edge; once decoded the width
    int16_t height = 0;  // in the file the window's bottom edge; once decoded the height
    int16_t horz_res = 0;
    int16_t vert_res = 0;
    uint8_t ega_palette[48] = {};
    int8_t reserved = 0;
    int8_t num_color_planes = 0;
    int16_t bytes_per_line = 0;
    int16_t palette_type = 0;
    uint8_t padding[58] = {};
};
#pragma pack(pop)
static_assert(sizeof(PCX_HEADER) == 128);

struct PCX_PICTURE {
    PCX_HEADER header;
    uint8_t* buffer = nullptr;  // width x height + 1 bytes from a heap, or null
};

constexpr size_t pcx_header_bytes = sizeof(PCX_HEADER);

// ---------------------------------------------------------------- decoding
//
// A PCX file as we read it (other writers' files included):
//
//   offset  size  field
//        0     1  manufacturer: 10 (ZSoft), else the file is refused
//        1     1  version: not checked
//        2     1  encoding: 0 bare bytes, anything else run-length codes
//        3     1  bits per pixel: 8, else the file is refused
//        4     2  window left          8     2  window right
//        6     2  window top          10     2  window bottom   (all signed, inclusive)
//       12    53  resolutions, 16-colour palette, reserved: carried unread
//       65     1  colour planes: 1, else the file is refused
//       66     2  bytes per scan line, signed (padding after the picture's width;
//                 none when it is not larger than the width)
//       68    60  palette type, screen size, filler: carried unread
//      128     -  the data (see pcx_rle.h), then 0x0C and a palette (pcx_palette.h)
//
// The data is the rest of the file: every data byte at or past its end reads as
// 255, so a cut-short file ends in pixels of 255 without a refusal.

// Why a PCX file gives no picture.
enum class pcx_error {
    none,
    empty,            // no bytes at all
    cut_header,       // fewer bytes than the 128-byte header
    not_pcx,          // the first byte is not 10
    not_256_colours,  // planes and bits per pixel other than 1 and 8
    no_picture,       // the window's right edge left of its left edge, or bottom above top
    too_large,        // above the pixels allowed or a side above 32767 (pictures/limits.h)
    no_memory,        // the picture's buffer cannot be had
};

// A few words on why, for a front end's own report ("not a PCX file").
const char* describe(pcx_error error);

// What a header refused as not_256_colours holds: "a 24-bit picture", "a
// 32-bit picture" (ImageMagick's after a -draw: 4 planes), "a 16-colour picture".
std::string pcx_depth_words(const PCX_HEADER& header);
// How such a picture is saved as one the reader takes; each front end says it
// after its refusal, in its own words.
inline constexpr const char* pcx_256_colours_way = "-type palette -alpha off";

// What a caller may ask beyond the reader's own rules.
struct pcx_options {
    uint64_t max_pixels = max_pcx_pixels;  // a larger picture is too_large
};

struct pcx_result {
    pcx_error error = pcx_error::none;
    uint64_t file_bytes = 0;  // the size of the file
    int32_t width = 0;        // the window's size, once the header is read
    int32_t height = 0;
    size_t buffer_bytes = 0;  // the buffer the picture takes (pixels + 1), once its size is known
};

// How the data lays the pixels out, from a header that passed its checks.
struct pcx_layout {
    size_t width = 0;
    size_t height = 0;
    size_t bytes_per_line = 0;  // 0 when the field is not positive: no padding
    bool bare = false;          // encoding 0

    size_t line_bytes() const { return bytes_per_line > width ? bytes_per_line : width; }
    // The most data bytes a sound file holds for the picture (two a pixel or
    // padding byte when coded, one when bare); a stream may hold more.
    uint64_t most_bytes() const { return (bare ? 1 : 2) * uint64_t{line_bytes()} * height + 64; }
};

// The header's checks, in the order they are made, on the file's first bytes (at
// most 128 are looked at) of `file_bytes` in all. `header` is filled as read once
// there are 128 bytes; `layout` once the checks pass.
pcx_result check_pcx_header(std::span<const uint8_t> first_bytes, uint64_t file_bytes, PCX_HEADER& header,
                            pcx_layout& layout, const pcx_options& options = {});

// Decodes the data from `in`, which stands at the first data byte, into `out`
// (width x height bytes, rows without padding).
void decode_pcx_data(byte_reader& in, const pcx_layout& layout, std::span<uint8_t> out);

// The header's checks, a buffer from `from`, then the data through
// `with_data(most_bytes, decode)`, which calls decode(reader) with a reader standing
// at the first data byte (a loader may read from a stream past a copy of
// most_bytes). A buffer the record holds is freed first; on an error the record
// owns none, and its header is filled once read. Once decoded, the header's width
// and height hold the picture's size.
template <class WithData>
pcx_result decode_pcx_with(std::span<const uint8_t> first_bytes, uint64_t file_bytes, heap& from,
                           PCX_PICTURE* image, const pcx_options& options, WithData&& with_data)
{
    pcx_layout layout;
    pcx_result r = check_pcx_header(first_bytes, file_bytes, image->header, layout, options);
    heap_free(image->buffer);
    image->buffer = nullptr;
    if (r.error != pcx_error::none)
        return r;
    heap_block block(from, r.buffer_bytes);
    if (!block) {
        r.error = pcx_error::no_memory;
        return r;
    }
    // The decoder writes every pixel; the spare last byte is zero, as it always was.
    block.data()[r.buffer_bytes - 1] = 0;
    const std::span<uint8_t> out(block.data(), r.buffer_bytes - 1);
    with_data(layout.most_bytes(), [&](byte_reader& in) { decode_pcx_data(in, layout, out); });
    image->header.width = static_cast<int16_t>(r.width);
    image->header.height = static_cast<int16_t>(r.height);
    image->buffer = block.release();
    return r;
}

// A whole PCX file in memory into `image`, its buffer from `from`.
pcx_result decode_pcx(std::span<const uint8_t> file, heap& from, PCX_PICTURE* image,
                      const pcx_options& options = {});

// ---------------------------------------------------------------- encoding
//
// A PCX file as we write it (ZSoft version 5, one 8-bit plane):
//
//   offset  size  value
//        0     4  0x0A 0x05 0x01 0x08: ZSoft, version 5, run-length coded, 8 bits
//        4     4  window left and top: 0, 0
//        8     4  window right and bottom: width - 1, height - 1
//       12     4  resolution 360 x 360
//       16    48  16-colour palette, unused: 0
//       64     2  reserved 0, planes 1
//       66     2  bytes per line: the width, odd or not (no padding)
//       68     2  palette type 1 (colour)
//       70     4  screen size 1024 x 768
//       74    54  0
//      128     -  every row coded by itself (see pcx_rle.h)
//        -   769  0x0C, then 256 x red, green, blue (pcx_palette_value)
//
// All numbers are little-endian.

// The header of a picture of `width` x `height` pixels.
std::array<uint8_t, pcx_header_bytes> pcx_file_header(uint16_t width, uint16_t height);

// A VGA palette value (0 to 63) as the file holds it: shifted left by 2, the low
// 8 bits kept (63 is 252).
constexpr uint8_t pcx_palette_value(uint8_t vga)
{
    return static_cast<uint8_t>(vga << 2);
}

// Takes the file's bytes in order, a piece at a time; false stops the encoding.
using pcx_sink = std::function<bool(std::span<const uint8_t>)>;

// Encodes a PCX file: the header of a `width` x `height` picture, `pixels` as rows
// of `width` (the last row may be short; a width of 0 makes every pixel a row),
// 0x0C and the 768 bytes of `vga_palette`. Works in one block from `work` when it
// has room, else byte by byte with no block at all: the same bytes either way.
// False when `put` said so (nothing more is put).
bool encode_pcx(uint16_t width, uint16_t height, std::span<const uint8_t> pixels,
                std::span<const uint8_t, 768> vga_palette, heap& work, const pcx_sink& put);
