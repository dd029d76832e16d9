// Records made anew: raw, or run-length compressed when asked and the reader can
// tell them so.
#include "pictures/fenpic_record.h"
#include <algorithm>
#include "pictures/fen_rle_encode.h"
#include "pictures/img_cif.h"
#include "pictures/limits.h"
#include "pictures/little_endian.h"

// Writes the header with the pixel count as its size, then tries the run-length form behind it in
// `out`, since only the finished codes tell their length. If that form is refused, the record is
// cut back to its header and the raw pixels follow. Neither `pixels` nor `skipped_block` may point
// into `out`, whose growth can move its storage.
bool append_fenpic_record(std::vector<uint8_t>& out, int16_t x_offset, int16_t y_offset, uint16_t width,
                          uint16_t height, std::span<const uint8_t> pixels, bool cif, record_compression how,
                          std::span<const uint8_t> skipped_block)
{
    const size_t at = out.size();
    const size_t count = pixels.size();
    // The new bytes start as zeros, which leaves the word at offset 8 as 0.
    out.resize(at + fenpic_record_header_bytes);
    uint8_t* const header = out.data() + at;
    put_le16(header, static_cast<uint16_t>(x_offset));
    put_le16(header + 2, static_cast<uint16_t>(y_offset));
    put_le16(header + 4, width);
    put_le16(header + 6, height);
    put_le16(header + 10, static_cast<uint16_t>(count));

    // The reader decodes codes up to width x height pixels: only then can they stand for these.
    if (cif && how != record_compression::never && count == size_t{width} * height &&
        count <= max_written_picture_bytes) {
        const size_t codes_at = at + fenpic_record_header_bytes + cif_skipped_block_bytes;
        // This can move the storage, so `header` is not used from here on.
        out.resize(codes_at + fen_rle_encode_bound(count));
        uint8_t* const block = out.data() + at + fenpic_record_header_bytes;
        if (skipped_block.size() == cif_skipped_block_bytes)
            std::ranges::copy(skipped_block, block);
        else
            std::fill_n(block, cif_skipped_block_bytes, uint8_t{0});
        const size_t body =
            cif_skipped_block_bytes +
            fen_rle_encode_into(pixels, std::span<uint8_t>(out.data() + codes_at, out.size() - codes_at));
        const auto size_field = static_cast<uint16_t>(body & 0xFFFF);
        // A 66 x 1 picture of one value gives 64 + 2 = 66 bytes, equal to its count, so it goes
        // raw even under `always`.
        if (size_field != count && (how == record_compression::always || body < count)) {
            put_le16(out.data() + at + 10, size_field);
            out.resize(at + fenpic_record_header_bytes + body);
            return true;
        }
        // The size field still holds the pixel count, as raw pixels need.
        out.resize(at + fenpic_record_header_bytes);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return false;
}

std::vector<uint8_t> encode_fenpic_record(int16_t x_offset, int16_t y_offset, uint16_t width, uint16_t height,
                                          std::span<const uint8_t> pixels, bool cif, record_compression how)
{
    std::vector<uint8_t> out;
    // Room for the codes too when they may be written: one allocation either way.
    const bool may_compress = cif && how != record_compression::never;
    // The larger room also covers falling back to raw pixels.
    out.reserve(fenpic_record_header_bytes +
                (may_compress ? cif_skipped_block_bytes + fen_rle_encode_bound(pixels.size()) : pixels.size()));
    append_fenpic_record(out, x_offset, y_offset, width, height, pixels, cif, how);
    return out;
}
