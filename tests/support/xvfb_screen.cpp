// XWD, version 7, as Xvfb keeps its screen (every header field a big-endian uint32):
//
//   offset  field
//   0       header_size        bytes up to the colour entries, window name included
//   4       file_version       7
//   8       pixmap_format      2 = Z-pixmap (whole pixels, not planes)
//   12      pixmap_depth
//   16      pixmap_width
//   20      pixmap_height
//   24      xoffset            pixels to skip at the start of each line
//   28      byte_order         0 = least significant byte first, 1 = most
//   32      bitmap_unit
//   36      bitmap_bit_order
//   40      bitmap_pad
//   44      bits_per_pixel
//   48      bytes_per_line     lines may be padded beyond the pixels
//   52      visual_class       4 = true colour
//   56      red_mask
//   60      green_mask
//   64      blue_mask
//   68      bits_per_rgb
//   72      colormap_entries
//   76      ncolors            colour entries after the header
//   80      window_width, window_height, window_x, window_y, window_bdrwidth
//   100     window name, zero-padded up to header_size
//   header_size              ncolors x 12-byte colour entries (pixel, r, g, b, flags, pad)
//   header_size + 12 ncolors  the pixels, bytes_per_line a line
#include "support/xvfb_screen.h"
#include <bit>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// 25 fields of 4 bytes; a file at least this long can have every field named below read without a
// further check.
constexpr size_t fixed_header = 100;
// Keeps sides within int and the RGB buffer at no more than 16384 x 16384 x 3 bytes.
constexpr uint32_t largest_side = 16384;
constexpr uint32_t most_colours = 65536;

// `field` counts 4-byte fields, not bytes: field 4 is read from bytes 16 to 19. The caller must
// have checked that the file reaches that far.
uint32_t be32(const std::vector<uint8_t>& bytes, size_t field)
{
    const size_t at = field * 4;
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// One channel of a true-colour pixel, brought to 8 bits whatever its width.
uint8_t channel(uint32_t pixel, uint32_t mask)
{
    // Needs a mask that contiguous() accepts: zero would give a shift by 32 and a division by
    // zero, and a mask with holes would make the bit count differ from the width of the run.
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = (pixel & mask) >> shift;
    // Wider channels keep their top 8 bits: 1023 of 10 bits becomes 1023 >> 2 = 255.
    if (bits >= 8)
        return static_cast<uint8_t>(v >> (bits - 8));
    // Narrower ones are scaled so that full stays full: of 5 bits, 31 gives 255 and 16 gives 131.
    return static_cast<uint8_t>(v * 255 / ((1u << bits) - 1));
}

bool contiguous(uint32_t mask)
{
    // A run moved down to bit 0 is one less than a power of two: 0xF800 becomes 31, and 32 has a
    // single bit, while 0x0500 becomes 5, and 6 has two. Zero is ruled out first, as it would be
    // shifted by its full width.
    return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

}  // namespace

std::string xvfb_screen_file(const std::string& fbdir)
{
    return fbdir + "/Xvfb_screen0";
}

// Every check comes before the first write to `out`, so a failed read leaves the caller's image as
// it was.
bool read_xvfb_screen(const std::string& path, rgb_image& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // Taken into memory whole, so that the checks and the pixel loop see the same bytes even if
    // the file is drawn into meanwhile. The extra parentheses keep this from being parsed as a
    // function declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < fixed_header) {
        error = "shorter than an XWD header";
        return false;
    }
    // The order must match the file, since each enumerator's number is its field's position:
    // red_mask is 14, hence byte 56.
    enum : size_t { header_size, file_version, pixmap_format, pixmap_depth, pixmap_width, pixmap_height, xoffset,
                    byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, bits_per_pixel, bytes_per_line,
                    visual_class, red_mask, green_mask, blue_mask, bits_per_rgb, colormap_entries, ncolors };
    auto field = [&](size_t f) { return be32(file, f); };
    if (field(file_version) != 7 || field(pixmap_format) != 2 || field(visual_class) != 4) {
        error = "not a version 7 true-colour Z-pixmap XWD";
        return false;
    }
    const uint32_t bpp = field(bits_per_pixel);
    const uint32_t width = field(pixmap_width);
    const uint32_t height = field(pixmap_height);
    const uint32_t skip = field(xoffset);
    const uint32_t masks[3] = {field(red_mask), field(green_mask), field(blue_mask)};
    if ((bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) || width == 0 || height == 0 || width > largest_side ||
        height > largest_side || skip > largest_side || field(ncolors) > most_colours || field(byte_order) > 1) {
        error = "unexpected pixel size, picture size or byte order";
        return false;
    }
    for (const uint32_t mask : masks)
        if (!contiguous(mask) || (bpp < 32 && mask >> bpp != 0)) {
            error = "a colour mask that is not one run of bits within the pixel";
            return false;
        }
    const size_t pixel_bytes = bpp / 8;
    const size_t line = field(bytes_per_line);
    const size_t start = static_cast<size_t>(field(header_size)) + static_cast<size_t>(field(ncolors)) * 12;
    // The order matters: the line test makes `line` at least one pixel long, so the division is
    // never by zero, and start > file.size() is ruled out before the subtraction could wrap.
    // Dividing counts the whole lines present without multiplying values from the header.
    if (field(header_size) < fixed_header || line < (static_cast<size_t>(skip) + width) * pixel_bytes ||
        start > file.size() || (file.size() - start) / line < height) {
        error = "header, lines or pixels do not fit the file";
        return false;
    }
    const bool msb_first = field(byte_order) == 1;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    // Runs on across rows without a reset, since the output has no padding between lines.
    uint8_t* to = out.rgb.data();
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* from = file.data() + start + y * line + skip * pixel_bytes;
        for (size_t x = 0; x < width; ++x, from += pixel_bytes) {
            uint32_t pixel = 0;
            // Builds the pixel by its byte order: the bytes 12 34 (hex) give 0x3412 with the least
            // significant first and 0x1234 with the most.
            for (size_t b = 0; b < pixel_bytes; ++b)
                pixel |= static_cast<uint32_t>(from[b]) << (8 * (msb_first ? pixel_bytes - 1 - b : b));
            for (const uint32_t mask : masks)
                *to++ = channel(pixel, mask);
        }
    }
    return true;
}

