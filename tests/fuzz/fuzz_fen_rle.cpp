// The CIF run-length decoder on its own, against a plain statement of its rule.
//
// Input: two bytes giving the number of pixels (up to the largest picture the
// reader takes), then the code stream.
#include <vector>
#include "fuzz_input.h"
#include "pictures/fen_rle.h"
#include "pictures/limits.h"
#include "pictures/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t pixels = get_le16(data) % (max_picture_bytes + 1);
    const std::span<const uint8_t> stream(data + 2, size - 2);

    std::vector<uint8_t> out(pixels, 0xEE);
    byte_reader in(stream);
    fen_rle_decode(in, out);

    // The rule: below 0xA2 one pixel of itself, else code - 0xA1 pixels of the next
    // byte; a run stops at the last pixel; past the end every byte is 255.
    std::vector<uint8_t> want;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < stream.size() ? stream[at++] : (++at, uint8_t{255}); };
    while (want.size() < pixels) {
        const uint8_t code = next();
        if (code < 0xA2) {
            want.push_back(code);
            continue;
        }
        const uint8_t value = next();
        for (int n = code - 0xA1; n > 0 && want.size() < pixels; --n)
            want.push_back(value);
    }
    FUZZ_CHECK(out == want);
    FUZZ_CHECK(in.position() == std::min(at, stream.size()));
    FUZZ_CHECK(in.past_end() == (at > stream.size()));
    return 0;
}
