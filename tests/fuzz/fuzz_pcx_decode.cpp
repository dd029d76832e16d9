// The PCX run-length decoder on its own, against a plain statement of its rule:
// the codes make a stream of scan lines, each `line` bytes long (bytes_per_line, or
// the width when that is not larger), and the first `width` bytes of each line are
// the picture's row. Past the end of the data every byte is 255.
//
// Input: width (2 bytes, up to 400), bytes per line (2 bytes, signed as in the
// header, up to 2048), height (1 byte, up to 63), then the codes.
#include <algorithm>
#include <vector>
#include "fuzz_input.h"
#include "pictures/pcx_rle.h"
#include "pictures/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const size_t width = size_t{get_le16(data)} % 401;
    const auto field = static_cast<int16_t>(data[2] | (data[3] << 8));
    // As the reader passes it (a negative field is no padding), kept below 2049 for speed.
    const size_t bytes_per_line = field > 0 ? static_cast<size_t>(field) % 2049 : 0;
    const size_t height = data[4] % 64;
    const std::span<const uint8_t> stream(data + 5, size - 5);
    const size_t pixels = width * height;

    std::vector<uint8_t> out(pixels, 0xEE);
    byte_reader in(stream);
    pcx_decode(in, out, width, bytes_per_line);

    std::vector<uint8_t> want;
    const size_t line = std::max(width, bytes_per_line);
    size_t at = 0, column = 0;
    auto next = [&]() -> uint8_t { return at < stream.size() ? stream[at++] : (++at, uint8_t{255}); };
    while (want.size() < pixels) {
        uint8_t value = next();
        size_t count = 1;
        if (value >= 0xC0) {
            count = value - 0xC0u;
            value = next();
        }
        for (; count > 0 && want.size() < pixels; --count) {
            if (column < width)
                want.push_back(value);
            column = (column + 1) % line;
        }
    }
    FUZZ_CHECK(out == want);
    return 0;
}
