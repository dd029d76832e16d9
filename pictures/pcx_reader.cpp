// A PCX file as we read it (other writers' files included):
//
//   offset  size  field
//        0     4  manufacturer, version, encoding, bits per pixel: not checked
//        4     2  window left          8     2  window right
//        6     2  window top          10     2  window bottom   (all signed, inclusive)
//       12    54  resolutions, 16-colour palette, reserved, planes: carried unread
//       66     2  bytes per scan line (padding after the picture's width)
//       68    60  palette type, screen size, filler: carried unread
//      128     -  the data (see pcx_rle.h), then 0x0C and a palette we ignore
//
// The data is decoded as one 8-bit plane whatever the header says. Every byte at
// or past the end of the file reads as 255, the header's too: a cut-short file
// ends in pixels of 255 without a report.
//
// The loader reads the header, takes the picture's buffer, then decodes the data
// from a copy of the rest of the file, taken with one read (util/file_copy.h);
// past the copy the stream goes on, so the bytes are the same either way.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <span>
#include "pictures/pcx.h"
#include "pictures/pcx_rle.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "util/byte_reader.h"
#include "util/file_copy.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "util/limits.h"

static_assert(std::endian::native == std::endian::little,
              "PCX_HEADER is filled byte for byte from the little-endian file");

namespace {

constexpr size_t header_bytes = sizeof(PCX_HEADER);
// The copy of the data: two bytes a pixel or padding byte is the most a sound
// file takes; a file with more (runs of nothing) is read on from the stream.
constexpr uint64_t most_copied_bytes = 64u * 1024 * 1024;

// How the data lays the pixels out.
struct data_layout {
    size_t width = 0;
    size_t height = 0;
    size_t bytes_per_line = 0;  // 0 when the field is not positive: no padding

    size_t line_bytes() const { return std::max(bytes_per_line, width); }
    // The most data bytes a sound file holds for the picture.
    uint64_t most_bytes() const { return 2 * uint64_t{line_bytes()} * height + 64; }
};

// The header's checks, in the order they are made; fills `h` (bytes past the end
// of a short file read as 255, like every other byte).
pcx_result check_header(std::span<const uint8_t> first_bytes, uint64_t file_bytes, PCX_HEADER& h,
                        data_layout& layout)
{
    pcx_result r;
    r.file_bytes = file_bytes;
    uint8_t raw[header_bytes];
    std::memset(raw, 255, sizeof raw);
    if (!first_bytes.empty())
        std::memcpy(raw, first_bytes.data(), std::min(first_bytes.size(), sizeof raw));
    std::memcpy(&h, raw, sizeof raw);
    // The window is inclusive at both ends; computed wide, as both ends are signed 16 bits.
    r.width = int32_t{h.width} - h.x + 1;
    r.height = int32_t{h.height} - h.y + 1;
    if (r.width < 1 || r.height < 1) {
        r.error = pcx_error::no_picture;
        return r;
    }
    const uint64_t pixels = uint64_t(r.width) * uint64_t(r.height);
    if (r.width > max_pcx_side || r.height > max_pcx_side || pixels > max_pcx_pixels) {
        r.error = pcx_error::too_large;
        return r;
    }
    r.buffer_bytes = static_cast<size_t>(pixels) + 1;
    layout.width = static_cast<size_t>(r.width);
    layout.height = static_cast<size_t>(r.height);
    layout.bytes_per_line = h.bytes_per_line > 0 ? static_cast<size_t>(h.bytes_per_line) : 0;
    return r;
}

void decode_data(byte_reader& in, const data_layout& layout, std::span<uint8_t> out)
{
    pcx_decode(in, out, layout.width, layout.bytes_per_line);
}

// The header's checks, the buffer, then the data through `with_data(most_bytes,
// decode)`, which calls decode(reader) with a reader standing at the first data byte.
template <class WithData>
pcx_result decode_from(std::span<const uint8_t> first_bytes, uint64_t file_bytes, PCX_PICTURE* image,
                       WithData&& with_data)
{
    data_layout layout;
    pcx_result r = check_header(first_bytes, file_bytes, image->header, layout);
    heap_free(image->buffer);
    image->buffer = nullptr;
    if (r.error != pcx_error::none)
        return r;
    heap_block block(r.buffer_bytes);
    if (!block) {
        r.error = pcx_error::no_memory;
        return r;
    }
    const std::span<uint8_t> out(block.data(), r.buffer_bytes - 1);
    with_data(layout.most_bytes(), [&](byte_reader& in) { decode_data(in, layout, out); });
    image->header.width = static_cast<int16_t>(r.width);
    image->header.height = static_cast<int16_t>(r.height);
    image->buffer = block.release();
    return r;
}

[[noreturn]] void refuse(const char* filename, const pcx_result& r, const PCX_HEADER& h)
{
    switch (r.error) {
    case pcx_error::no_picture:
        bug("PCX file describes no picture!", "%s - window (%d, %d) to (%d, %d)", filename, int{h.x}, int{h.y},
            int{h.width}, int{h.height});
    case pcx_error::too_large:
        bug("PCX picture is too large!", "%s - (%ld x %ld)", filename, long{r.width}, long{r.height});
    default:
        bug("Could not allocate memory for pointer!", "load_pcx() - image->buffer (%ld)",
            static_cast<long>(r.buffer_bytes));
    }
}

}  // namespace

pcx_result decode_pcx(std::span<const uint8_t> file, PCX_PICTURE* image)
{
    const std::span<const uint8_t> first = file.first(std::min(file.size(), header_bytes));
    return decode_from(first, file.size(), image, [&](uint64_t, auto&& decode) {
        byte_reader in(file.subspan(first.size()));
        decode(in);
    });
}

boolean load_pcx(const char* filename, PCX_PICTURE* image)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        bug("Could not open file!", "rb - '%s'", filename);
    const long size = get_filesize(f.get());
    uint8_t first[header_bytes];
    const size_t got = std::fread(first, 1, sizeof first, f.get());
    const pcx_result r = decode_from(std::span<const uint8_t>(first, got), size > 0 ? uint64_t(size) : 0, image,
                                     [&](uint64_t most_bytes, auto&& decode) {
                                         file_copy copy(f.get(), static_cast<size_t>(std::min(most_bytes, most_copied_bytes)));
                                         byte_reader in(copy.bytes(), f.get());
                                         decode(in);
                                     });
    if (r.error != pcx_error::none)
        refuse(filename, r, image->header);
    return TRUE;
}
