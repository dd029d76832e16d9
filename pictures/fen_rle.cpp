#include "pictures/fen_rle.h"
#include <algorithm>

// Codes below 0xA2 are one pixel of their own value; 0xA2 and above are a run of
// (code - 0xA1) copies of the byte that follows. The stream ends where the picture
// is full, so a run may be cut short; its value byte is consumed all the same.
void fen_rle_decode(byte_reader& in, std::span<uint8_t> out)
{
    size_t i = 0;
    while (i < out.size()) {
        const uint8_t code = in.get();
        if (code < 0xA2) {
            out[i++] = code;
            continue;
        }
        const uint8_t value = in.get();
        const size_t run = std::min<size_t>(code - 0xA1u, out.size() - i);
        std::ranges::fill(out.subspan(i, run), value);
        i += run;
    }
}