std::optional<rgb_image> crop(const rgb_image& image, const screen_rect& r)
{
    // Compares with the room left instead of adding, so a huge r.x cannot overflow: in an image
    // 640 wide, a part 100 wide may start at 540 at most. A part wider than the image makes the
    // difference negative, which no accepted r.x passes.
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x > image.width - r.width ||
        r.y > image.height - r.height)
        return std::nullopt;
    rgb_image part;
    part.width = r.width;
    part.height = r.height;
    part.rgb.reserve(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3);
    for (int y = r.y; y < r.y + r.height; ++y) {
        const auto row = image.rgb.begin() +
                         static_cast<std::ptrdiff_t>((static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                                      static_cast<size_t>(r.x)) * 3);
        part.rgb.insert(part.rgb.end(), row, row + static_cast<std::ptrdiff_t>(r.width) * 3);
    }
    return part;
}

std::optional<screen_rect> parse_window_geometry(const std::string& shell_output)
{
    // Empty until a line sets them, which tells a missing value from a real 0.
    std::optional<int> x, y, width, height;
    std::istringstream lines(shell_output);
    for (std::string text; std::getline(lines, text);) {
        const size_t eq = text.find('=');
        if (eq == std::string::npos || eq + 1 == text.size())
            continue;
        const std::string key = text.substr(0, eq);
        int value = 0;
        try {
            size_t used = 0;
            value = std::stoi(text.substr(eq + 1), &used);
            // stoi stops at the first character that is no digit, so "12px" uses 2 of 4 characters
            // and the line is skipped.
            if (used != text.size() - eq - 1)
                continue;
        } catch (const std::exception&) {
            // No number, or one too large for int, costs only this line; the result fails later if
            // its key was needed.
            continue;
        }
        // Other keys are ignored, and a repeated key takes its last readable value.
        if (key == "X")
            x = value;
        else if (key == "Y")
            y = value;
        else if (key == "WIDTH")
            width = value;
        else if (key == "HEIGHT")
            height = value;
    }
    if (!x || !y || !width || !height)
        return std::nullopt;
    // The numbers are not checked against a screen here; crop() refuses a negative place or an
    // empty size.
    return screen_rect{*x, *y, *width, *height};
}
