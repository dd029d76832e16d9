#pragma once
// PCX_HEADER mirrors the 128-byte file header byte for byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include "platform/process/boolean.h"

#pragma pack(push, 1)
struct PCX_HEADER {
    int8_t manufacturer = 0;
    int8_t version = 0;
    int8_t encoding = 0;
    int8_t bits_per_pixel = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;   // in the file the window's right edge; after load_pcx the width
    int16_t height = 0;  // in the file the window's bottom edge; after load_pcx the height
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
    uint8_t* buffer = nullptr;  // width x height + 1 bytes from the heap, or null
};

// Why a PCX file gives no picture.
enum class pcx_error {
    none,
    empty,            // no bytes at all
    cut_header,       // fewer bytes than the 128-byte header
    not_pcx,          // the first byte is not 10
    not_256_colours,  // planes and bits per pixel other than 1 and 8
    no_picture,       // the window's right edge left of its left edge, or bottom above top
    too_large,        // above max_pcx_pixels or a side above 32767 (pictures/limits.h)
    no_memory,        // the picture's buffer cannot be had
};

struct pcx_result {
    pcx_error error = pcx_error::none;
    uint64_t file_bytes = 0;  // the size of the file
    int32_t width = 0;        // the window's size, once the header is read
    int32_t height = 0;
    size_t buffer_bytes = 0;  // the buffer the picture takes, once its size is known
};

// Reads a PCX file from its bytes into `image`: the header as read, width and height
// turned into the picture size, the pixels decoded without line padding (a buffer the
// record still holds is freed first). Run-length data (encoding 1, or any but 0) is
// decoded as pcx_rle.h says, encoding 0 as bare bytes; data bytes past the end read
// as 255. On an error the record owns no buffer; the header is filled once read.
pcx_result decode_pcx(std::span<const uint8_t> file, PCX_PICTURE* image);

// decode_pcx over the file's bytes. Always TRUE: ends the run through bug when the
// file cannot be opened or decode_pcx refuses it, each with its own report.
boolean load_pcx(const char* filename, PCX_PICTURE* image);
