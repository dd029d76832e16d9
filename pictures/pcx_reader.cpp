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
//       66     2  bytes per scan line (padding after the picture's width)
//       68    60  palette type, screen size, filler: carried unread
//      128     -  the data (see pcx_rle.h), then 0x0C and a palette we ignore
//
// Every data byte at or past the end of the file reads as 255: a cut-short file
// ends in pixels of 255 without a report. A file shorter than its header is refused.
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
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "pictures/byte_reader.h"
#include "util/file_copy.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "pictures/limits.h"
#include "util/strings.h"

static_assert(std::endian::native == std::endian::little,
              "PCX_HEADER is filled byte for byte from the little-endian file");

namespace {

constexpr size_t header_bytes = sizeof(PCX_HEADER);
constexpr uint8_t zsoft_marker = 10;
constexpr uint8_t bare_bytes_encoding = 0;
// The copy of the data: two bytes a pixel or padding byte is the most a sound
// file takes; a file with more (runs of nothing) is read on from the stream.
constexpr uint64_t most_copied_bytes = 64u * 1024 * 1024;

// How the data lays the pixels out.
struct data_layout {
    size_t width = 0;
    size_t height = 0;
    size_t bytes_per_line = 0;  // 0 when the field is not positive: no padding
    bool bare = false;

    size_t line_bytes() const { return std::max(bytes_per_line, width); }
    // The most data bytes a sound file holds for the picture.
    uint64_t most_bytes() const { return (bare ? 1 : 2) * uint64_t{line_bytes()} * height + 64; }
};

// The header's checks, in the order they are made; fills `h` once there are 128 bytes.
pcx_result check_header(std::span<const uint8_t> first_bytes, uint64_t file_bytes, PCX_HEADER& h,
                        data_layout& layout)
{
    pcx_result r;
    r.file_bytes = file_bytes;
    if (first_bytes.empty()) {
        r.error = file_bytes == 0 ? pcx_error::empty : pcx_error::cut_header;
        return r;
    }
    if (first_bytes.size() < header_bytes) {
        r.error = pcx_error::cut_header;
        return r;
    }
    std::memcpy(&h, first_bytes.data(), header_bytes);
    if (first_bytes[0] != zsoft_marker) {
        r.error = pcx_error::not_pcx;
        return r;
    }
    if (h.num_color_planes != 1 || h.bits_per_pixel != 8) {
        r.error = pcx_error::not_256_colours;
        return r;
    }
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
    layout.bare = static_cast<uint8_t>(h.encoding) == bare_bytes_encoding;
    return r;
}

void decode_data(byte_reader& in, const data_layout& layout, std::span<uint8_t> out)
{
    if (!layout.bare) {
        pcx_decode(in, out, layout.width, layout.bytes_per_line);
        return;
    }
    const size_t padding = layout.line_bytes() - layout.width;
    for (size_t row = 0; row < layout.height; ++row) {
        in.read(out.subspan(row * layout.width, layout.width));
        in.skip(padding);
    }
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

// "a 24-bit picture", "a 16-colour picture", ... for the refusal.
void describe_depth(char* out, size_t size, const PCX_HEADER& h)
{
    const int planes = static_cast<uint8_t>(h.num_color_planes);
    const int bits = static_cast<uint8_t>(h.bits_per_pixel);
    if (bits == 8 && planes >= 2 && planes <= 4)
        std::snprintf(out, size, "a %d-bit picture", 8 * planes);
    else if ((bits == 1 || bits == 2 || bits == 4) && planes >= 1 && planes <= 4 && bits * planes < 8)
        std::snprintf(out, size, "a %d-colour picture", 1 << (bits * planes));
    else
        std::snprintf(out, size, "a picture of %d planes of %d bits", planes, bits);
}

[[noreturn]] void refuse(const char* filename, const pcx_result& r, const PCX_HEADER& h)
{
    char text[NAME_SIZE + 128];
    switch (r.error) {
    case pcx_error::empty:
        std::snprintf(text, sizeof text, "%s is empty; it holds no picture", filename);
        break;
    case pcx_error::cut_header:
        std::snprintf(text, sizeof text, "%s is cut short: %llu bytes, fewer than the %zu of a PCX header",
                      filename, static_cast<unsigned long long>(r.file_bytes), header_bytes);
        break;
    case pcx_error::not_pcx:
        std::snprintf(text, sizeof text, "%s is not a PCX picture: its first byte is %d, not %d", filename,
                      int{static_cast<uint8_t>(h.manufacturer)}, int{zsoft_marker});
        break;
    case pcx_error::not_256_colours: {
        char depth[64];
        describe_depth(depth, sizeof depth, h);
        std::snprintf(text, sizeof text, "%s is %s; pictures are written with 256 colours", filename, depth);
        break;
    }
    case pcx_error::no_picture:
        bug("PCX file describes no picture!", "%s - window (%d, %d) to (%d, %d)", filename, int{h.x}, int{h.y},
            int{h.width}, int{h.height});
    case pcx_error::too_large:
        bug("PCX picture is too large!", "%s - (%ld x %ld)", filename, long{r.width}, long{r.height});
    case pcx_error::no_memory:
    case pcx_error::none:
        bug("Could not allocate memory for pointer!", "load_pcx() - image->buffer (%ld)",
            static_cast<long>(r.buffer_bytes));
    }
    bug(text, nullptr);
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
    auto from_copy = [&](uint64_t most_bytes, auto&& decode) {
        file_copy copy(f.get(), static_cast<size_t>(std::min(most_bytes, most_copied_bytes)));
        byte_reader in(copy.bytes(), f.get());
        decode(in);
    };
    const pcx_result r =
        decode_from(std::span<const uint8_t>(first, got), size > 0 ? uint64_t(size) : 0, image, from_copy);
    if (r.error != pcx_error::none)
        refuse(filename, r, image->header);
    return TRUE;
}
