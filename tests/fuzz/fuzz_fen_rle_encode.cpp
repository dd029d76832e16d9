// The CIF run-length encoder held to the reader: the fast code is the
// reference's on both paths, never longer than the plain greedy code, and every
// record made of the pixels reads back through the reader's core as those
// pixels, ending where the record does, its size field telling compressed from
// raw as the reader tells them.
//
// Input: the width (1 byte, 1 to 256), then the pixels (whole rows are used, at
// most as many as the reader takes).
#include <algorithm>
#include <vector>
#include "fuzz_input.h"
#include "pictures/fen_rle_encode.h"
#include "pictures/fenpic_record.h"
#include "pictures/img_cif.h"
#include "pictures/limits.h"
#include "pictures/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t width = size_t{data[0]} + 1;
    const size_t rows = std::min({(size - 1) / width, size_t{max_picture_height}, max_picture_bytes / width});
    const std::span<const uint8_t> pixels(data + 1, rows * width);

    const std::vector<uint8_t> code = fen_rle_encode(pixels);
    FUZZ_CHECK(code == fen_rle_encode(pixels, fen_rle_encoder_path::portable));
    FUZZ_CHECK(code == fen_rle_encode_reference(pixels));

    // Greedy: the longest run a code holds from the left, a lone pixel below 0xA2 bare.
    size_t greedy = 0;
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1;
        while (i + run < pixels.size() && run < fen_rle_max_run && pixels[i + run] == pixels[i])
            ++run;
        greedy += run == 1 && pixels[i] < fen_rle_first_run_code ? 1u : 2u;
        i += run;
    }
    FUZZ_CHECK(code.size() <= greedy);

    for (const record_compression how :
         {record_compression::smaller, record_compression::always, record_compression::never}) {
        const std::vector<uint8_t> record =
            encode_fenpic_record(3, -4, static_cast<uint16_t>(width), static_cast<uint16_t>(rows), pixels, true, how);
        const uint16_t size_field = get_le16(record.data() + 10);
        const bool compressed = record.size() != fenpic_record_header_bytes + pixels.size();
        FUZZ_CHECK(compressed == (size_field != pixels.size()));
        FUZZ_CHECK(!compressed || record.size() == fenpic_record_header_bytes + cif_skipped_block_bytes + code.size());
        FUZZ_CHECK(how != record_compression::never || !compressed);
        FUZZ_CHECK(how != record_compression::smaller || record.size() <= fenpic_record_header_bytes + pixels.size());

        byte_reader in(record);
        fenpic_record header;
        FUZZ_CHECK(decode_fenpic_record_header(in, true, header) == fenpic_error::none);
        FUZZ_CHECK(header.rle == compressed && header.width == width && header.height == rows);
        std::vector<uint8_t> back(header.image_size, 0x5A);
        decode_fenpic_record_pixels(in, header, back);
        FUZZ_CHECK(std::ranges::equal(back, pixels));
        FUZZ_CHECK(in.position() == record.size() && !in.past_end());
    }
    return 0;
}
