// A PCX file as we read it (other writers' files included):
//
//   offset  size  field
//        0     4  manufacturer, version, encoding, bits per pixel: not checked
//        4     2  window left          8     2  window right
//        6     2  window top          10     2  window bottom   (all signed, inclusive)
//       12    54  resolutions, 16-colour palette, reserved, planes: carried unread
//       66     2  bytes per scan line (padding after the picture's width)
//       68    60  palette type, screen size, filler: carried unread
//      128     -  run-length codes (see pcx_rle.h), then 0x0C and a palette we ignore
//
// The data is decoded as one 8-bit plane whatever the header says. Every byte at
// or past the end of the file reads as 255, the header's too: a cut-short file
// ends in pixels of 255 without a report.
//
// Once the picture's buffer is had, the data is decoded from a copy of the rest
// of the file, taken with one read (util/file_copy.h); past the copy the stream
// goes on, so the bytes are the same either way.
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include "pictures/pcx.h"
#include "pictures/pcx_rle.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "util/byte_reader.h"
#include "util/file_copy.h"
#include "util/genutil.h"
#include "util/limits.h"

static_assert(std::endian::native == std::endian::little,
              "PCX_HEADER is filled byte for byte from the little-endian file");

namespace {
// The copy of the data: two bytes a pixel or padding byte is the most a sound
// file takes; a file with more (runs of nothing) is read on from the stream.
constexpr uint64_t most_copied_bytes = 64u * 1024 * 1024;
}  // namespace

boolean load_pcx(const char* filename, PCX_PICTURE* image)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        bug("Could not open file!", "rb - '%s'", filename);

    byte_reader header_in(f.get());
    uint8_t raw[sizeof(PCX_HEADER)];
    header_in.read(raw);
    std::memcpy(&image->header, raw, sizeof raw);
    PCX_HEADER& h = image->header;

    // The window is inclusive at both ends; computed wide, as both ends are signed 16 bits.
    const int32_t width = int32_t{h.width} - h.x + 1;
    const int32_t height = int32_t{h.height} - h.y + 1;
    if (width < 1 || height < 1)
        bug("PCX file describes no picture!", "%s - window (%d, %d) to (%d, %d)", filename, int{h.x},
            int{h.y}, int{h.width}, int{h.height});
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (width > max_pcx_side || height > max_pcx_side || pixels > max_pcx_pixels)
        bug("PCX picture is too large!", "%s - (%ld x %ld)", filename, long{width}, long{height});

    heap_free(image->buffer);
    image->buffer = nullptr;
    const size_t bytes = static_cast<size_t>(pixels) + 1;
    heap_block block(bytes);
    if (!block)
        bug("Could not allocate memory for pointer!", "load_pcx() - image->buffer (%ld)",
            static_cast<long>(bytes));

    // A line is bytes_per_line long when that is more than the width; a negative
    // field counts as no padding.
    const size_t bytes_per_line = h.bytes_per_line > 0 ? static_cast<size_t>(h.bytes_per_line) : 0;
    const uint64_t line_bytes = std::max<uint64_t>(bytes_per_line, static_cast<uint64_t>(width));
    file_copy copy(f.get(), static_cast<size_t>(std::min(2 * line_bytes * uint64_t(height) + 64, most_copied_bytes)));
    byte_reader in(copy.bytes(), f.get());
    pcx_decode(in, std::span<uint8_t>(block.data(), static_cast<size_t>(pixels)),
               static_cast<size_t>(width), bytes_per_line);

    h.width = static_cast<int16_t>(width);
    h.height = static_cast<int16_t>(height);
    image->buffer = block.release();
    return TRUE;
}
