#pragma once
// What the fast PCX and CIF encoders share for 64 pixels of which none equals the
// next (pictures of noise), each a run of its own: a pixel below the scheme's
// first run code as itself, any other as the code of a run of one and the pixel,
// 8 pixels a step, by shuffles of the interleaved (code, pixel) pairs; and the
// way back, for the decoders: 64 bytes of such code, the run codes dropped.
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#include <cstdint>

namespace rle_singles {

// For 8 pixels: the bytes of their (code, pixel) pairs to keep, by which of them
// take a code (bit k: pixel k), and how many bytes that gives.
struct single_shuffle {
    alignas(16) uint8_t pick[256][16];
    uint8_t length[256];
};

constexpr single_shuffle make_single_shuffle()
{
    single_shuffle t{};
    for (unsigned coded = 0; coded < 256; ++coded) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k) {
            if (coded >> k & 1)
                t.pick[coded][n++] = static_cast<uint8_t>(2 * k);
            t.pick[coded][n++] = static_cast<uint8_t>(2 * k + 1);
        }
        for (unsigned k = n; k < 16; ++k)
            t.pick[coded][k] = 0x80;  // zero, past the code
        t.length[coded] = static_cast<uint8_t>(n);
    }
    return t;
}

inline constexpr single_shuffle single_shuffles = make_single_shuffle();

// Codes the 64 pixels at `src`; `coded` marks those that take `run_of_one` before
// them. Writes up to 16 bytes a step, at most 8 past the end of the code.
__attribute__((target("ssse3"))) inline uint8_t* encode_singles(const uint8_t* src, uint64_t coded,
                                                                uint8_t run_of_one, uint8_t* o)
{
    const __m128i code = _mm_set1_epi8(static_cast<char>(run_of_one));
    for (unsigned q = 0; q < 4; ++q) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * q));
        const auto low_index = static_cast<unsigned>(coded >> (16 * q) & 0xFF);
        const auto high_index = static_cast<unsigned>(coded >> (16 * q + 8) & 0xFF);
        const __m128i low_pick = _mm_load_si128(reinterpret_cast<const __m128i*>(single_shuffles.pick[low_index]));
        const __m128i high_pick = _mm_load_si128(reinterpret_cast<const __m128i*>(single_shuffles.pick[high_index]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(_mm_unpacklo_epi8(code, pixels), low_pick));
        o += single_shuffles.length[low_index];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(_mm_unpackhi_epi8(code, pixels), high_pick));
        o += single_shuffles.length[high_index];
    }
    return o;
}

// For 8 bytes of code: which of them to keep (bit k: byte k), picked to the
// front, and how many.
struct keep_shuffle {
    alignas(8) uint8_t pick[256][8];
    uint8_t length[256];
};

constexpr keep_shuffle make_keep_shuffle()
{
    keep_shuffle t{};
    for (unsigned keep = 0; keep < 256; ++keep) {
        unsigned n = 0;
        for (unsigned k = 0; k < 8; ++k)
            if (keep >> k & 1)
                t.pick[keep][n++] = static_cast<uint8_t>(k);
        for (unsigned k = n; k < 8; ++k)
            t.pick[keep][k] = 0x80;
        t.length[keep] = static_cast<uint8_t>(n);
    }
    return t;
}

inline constexpr keep_shuffle keep_shuffles = make_keep_shuffle();

// Decodes 64 bytes of code at `src` in which every run code is one of a run of
// one: the pixels are the bytes `keep` marks (all but the run codes), in order.
// Reads 64 bytes; writes 8 bytes a step, at most 8 past the end of the pixels.
__attribute__((target("ssse3"))) inline uint8_t* decode_singles(const uint8_t* src, uint64_t keep, uint8_t* o)
{
    for (unsigned g = 0; g < 8; ++g) {
        const auto index = static_cast<unsigned>(keep >> (8 * g) & 0xFF);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * g));
        const __m128i pick = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(keep_shuffles.pick[index]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(bytes, pick));
        o += keep_shuffles.length[index];
    }
    return o;
}

}  // namespace rle_singles
#endif
