#include "pictures/fen_rle_encode.h"
#include <cstring>
#include "pictures/cpu_features.h"
#include "pictures/rle_scan.h"
#include "pictures/rle_singles_ssse3.h"
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define FENVIEW_CIF_SSSE3 1
#endif

namespace {

constexpr uint8_t first_run_code = fen_rle_first_run_code;
constexpr unsigned code_base = first_run_code - 1u;  // the code of a run of n is code_base + n
constexpr size_t window = 64;
// A window is taken while the picture holds this many pixels from its start:
// the masks read 65, the copies of bare pixels whole steps of 16 from up to the
// 64th (the coding of single high pixels in whole steps of 64 asks for 128,
// where there are). The last pixels, fewer, go to the reference encoder.
constexpr size_t read_room = window + 16;

uint8_t* put_code(uint8_t* o, uint8_t value, size_t run)
{
    o[0] = static_cast<uint8_t>(code_base + run);
    o[1] = value;
    return o + 2;
}

// A run of any length: runs of 94 from its start, then the rest, a byte of its
// own when it is one pixel below 0xA2.
[[gnu::noinline]] uint8_t* put_any_run(uint8_t* o, uint8_t value, size_t run)
{
    for (; run > fen_rle_max_run; run -= fen_rle_max_run)
        o = put_code(o, value, fen_rle_max_run);
    if (run == 1 && value < first_run_code) {
        *o = value;
        return o + 1;
    }
    return put_code(o, value, run);
}

// The first pixel from `from` on that is not `value`, or n.
size_t run_end(const uint8_t* x, size_t from, size_t n, uint8_t value)
{
    for (; n - from >= window; from += window)
        if (const uint64_t other = ~rle_scan::equal_to(x + from, value))
            return from + rle_scan::lowest_set(other);
    while (from < n && x[from] == value)
        ++from;
    return from;
}

// Copies `count` bytes, writing and reading whole 16-byte steps, at least one.
void copy_stretch(uint8_t* to, const uint8_t* from, size_t count)
{
    rle_scan::copy16(to, from);
    for (size_t k = 16; k < count; k += 16) [[unlikely]]
        rle_scan::copy16(to + k, from + k);
}

// Codes `count` single pixels of 0xA2 or more (0 to 64), each a run of 1: 0xA2
// and the value, 16 pixels at a time; writes whole steps of 32 bytes, at least
// one, and reads 16 bytes a step. With `all_64`, always 4 steps, so the number
// of steps is never mispredicted: reads 64 bytes, writes 128.
template <bool all_64>
void put_single_runs(const uint8_t* src, size_t count, uint8_t* o)
{
    size_t k = 0;
    do {
#if defined(__SSE2__)
        const __m128i code = _mm_set1_epi8(static_cast<char>(first_run_code));
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * k), _mm_unpacklo_epi8(code, values));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * k + 16), _mm_unpackhi_epi8(code, values));
#else
        for (size_t j = k; j < k + 16; ++j) {
            o[2 * j] = first_run_code;
            o[2 * j + 1] = src[j];
        }
#endif
        k += 16;
    } while (all_64 ? k < window : k < count);
}

// A window of pixels of 0xA2 or more only, where every run is coded: between the
// runs of two or more pixels, stretches of single pixels, each 0xA2 and the value.
// `ends` marks the last pixel of each run up to `taken`, `long_starts` the first
// pixel of each run of two or more. With `all_64`, each stretch is coded as if
// it were 64 pixels long: the window must be followed by 64 readable pixels.
template <bool all_64>
uint8_t* encode_high_window(const uint8_t* src, uint64_t ends, uint64_t long_starts, size_t taken, uint8_t* o)
{
    size_t next = 0;  // first pixel of the window not coded yet
    for (; long_starts; long_starts &= long_starts - 1) {
        const size_t start = rle_scan::lowest_set(long_starts);
        put_single_runs<all_64>(src + next, start - next, o);
        o += 2 * (start - next);
        const size_t run = rle_scan::lowest_set(ends >> start) + 1;
        o = put_code(o, src[start], run);
        next = start + run;
    }
    put_single_runs<all_64>(src + next, taken - next, o);
    return o + 2 * (taken - next);
}

