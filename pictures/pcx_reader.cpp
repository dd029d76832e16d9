// The PCX decoder: the header's checks, then the data as pcx_rle.h codes it, or
// bare bytes for encoding 0 (pcx.h has the layout).
#include <algorithm>
#include <bit>
#include <cstring>
#include "pictures/pcx.h"
#include "pictures/pcx_rle.h"

static_assert(std::endian::native == std::endian::little,
              "PCX_HEADER is filled byte for byte from the little-endian file");

namespace {

constexpr uint8_t zsoft_marker = 10;
constexpr uint8_t bare_bytes_encoding = 0;

}  // namespace

const char* describe(pcx_error error)
{
    switch (error) {
    case pcx_error::none:
        return "a picture";
    case pcx_error::empty:
        return "an empty file";
    case pcx_error::cut_header:
        return "cut short inside the PCX header";
    case pcx_error::not_pcx:
        return "not a PCX file";
    case pcx_error::not_256_colours:
        return "not a 256-colour PCX picture (one 8-bit plane)";
    case pcx_error::no_picture:
        return "its window describes no picture";
    case pcx_error::too_large:
        return "the picture is larger than any the game's files hold";
    case pcx_error::no_memory:
        return "no memory for the picture";
    }
    return "not a PCX file";
}

// Three planes of 8 bits give "a 24-bit picture"; four planes of 1 bit give 1 << 4, "a 16-colour
// picture". Four bits in two planes make 8, which the second test leaves out, so they get the
// plain count of planes and bits.
std::string pcx_depth_words(const PCX_HEADER& h)
{
    const int planes = static_cast<uint8_t>(h.num_color_planes);
    const int bits = static_cast<uint8_t>(h.bits_per_pixel);
    if (bits == 8 && planes >= 2 && planes <= 4)
        return "a " + std::to_string(8 * planes) + "-bit picture";
    if ((bits == 1 || bits == 2 || bits == 4) && planes >= 1 && planes <= 4 && bits * planes < 8)
        return "a " + std::to_string(1 << (bits * planes)) + "-colour picture";
    return "a picture of " + std::to_string(planes) + " planes of " + std::to_string(bits) + " bits";
}

// Each check returns at the first failure, and `layout` is filled only when all have passed, so a
// caller must look at the error before using it.
pcx_result check_pcx_header(std::span<const uint8_t> first_bytes, uint64_t file_bytes, PCX_HEADER& h,
                            pcx_layout& layout, const pcx_options& options)
{
    pcx_result r;
    r.file_bytes = file_bytes;
    if (first_bytes.empty()) {
        // No bytes from a file that does have a size counts as a cut header, not as an empty file.
        r.error = file_bytes == 0 ? pcx_error::empty : pcx_error::cut_header;
        return r;
    }
    if (first_bytes.size() < pcx_header_bytes) {
        r.error = pcx_error::cut_header;
        return r;
    }
    // Filled before the checks that may refuse the file, so pcx_depth_words can still describe a
    // picture refused as not_256_colours.
    std::memcpy(&h, first_bytes.data(), pcx_header_bytes);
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
    // Ends 0 and 319 give 320 pixels. Ends the wrong way round, such as 10 and 5, give -4 and must
    // stop here, before the casts to unsigned turn them into huge sizes.
    if (r.width < 1 || r.height < 1) {
        r.error = pcx_error::no_picture;
        return r;
    }
    // Each side can reach 65536, so the product can reach 2 to the 32nd, one more than 32 bits
    // hold.
    const uint64_t pixels = uint64_t(r.width) * uint64_t(r.height);
    if (r.width > max_pcx_side || r.height > max_pcx_side || pixels > max_pcx_pixels ||
        pixels > options.max_pixels) {
        r.error = pcx_error::too_large;
        return r;
    }
    r.buffer_bytes = static_cast<size_t>(pixels) + 1;
    layout.width = static_cast<size_t>(r.width);
    layout.height = static_cast<size_t>(r.height);
    // The field is signed: 0x8000 and above are no line length at all, not 32768 and more.
    layout.bytes_per_line = h.bytes_per_line > 0 ? static_cast<size_t>(h.bytes_per_line) : 0;
    layout.bare = static_cast<uint8_t>(h.encoding) == bare_bytes_encoding;
    return r;
}

// `out` receives the rows packed, without their padding, and needs at least width * height bytes
// for bare data. For coded data no height is passed on: pcx_decode stops when `out` is full.
void decode_pcx_data(byte_reader& in, const pcx_layout& layout, std::span<uint8_t> out)
{
    if (!layout.bare) {
        pcx_decode(in, out, layout.width, layout.bytes_per_line);
        return;
    }
    const size_t padding = layout.line_bytes() - layout.width;
    for (size_t row = 0; row < layout.height; ++row) {
        in.read(out.subspan(row * layout.width, layout.width));
        in.skip(padding);
        // Tested after the padding is skipped, so the row just read stays as it is and the fill
        // starts at the next one; after the last row the fill is empty.
        if (in.past_end()) {
            // Every byte from here on reads as 255: no need to skip the padding of
            // every line one byte at a time.
            std::fill(out.begin() + static_cast<std::ptrdiff_t>((row + 1) * layout.width), out.end(), uint8_t{255});
            return;
        }
    }
}

pcx_result decode_pcx(std::span<const uint8_t> file, heap& from, PCX_PICTURE* image, const pcx_options& options)
{
    // The smaller size keeps first() inside a file shorter than a header, and the reader below
    // then starts right after the bytes taken here.
    const std::span<const uint8_t> first = file.first(std::min(file.size(), pcx_header_bytes));
    return decode_pcx_with(first, file.size(), from, image, options, [&](uint64_t, auto&& decode) {
        byte_reader in(file.subspan(first.size()));
        decode(in);
    });
}
