/*
 * Turns 8-bit indexed pixels into the bytes of a 256-colour PCX file and back, entirely in memory.
 * Both directions share one layout: a 128-byte header, run-length coded rows, and a palette block
 * at the very end. Encoding widens the palette's 6-bit values to 8 bits; decoding returns the
 * palette bytes as the file has them, without narrowing them again.
 */
#include "fenpix/pcx_bytes.h"
#include <algorithm>
#include "pictures/pcx_rle.h"
#include "pictures/byte_reader.h"

namespace {

constexpr size_t header_bytes = 128;
// The marker byte 0x0C and 256 colours of three bytes.
constexpr size_t palette_block = 769;

// Low byte first: 360 is stored as 0x68, 0x01.
void put16(std::vector<uint8_t>& out, size_t at, unsigned v)
{
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

unsigned get16(std::span<const uint8_t> b, size_t at)
{
    return unsigned{b[at]} | (unsigned{b[at + 1]} << 8);
}

}  // namespace

std::vector<uint8_t> encode_pcx(uint16_t width, uint16_t height, std::span<const uint8_t> pixels,
                                std::span<const uint8_t, 768> vga_palette)
{
    std::vector<uint8_t> out(header_bytes, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The header holds the last column and row, not the size: 320 pixels wide gives 319, with left
    // and top left at zero.
    put16(out, 8, static_cast<unsigned>(width - 1));
    put16(out, 10, static_cast<unsigned>(height - 1));
    put16(out, 12, 360);
    put16(out, 14, 360);
    out[65] = 1;
    put16(out, 66, width);
    put16(out, 68, 1);
    const std::vector<uint8_t> code = pcx_encode(pixels, width);
    out.insert(out.end(), code.begin(), code.end());
    out.push_back(0x0C);
    // Shifts 0..63 up to 0..252.
    for (uint8_t v : vga_palette)
        out.push_back(static_cast<uint8_t>(v << 2));
    return out;
}

std::string decode_pcx_bytes(std::span<const uint8_t> bytes, decoded_pcx& out, uint64_t max_pixels)
{
    out = {};
    // At least 897 bytes must be there before any fixed offset is read.
    if (bytes.size() < header_bytes + palette_block || bytes[0] != 0x0A)
        return "not a PCX file";
    if (bytes[2] != 1 || bytes[3] != 8 || bytes[65] != 1)
        return "not a 256-colour PCX picture (one 8-bit plane)";
    const int left = static_cast<int16_t>(get16(bytes, 4)), top = static_cast<int16_t>(get16(bytes, 6));
    const int right = static_cast<int16_t>(get16(bytes, 8)), bottom = static_cast<int16_t>(get16(bytes, 10));
    // The corners are signed and inclusive: left -10 and right 309 make 320.
    const long width = long{right} - left + 1, height = long{bottom} - top + 1;
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return "its window describes no picture";
    // Multiplied in 64 bits, and checked before the pixels are allocated.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > max_pixels)
        return "the picture is larger than any the game's files hold";
    if (bytes[bytes.size() - palette_block] != 0x0C)
        return "no 256-colour palette at its end";
    out.width = static_cast<uint16_t>(width);
    out.height = static_cast<uint16_t>(height);
    out.indices.assign(static_cast<size_t>(width * height), 0);
    // Leaves the palette block out, so its bytes cannot be taken for pixel codes.
    byte_reader in(bytes.subspan(header_bytes, bytes.size() - header_bytes - palette_block));
    // The stored line length is passed beside the width because PCX rows may carry padding.
    pcx_decode(in, out.indices, static_cast<size_t>(width), get16(bytes, 66));
    std::copy_n(bytes.end() - 768, 768, out.palette.begin());
    return {};
}