// A window of coded runs only (pictures of short runs of high values are all
// that): each run its code and value, without a branch. `ends` marks the last
// pixel of each run, the first starting at 0.
uint8_t* encode_coded_runs(const uint8_t* src, uint64_t ends, uint8_t* o)
{
    size_t start = 0;
    for (; ends; ends &= ends - 1) {
        const size_t end = rle_scan::lowest_set(ends);
        o[0] = static_cast<uint8_t>(code_base + 1 + end - start);
        o[1] = src[end];
        o += 2;
        start = end + 1;
    }
    return o;
}

// Any other window: the bare pixels between the coded runs (`starts`) copied 16
// at a time.
uint8_t* encode_mixed_window(const uint8_t* src, uint64_t ends, uint64_t starts, size_t taken, uint8_t* o)
{
    const uint8_t* from = src;  // the bare pixels before the next coded run
    for (; starts; starts &= starts - 1) {
        const size_t bit = rle_scan::lowest_set(starts);
        const uint8_t* const start = src + bit;
        const auto bare = static_cast<size_t>(start - from);
        rle_scan::copy16(o, from);
        if (bare > 16) [[unlikely]]
            copy_stretch(o + 16, from + 16, bare - 16);
        o += bare;
        const size_t last = rle_scan::lowest_set(ends >> bit);  // of the run, from its start
        o = put_code(o, *start, last + 1);
        from = start + last + 1;
    }
    const auto bare = static_cast<size_t>(src + taken - from);
    copy_stretch(o, from, bare);
    return o + bare;
}

#if defined(FENVIEW_CIF_SSSE3)
// Every 4 pixels give up to 8 bytes of code from their interleaved (code,
// pixel) pairs: the index's low nibble marks the coded run starts, its high
// nibble the pixels kept (each run's first); the entry picks those bytes.
struct pair_shuffle {
    alignas(16) uint8_t pick[256][16];
};

constexpr pair_shuffle make_pair_shuffle()
{
    pair_shuffle t{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned n = 0;
        for (unsigned k = 0; k < 4; ++k) {
            if (!(index >> (4 + k) & 1))
                continue;
            if (index >> k & 1)
                t.pick[index][n++] = static_cast<uint8_t>(2 * k);
            t.pick[index][n++] = static_cast<uint8_t>(2 * k + 1);
        }
    }
    return t;
}

constexpr pair_shuffle pair_shuffles = make_pair_shuffle();

// The 8 nibbles of `bits` each in the low half of its own byte.
uint64_t nibbles_to_bytes(uint32_t bits)
{
    uint64_t x = bits;
    x = (x | x << 16) & 0x0000FFFF0000FFFFu;
    x = (x | x << 8) & 0x00FF00FF00FF00FFu;
    return (x | x << 4) & 0x0F0F0F0F0F0F0F0Fu;
}

// The bytes of 4 (code, pixel) pairs that `index` keeps, stored at `o` (8 bytes written).
__attribute__((target("ssse3"))) inline void put_pairs(uint8_t* o, __m128i pairs, unsigned index)
{
    const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(pair_shuffles.pick[index]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(pairs, pick));
}

