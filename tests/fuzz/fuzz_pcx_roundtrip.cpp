// The PCX encoder into the decoder: the same pixels come back, and the code is
// the writer's: no run longer than 63 or across the end of a row, a single pixel
// below 0xC0 as a bare byte; byte for byte the reference encoder's, on the
// processor's fastest path and on the portable one.
//
// Input: the width (1 byte, 1 to 256), then the pixels (whole rows are used).
#include <vector>
#include "fuzz_input.h"
#include "pictures/pcx_rle.h"
#include "pictures/pcx_rle_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t width = size_t{data[0]} + 1;
    const size_t rows = (size - 1) / width;
    const std::span<const uint8_t> pixels(data + 1, rows * width);

    const std::vector<uint8_t> code = pcx_encode(pixels, width);
    FUZZ_CHECK(code.size() <= 2 * pixels.size());
    const std::vector<uint8_t> reference = pcx_encode_reference(pixels, width);
    FUZZ_CHECK(code == reference);
    FUZZ_CHECK(pcx_encode(pixels, width, pcx_encoder_path::portable) == reference);

    // Walk the code row by row.
    size_t at = 0, column = 0, pixel = 0;
    while (at < code.size()) {
        const uint8_t b = code[at++];
        size_t run = 1;
        uint8_t value = b;
        if (b >= 0xC0) {
            FUZZ_CHECK(at < code.size());
            run = b - 0xC0u;
            value = code[at++];
            FUZZ_CHECK(run >= 1 && run <= 63);
            FUZZ_CHECK(run > 1 || value >= 0xC0);  // a lone pixel below 0xC0 is bare
        }
        FUZZ_CHECK(column + run <= width);         // never across the row's end
        for (size_t k = 0; k < run; ++k)
            FUZZ_CHECK(pixels[pixel + k] == value);
        pixel += run;
        column = (column + run) % width;
    }
    FUZZ_CHECK(pixel == pixels.size());

    std::vector<uint8_t> back(pixels.size());
    byte_reader in(code);
    pcx_decode(in, back, width, width);
    FUZZ_CHECK(std::equal(back.begin(), back.end(), pixels.begin()));
    FUZZ_CHECK(in.position() == code.size() && !in.past_end());
    return 0;
}
