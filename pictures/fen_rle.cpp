#include "pictures/fen_rle.h"
#include <algorithm>
#include "pictures/rle_scan.h"

namespace {

constexpr uint8_t first_run_code = 0xA2;

// One code at a time, from pixel `i` on.
void decode_from(byte_reader& in, std::span<uint8_t> out, size_t i)
{
    while (i < out.size()) {
        const uint8_t code = in.get();
        if (code < first_run_code) {
            out[i++] = code;
            continue;
        }
        const uint8_t value = in.get();
        const size_t run = std::min<size_t>(code - 0xA1u, out.size() - i);
        std::ranges::fill(out.subspan(i, run), value);
        i += run;
    }
}

}  // namespace

void fen_rle_decode(byte_reader& in, std::span<uint8_t> out)
{
    decode_from(in, out, rle_scan::decode_windows<first_run_code, 0xA1, 94>(in, out.data(), out.size()));
}

void fen_rle_decode_reference(byte_reader& in, std::span<uint8_t> out)
{
    decode_from(in, out, 0);
}