// Of 8 bytes each holding a nibble, how many bits each has set.
uint64_t bytes_bit_count(uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555u;
    return (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
}

// Codes the runs of one window that start at the pixels `kept` (each ends in
// the window): a coded one (`starts`) as its code and value, any
// other as its value alone, without a branch per run. Every pixel's code is
// made in vectors, then the shuffles keep the wanted bytes of the (code, pixel)
// pairs, 4 pixels a step. Where each step's bytes go comes from the counts of
// the bits of both masks, all at once, so no store waits on the one before.
// Reads 65 pixels; writes up to 8 bytes past the end of the code.
__attribute__((target("ssse3"))) uint8_t* encode_window_ssse3(const uint8_t* src, bool all_single, uint64_t starts,
                                                              uint64_t kept, uint8_t* o)
{
    __m128i codes[4];
    const __m128i single = _mm_set1_epi8(static_cast<char>(first_run_code));
    for (__m128i& code : codes)
        code = single;
    // Each pixel's run goes to the next pixel that differs from its next one:
    // the least of those places on from it, taken from the end (for a kept
    // pixel one at most last_end, which ends a run). Where every run is of one
    // pixel (pictures of noise), each code is 0xA2.
    const __m128i none = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i step = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i after = none;
    for (unsigned q = all_single ? 0 : 4; q-- > 0;) {
        const __m128i place = _mm_add_epi8(step, _mm_set1_epi8(static_cast<char>(16 * q)));
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * q));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * q + 1));
        __m128i end = _mm_or_si128(place, _mm_cmpeq_epi8(pixels, next));
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 1));
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 2));
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 4));
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 8));
        end = _mm_min_epu8(end, _mm_shuffle_epi8(after, _mm_setzero_si128()));
        after = end;
        // A run of end - place + 1 pixels (at most 64): its code is at most 0xE1.
        codes[q] = _mm_add_epi8(_mm_sub_epi8(end, place), _mm_set1_epi8(static_cast<char>(first_run_code)));
    }
    for (unsigned half = 0; half < 2; ++half) {
        const uint64_t coded = nibbles_to_bytes(static_cast<uint32_t>(starts >> (32 * half)));
        const uint64_t taken = nibbles_to_bytes(static_cast<uint32_t>(kept >> (32 * half)));
        uint64_t indexes = coded | taken << 4;
        // Bytes of code of each step of 4 pixels (0 to 8), and from those where each starts.
        const uint64_t lengths = bytes_bit_count(coded) + bytes_bit_count(taken);
        const uint64_t ends = lengths * 0x0101010101010101u;
        uint64_t at = ends - lengths;
        for (unsigned q = 0; q < 2; ++q) {
            const size_t first = 32 * half + 16 * q;
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + first));
            const __m128i code = codes[2 * half + q];
            const __m128i low = _mm_unpacklo_epi8(code, pixels);
            const __m128i high = _mm_unpackhi_epi8(code, pixels);
            put_pairs(o + (at & 0xFF), low, static_cast<unsigned>(indexes & 0xFF));
            put_pairs(o + (at >> 8 & 0xFF), _mm_srli_si128(low, 8), static_cast<unsigned>(indexes >> 8 & 0xFF));
            put_pairs(o + (at >> 16 & 0xFF), high, static_cast<unsigned>(indexes >> 16 & 0xFF));
            put_pairs(o + (at >> 24 & 0xFF), _mm_srli_si128(high, 8), static_cast<unsigned>(indexes >> 24 & 0xFF));
            indexes >>= 32;
            at >>= 32;
        }
        o += ends >> 56;
    }
    return o;
}


bool ssse3_encoder()
{
    static const bool has = cpu_runs_ssse3();
    return has;
}
#else
bool ssse3_encoder()
{
    return false;
}
#endif

// Whether at most four bits are set.
bool at_most_four(uint64_t bits)
{
    for (int k = 0; k < 4; ++k)
        bits &= bits - 1;
    return bits == 0;
}

