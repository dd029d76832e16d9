#include "pictures/fen_rle_skip.h"
#include <algorithm>
#include <bit>
#include "pictures/rle_scan.h"

namespace {

constexpr uint8_t first_run_code = 0xA2;
constexpr unsigned run_base = 0xA1;  // a run code c stands for c - 0xA1 pixels

// Bits set, inline: without a popcount instruction in the target, std::popcount
// is a library call.
inline uint64_t bits_set(uint64_t v)
{
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return (v * 0x0101010101010101u) >> 56;
}

// The sum of the bytes p[i] whose bit i is set in `mask`, for i from 0 to 63.
uint64_t sum_of_marked(const uint8_t* p, uint64_t mask)
{
#if defined(__SSE2__)
    constexpr uint64_t spread = 0x0101010101010101u;
    const __m128i bit_of_byte = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201u));
    __m128i sums = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
        const uint64_t m = (mask >> (16 * k)) & 0xFFFF;
        // Each byte of a half gets that half's 8 mask bits, then keeps only its own.
        // NOLINTNEXTLINE(bugprone-misplaced-widening-cast): a bit pattern, not a number widened
        const __m128i bits = _mm_set_epi64x(static_cast<long long>((m >> 8) * spread),
                                            static_cast<long long>((m & 0xFF) * spread));
        const __m128i marked = _mm_cmpeq_epi8(_mm_and_si128(bits, bit_of_byte), bit_of_byte);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(v, marked), _mm_setzero_si128()));
    }
    return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
    uint64_t sum = 0;
    for (; mask; mask &= mask - 1)
        sum += p[std::countr_zero(mask)];
    return sum;
#endif
}

}  // namespace

void fen_rle_skip(byte_reader& in, size_t pixels)
{
    size_t done = 0;
    // Whole windows while the picture goes on past them: a window's pixels are its
    // single pixels and its runs' lengths. The window that would finish the picture,
    // where a run may be cut short, is left to the code-by-code loop.
    constexpr size_t window = 64, read_room = 128;
    const auto bytes = in.in_memory();
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    while (static_cast<size_t>(end - p) >= read_room) {
        const uint64_t flagged = rle_scan::at_least(p, first_run_code);
        const uint64_t values = rle_scan::value_bytes(flagged);
        uint64_t codes = flagged & ~values;
        size_t window_end = window;
        if (codes >> 63) {  // its value lies in the next window: start that one there
            window_end = window - 1;
            codes &= ~(uint64_t{1} << 63);
        }
        const uint64_t singles = rle_scan::low_bits(window_end) & ~codes & ~values;
        const uint64_t here = bits_set(singles) + sum_of_marked(p, codes) - run_base * bits_set(codes);
        if (done + here > pixels)
            break;
        done += here;
        p += window_end;
    }
    in.consume(static_cast<size_t>(p - bytes.data()));
    while (done < pixels) {
        const uint8_t code = in.get();
        if (code < first_run_code) {
            ++done;
            continue;
        }
        (void)in.get();
        done += std::min<size_t>(code - run_base, pixels - done);
    }
}