// Window by window, each from the first pixel not coded yet, which starts a run.
// A window of 64 pixels gives two masks: which pixels equal the next one, and
// which are 0xA2 or more. From them come the pixels that end a run and the ones
// that start a coded run (two or more pixels, or one of 0xA2 or more); every
// other pixel is a byte of its own. The window is taken up to the end of its
// last run that ends in it, so each run there is at most 64 pixels, one code;
// the run that goes on starts the next window, and one that fills a whole
// window is followed to its end and coded at any length.
template <bool ssse3>
[[gnu::always_inline]] inline uint8_t* encode_windows(const uint8_t* x, size_t n, size_t& i, uint8_t* o)
{
    while (n - i >= read_room) {
        const uint8_t* const src = x + i;
        uint64_t equal = 0, high = 0;
        rle_scan::equal_to_next_and_at_least(src, first_run_code, equal, high);
        if (equal == ~uint64_t{0}) [[unlikely]] {
            // 65 pixels or more of one value.
            const size_t end = run_end(x, i + window + 1, n, src[0]);
            o = put_any_run(o, src[0], end - i);
            i = end;
            continue;
        }
        const uint64_t ends = ~equal;
        const size_t last_end = 63 - static_cast<size_t>(__builtin_clzll(ends));
        const size_t taken = last_end + 1;
        const uint64_t in_window = rle_scan::low_bits(taken);
        // A run starts where a pixel differs from the one before (at 0 one does).
        const uint64_t run_starts = ~(equal << 1) & in_window;
        const uint64_t coded_starts = run_starts & (equal | high);
        const uint64_t long_starts = run_starts & equal;
        if ((high | ~in_window) == ~uint64_t{0} && at_most_four(long_starts)) {
            // Pixels of 0xA2 or more, nearly all of them alone: by stretches of single pixels.
            if (n - i >= 2 * window)
                o = encode_high_window<true>(src, ends, long_starts, taken, o);
            else
                o = encode_high_window<false>(src, ends, long_starts, taken, o);
        }
#if defined(FENVIEW_CIF_SSSE3)
        else if constexpr (ssse3) {
            if (ends == ~uint64_t{0})
                o = rle_singles::encode_singles(src, high, first_run_code, o);  // 64 pixels, each a run of its own
            else
                o = encode_window_ssse3(src, (equal & in_window) == 0, coded_starts, run_starts, o);
        }
#endif
        else if (coded_starts == run_starts) {
            o = encode_coded_runs(src, ends & in_window, o);
        } else {
            o = encode_mixed_window(src, ends, coded_starts, taken, o);
        }
        i += taken;
    }
    return o;
}

// The windows on the processor's SSSE3, everything inlined into one function
// built for it, and on the portable code.
#if defined(FENVIEW_CIF_SSSE3)
__attribute__((target("ssse3"))) uint8_t* encode_windows_ssse3(const uint8_t* x, size_t n, size_t& i, uint8_t* o)
{
    return encode_windows<true>(x, n, i, o);
}
#endif

uint8_t* encode_windows_portable(const uint8_t* x, size_t n, size_t& i, uint8_t* o)
{
    return encode_windows<false>(x, n, i, o);
}

}  // namespace

size_t fen_rle_encode_into(std::span<const uint8_t> pixels, std::span<uint8_t> out,
                           [[maybe_unused]] fen_rle_encoder_path path)
{
    size_t i = 0;
    uint8_t* o = out.data();
#if defined(FENVIEW_CIF_SSSE3)
    if (path == fen_rle_encoder_path::fastest && ssse3_encoder())
        o = encode_windows_ssse3(pixels.data(), pixels.size(), i, o);
    else
#endif
        o = encode_windows_portable(pixels.data(), pixels.size(), i, o);
    // The last pixels, from the start of a run.
    fen_rle_encode_reference_to(pixels.subspan(i), [&](uint8_t b) { *o++ = b; });
    return static_cast<size_t>(o - out.data());
}

std::vector<uint8_t> fen_rle_encode(std::span<const uint8_t> pixels, fen_rle_encoder_path path)
{
    std::vector<uint8_t> out(fen_rle_encode_bound(pixels.size()));
    out.resize(fen_rle_encode_into(pixels, out, path));
    return out;
}

std::vector<uint8_t> fen_rle_encode_reference(std::span<const uint8_t> pixels)
{
    std::vector<uint8_t> out;
    fen_rle_encode_reference_to(pixels, [&](uint8_t b) { out.push_back(b); });
    return out;
}
