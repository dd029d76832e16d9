#include "pictures/pcx_rle.h"
#include <algorithm>
#include <cstring>
#include "pictures/cpu_features.h"
#include "pictures/rle_scan.h"
#include "pictures/rle_singles_ssse3.h"
#include "pictures/pcx_rle_testing.h"
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define FENVIEW_PCX_SSSE3 1
#endif

namespace {

constexpr uint8_t first_run_code = 0xC0;
constexpr size_t window = 64;

// ---- Encoding ----

uint8_t* put_run(uint8_t* o, uint8_t value, size_t run)
{
    o[0] = static_cast<uint8_t>(0xC0 + run);
    o[1] = value;
    return o + 2;
}

// A run of 64 in one window: a full run, then one pixel more, a byte of its own
// when it can be.
[[gnu::noinline]] uint8_t* put_64_pixels(uint8_t* o, uint8_t value)
{
    o = put_run(o, value, pcx_max_run);
    if (value < first_run_code) {
        *o = value;
        return o + 1;
    }
    return put_run(o, value, 1);
}

// A coded run of 1 to 63 pixels: the count and the value in one 2-byte store.
uint8_t* put_short_run(uint8_t* o, uint8_t value, unsigned run)
{
    const auto code = static_cast<uint16_t>((unsigned{value} << 8) | (0xC0u + run));
    std::memcpy(o, &code, 2);  // little-endian: the count first
    return o + 2;
}

// Codes `count` single pixels of 0xC0 or more (0 to 63), each a run of 1:
// 0xC1 and the value, 16 pixels at a time; writes whole steps of 32 bytes, at
// least one, and reads 16 bytes a step.
void put_single_runs(const uint8_t* src, size_t count, uint8_t* o)
{
    size_t k = 0;
    do {
#if defined(__SSE2__)
        const __m128i code = _mm_set1_epi8(static_cast<char>(0xC1));
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * k), _mm_unpacklo_epi8(code, values));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * k + 16), _mm_unpackhi_epi8(code, values));
#else
        for (size_t j = k; j < k + 16; ++j) {
            o[2 * j] = 0xC1;
            o[2 * j + 1] = src[j];
        }
#endif
        k += 16;
    } while (k < count);
}

// Windows of pixels of 0xC0 or more only, where every run is coded: between the
// runs of two or more pixels, stretches of single pixels, each 0xC1 and the value.
// `ends` marks the last pixel of each run (none longer than 63) up to `taken`,
// `long_starts` the first pixel of each run of two or more.
uint8_t* encode_high_window(const uint8_t* src, uint64_t ends, uint64_t long_starts, size_t taken, uint8_t* o)
{
    size_t next = 0;  // first pixel of the window not coded yet
    for (; long_starts; long_starts &= long_starts - 1) {
        const auto start = static_cast<unsigned>(__builtin_ctzll(long_starts));
        put_single_runs(src + next, start - next, o);
        o += 2 * (start - next);
        const unsigned run = static_cast<unsigned>(__builtin_ctzll(ends >> start)) + 1;
        o = put_short_run(o, src[start], run);
        next = start + run;
    }
    put_single_runs(src + next, taken - next, o);
    return o + 2 * (taken - next);
}

// Windows of coded runs only (pictures of short runs of high values are all
// that): each run in one 2-byte store, without a branch. `ends` marks the last
// pixel of each run, the first starting at 0, none longer than 63.
uint8_t* encode_coded_runs(const uint8_t* src, uint64_t ends, uint8_t* o)
{
    unsigned start = 0;
    for (; ends; ends &= ends - 1) {
        const auto end = static_cast<unsigned>(__builtin_ctzll(ends));
        const auto code = static_cast<uint16_t>((unsigned{src[end]} << 8) | (0xC1u + end - start));
        std::memcpy(o, &code, 2);  // little-endian: the count first
        o += 2;
        start = end + 1;
    }
    return o;
}

// Encodes one row, x[0..n), into `o`; returns the end of the code. Reads may go
// up to 96 bytes past a window's start, so near `readable_end` the window is
// copied into a local block first.
//
// A window of 64 pixels gives two masks: which pixels equal the next one, and
// which are 0xC0 or more. From them come the pixels that end a run and the
// pixels that start a coded run (two or more pixels, or one of 0xC0 or more);
// every pixel between the end of one coded run and the start of the next is a
// byte of its own, and those are copied 16 at a time. The window is taken up to
// the end of its last run that ends in it, so each run there is at most 63
// pixels and the loop over them needs no other test; the run that goes on is
// the start of the next window.
uint8_t* encode_row(const uint8_t* x, size_t n, const uint8_t* readable_end, uint8_t* o)
{
    size_t i = 0;
    while (i < n) {
        const size_t left = n - i;
        const uint8_t* src = x + i;
        alignas(16) uint8_t local[96];
        if (static_cast<size_t>(readable_end - src) < sizeof local) {
            const size_t have = static_cast<size_t>(readable_end - src);
            std::memcpy(local, src, have);
            std::memset(local + have, 0, sizeof local - have);
            src = local;
        }
        uint64_t equal = 0, high = 0;
        rle_scan::equal_to_next_and_at_least(src, first_run_code, equal, high);
        size_t in_window = window;
        if (left <= window) {
            // The row's last pixel equals no next one; nothing after it counts.
            in_window = left;
            equal &= rle_scan::low_bits(left - 1);
            high &= rle_scan::low_bits(left);
        }
        const uint64_t run_ends = ~equal & rle_scan::low_bits(in_window);
        if ((equal & rle_scan::low_bits(window - 1)) == rle_scan::low_bits(window - 1)) [[unlikely]] {
            // One run over the whole window: 63 pixels of it here, or all 64
            // when it ends with the window.
            if (run_ends) {
                o = put_64_pixels(o, src[0]);
                i += window;
            } else {
                o = put_run(o, src[0], pcx_max_run);
                i += pcx_max_run;
            }
            continue;
        }
        const auto taken = static_cast<size_t>(64 - __builtin_clzll(run_ends));
        // A run starts where a pixel differs from the one before (at 0 one always does).
        uint64_t coded_starts = ~(equal << 1) & (equal | high) & rle_scan::low_bits(taken);

        if ((high | ~rle_scan::low_bits(taken)) == ~uint64_t{0}) {
            // Every run coded: by stretches of single pixels when they are most
            // of the runs, else run by run.
            const uint64_t long_starts = equal & ~(equal << 1) & rle_scan::low_bits(taken);
            if (2 * rle_scan::bit_count(long_starts) < rle_scan::bit_count(run_ends))
                o = encode_high_window(src, run_ends, long_starts, taken, o);
            else
                o = encode_coded_runs(src, run_ends, o);
            i += taken;
            continue;
        }
        if ((run_ends & ~((equal << 1) | high)) == 0) {
            o = encode_coded_runs(src, run_ends, o);
            i += taken;
            continue;
        }
        size_t next = 0;  // first pixel of the window not coded yet
        for (; coded_starts; coded_starts &= coded_starts - 1) {
            const auto start = static_cast<unsigned>(__builtin_ctzll(coded_starts));
            rle_scan::copy16(o, src + next);
            rle_scan::copy16(o + 16, src + next + 16);
            if (start - next > 32) [[unlikely]]
                rle_scan::copy_up_to_64(o + 32, src + next + 32, start - next - 32);
            o += start - next;
            const unsigned run = static_cast<unsigned>(__builtin_ctzll(run_ends >> start)) + 1;
            o = put_short_run(o, src[start], run);
            next = start + run;
        }
        rle_scan::copy_up_to_64(o, src + next, taken - next);
        o += taken - next;
        i += taken;
    }
    return o;
}

#if defined(FENVIEW_PCX_SSSE3)
// Every 8 pixels of a word give up to 16 bytes of code from their interleaved
// (count, pixel) pairs. Each pixel is one of three: dropped (inside a run), kept
// alone (a run's first pixel, not coded) or kept with its count (a coded run's
// first pixel); the index is those 8 digits in base 3, and the entry picks the
// bytes. The index is the sum of two smaller ones, of the kept pixels and of the
// coded ones (a coded pixel is kept too, so its digit is 2).
constexpr unsigned pair_kinds = 6561;  // 3 to the 8th

struct pair_shuffle {
    alignas(16) uint8_t pick[pair_kinds][16];
    uint8_t length[pair_kinds];
    uint16_t digits[256];  // bit k of the index set: 3 to the k, summed
};

constexpr pair_shuffle make_pair_shuffle()
{
    pair_shuffle t{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        unsigned sum = 0, power = 1;
        for (unsigned k = 0; k < 8; ++k, power *= 3)
            sum += (bits >> k & 1) * power;
        t.digits[bits] = static_cast<uint16_t>(sum);
    }
    for (unsigned index = 0; index < pair_kinds; ++index) {
        unsigned n = 0, rest = index;
        for (unsigned k = 0; k < 8; ++k, rest /= 3) {
            const unsigned digit = rest % 3;
            if (digit == 2)
                t.pick[index][n++] = static_cast<uint8_t>(2 * k);
            if (digit >= 1)
                t.pick[index][n++] = static_cast<uint8_t>(2 * k + 1);
        }
        for (unsigned k = n; k < 16; ++k)
            t.pick[index][k] = 0x80;
        t.length[index] = static_cast<uint8_t>(n);
    }
    return t;
}

constexpr pair_shuffle pair_shuffles = make_pair_shuffle();

// The bytes of 8 (count, pixel) pairs that the kept and coded bits of them keep.
__attribute__((target("ssse3"))) inline uint8_t* put_pairs(uint8_t* o, __m128i pairs, unsigned kept, unsigned coded)
{
    const unsigned index = pair_shuffles.digits[kept] + pair_shuffles.digits[coded];
    const __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(pair_shuffles.pick[index]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(pairs, pick));
    return o + pair_shuffles.length[index];
}

// Codes the runs of one 64-pixel word that start at the pixels `kept`, the last
// of them ending at `last_end` (in the word, or up to 126 for a run that goes on
// into the next): a coded one (`starts`, among `kept`) as its count and value,
// any other as its value alone. Without a branch per run: every
// pixel's count is made in vectors (stored counts read back as vectors would
// wait on the stores), then the shuffles keep the wanted bytes of the (count,
// pixel) pairs, 8 pixels a step. Reads 65 pixels; writes up to 16 bytes past
// the end of the code.
__attribute__((target("ssse3"))) inline uint8_t* encode_word_ssse3(const uint8_t* word, size_t last_end, uint64_t starts,
                                                             uint64_t kept, uint8_t* o)
{
    // Each pixel's count is that of a run from it to the next pixel that differs
    // from its next one (at most last_end): the least of those places on from
    // it, taken over the word from its end. A run that goes on into the next
    // word has no such place in this one, and ends at last_end.
    const __m128i none = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i ceiling = _mm_set1_epi8(static_cast<char>(last_end));
    const __m128i step = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i counts[4];
    __m128i after = none;
    for (unsigned q = 4; q-- > 0;) {
        const __m128i place = _mm_add_epi8(step, _mm_set1_epi8(static_cast<char>(16 * q)));
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 16 * q));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 16 * q + 1));
        __m128i end = _mm_min_epu8(_mm_or_si128(place, _mm_cmpeq_epi8(pixels, next)), ceiling);
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 1));
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 2));
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 4));
        end = _mm_min_epu8(end, _mm_alignr_epi8(none, end, 8));
        end = _mm_min_epu8(end, _mm_shuffle_epi8(after, _mm_setzero_si128()));
        after = end;
        counts[q] = _mm_add_epi8(_mm_sub_epi8(end, place), _mm_set1_epi8(static_cast<char>(0xC1)));
    }
    for (unsigned q = 0; q < 4; ++q) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 16 * q));
        const auto kept16 = static_cast<unsigned>(kept >> (16 * q));
        const auto coded16 = static_cast<unsigned>(starts >> (16 * q));
        o = put_pairs(o, _mm_unpacklo_epi8(counts[q], pixels), kept16 & 0xFF, coded16 & 0xFF);
        o = put_pairs(o, _mm_unpackhi_epi8(counts[q], pixels), kept16 >> 8 & 0xFF, coded16 >> 8 & 0xFF);
    }
    return o;
}


// SSSE3 for the shuffles, POPCNT for the counts of runs.
bool has_ssse3()
{
    static const bool has = cpu_runs_ssse3() && cpu_runs_popcnt();
    return has;
}
#else
bool has_ssse3()
{
    return false;
}
#endif

// Longer rows go window by window.
constexpr size_t longest_whole_row = 1024;

// A word with at most this many runs ending in it (the edges of flat areas) is
// coded run by run, without the vectors of counts a word of many runs pays off.
constexpr unsigned few_runs = 8;

// Copies `count` bytes, writing whole 16-byte steps, at least one.
void copy_stretch(uint8_t* to, const uint8_t* from, size_t count)
{
    rle_scan::copy16(to, from);
    for (size_t k = 16; k < count; k += 16) [[unlikely]]
        rle_scan::copy16(to + k, from + k);
}

// A run of any length, greedily in runs of 63, the last of them of one pixel
// below 0xC0 a byte of its own.
[[gnu::noinline]] uint8_t* put_long_run(uint8_t* o, uint8_t value, size_t run)
{
    for (; run > pcx_max_run; run -= pcx_max_run)
        o = put_run(o, value, pcx_max_run);
    if (run == 1 && value < first_run_code) {
        *o = value;
        return o + 1;
    }
    return put_run(o, value, run);
}

// Encodes one row of 1 to longest_whole_row pixels, x[0..n), into `o` as
// encode_row does, with the masks of the whole row made first, so the loop over
// its coded runs goes from one 64-pixel word of them to the next without
// starting again at the end of each run that crosses one. Reads up to 96 bytes
// past the row, which the caller makes sure it may. Returns nullptr, having
// written nothing, when the row starts with 64 pixels of 0xC0 or more: for
// rows of such pixels encode_row has better ways.
template <bool ssse3>
[[gnu::always_inline]] inline uint8_t* encode_whole_row(const uint8_t* x, size_t n, uint8_t* o)
{
    constexpr size_t most_words = longest_whole_row / 64;
    uint64_t run_ends[most_words + 1];
    uint64_t coded_starts[most_words];
    uint64_t high_of[most_words];
    const size_t words = (n + 63) / 64;
    uint64_t equals_before = 0;  // bit 0: the first pixel of the word equals the one before
    for (size_t w = 0; w < words; ++w) {
        uint64_t equal = 0, high = 0;
        rle_scan::equal_to_next_and_at_least(x + 64 * w, first_run_code, equal, high);
        uint64_t in_row = ~uint64_t{0};
        if (w + 1 == words) {
            // The row's last pixel equals no next one; nothing after it counts.
            in_row = rle_scan::low_bits(n - 64 * w);
            equal &= in_row >> 1;
        }
        run_ends[w] = ~equal & in_row;
        high_of[w] = high;
        coded_starts[w] = ~((equal << 1) | equals_before) & (equal | high) & in_row;
        // A row that starts with 64 pixels of 0xC0 or more is most likely all of them.
        if (!ssse3 && w == 0 && (high | ~in_row) == ~uint64_t{0})
            return nullptr;
        equals_before = equal >> 63;
    }
    run_ends[words] = 0;

    size_t next = 0;  // first pixel of the row not coded yet
    // Codes the pixels from `next` up to the run that starts at `start`, then that
    // run, which ends in the word `w` or one after it, with any length.
    auto put_any_run = [&](size_t w, size_t start) {
        copy_stretch(o, x + next, start - next);
        o += start - next;
        size_t v = w;
        uint64_t ends = run_ends[w] & ~rle_scan::low_bits(start - 64 * w);
        while (!ends && v + 1 < words)  // the row's last pixel ends a run: found by the last word
            ends = run_ends[++v];
        const size_t run = 64 * v + static_cast<size_t>(__builtin_ctzll(ends)) + 1 - start;
        o = run <= pcx_max_run ? put_short_run(o, x[start], static_cast<unsigned>(run)) : put_long_run(o, x[start], run);
        next = start + run;
    };
    for (size_t w = 0; w < words; ++w) {
        // Locals: the stores through `o` might otherwise be taken to change the arrays.
        const uint64_t ends = run_ends[w];
        uint64_t starts = coded_starts[w];
        if ((ends & rle_scan::low_bits(63)) == 0) [[unlikely]] {
            // At most one run ends here, with the word or after it: it may be longer than 63.
            if (starts)
                put_any_run(w, 64 * w + static_cast<size_t>(__builtin_ctzll(starts)));
            continue;
        }
        // Each run that ends in the word is at most 63 long; the one that
        // goes on past its last end (if coded) comes after them.
        const auto last_end = static_cast<unsigned>(63 - __builtin_clzll(ends));
        const uint64_t going_on = starts & ~rle_scan::low_bits(last_end + 1);
        starts &= rle_scan::low_bits(last_end + 1);
        const uint8_t* const word = x + 64 * w;
#if defined(FENVIEW_PCX_SSSE3)
        if constexpr (ssse3) {
            if (ends == ~uint64_t{0} && next <= 64 * w) {
                // No pixel of the word equals the next (noise is mostly that): each
                // is a run of its own.
                if (next < 64 * w) {
                    copy_stretch(o, x + next, 64 * w - next);
                    o += 64 * w - next;
                }
                o = rle_singles::encode_singles(word, high_of[w], 0xC1, o);
                next = 64 * w + 64;
                continue;
            }
            if (static_cast<unsigned>(__builtin_popcountll(ends)) > few_runs) {
                // Every run that starts in the word up to its last end: the bare
                // pixels before the word first, or past the run that came into it.
                uint64_t kept = ((ends << 1) | 1) & rle_scan::low_bits(last_end + 1);
                if (next < 64 * w) {
                    copy_stretch(o, x + next, 64 * w - next);
                    o += 64 * w - next;
                } else {
                    kept &= ~rle_scan::low_bits(next - 64 * w);
                }
                // The run that goes on into the next word is coded with the word
                // when it ends within 63 pixels.
                size_t code_end = last_end;
                if (going_on && run_ends[w + 1]) {
                    const size_t end = 64 + static_cast<size_t>(__builtin_ctzll(run_ends[w + 1]));
                    if (end - (last_end + 1) < pcx_max_run) {
                        kept |= going_on;
                        starts |= going_on;
                        code_end = end;
                    }
                }
                o = encode_word_ssse3(word, code_end, starts, kept, o);
                next = 64 * w + code_end + 1;
                if (going_on && code_end == last_end)
                    put_any_run(w, 64 * w + static_cast<size_t>(__builtin_ctzll(going_on)));
                continue;
            }
        }
#endif
        const uint8_t* from = x + next;  // the bare pixels before the next coded run
        for (; starts; starts &= starts - 1) {
            const size_t bit = rle_scan::lowest_set(starts);
            const uint8_t* const start = word + bit;
            const auto bare = static_cast<size_t>(start - from);
            rle_scan::copy16(o, from);
            if (bare > 16) [[unlikely]]
                copy_stretch(o + 16, from + 16, bare - 16);
            o += bare;
            const size_t last = rle_scan::lowest_set(ends >> bit);  // of the run, from its start
            o[0] = static_cast<uint8_t>(0xC1 + last);
            o[1] = *start;
            o += 2;
            from = start + last + 1;
        }
        next = static_cast<size_t>(from - x);
        if (going_on)
            put_any_run(w, 64 * w + static_cast<size_t>(__builtin_ctzll(going_on)));
    }
    copy_stretch(o, x + next, n - next);
    return o + (n - next);
}

// Encodes rows of `row_bytes` pixels (the last may be short) from `o` on; returns
// the end of the code. The rows that start within 96 bytes of the end go from a
// copy with room to read past.
template <bool ssse3>
[[gnu::always_inline]] inline uint8_t* encode_rows(std::span<const uint8_t> pixels, size_t row_bytes, uint8_t* o)
{
    const uint8_t* const readable_end = pixels.data() + pixels.size();
    for (size_t start = 0; start < pixels.size(); start += row_bytes) {
        const size_t n = std::min(row_bytes, pixels.size() - start);
        const uint8_t* const row = pixels.data() + start;
        uint8_t* coded = nullptr;
        if (n <= longest_whole_row && static_cast<size_t>(readable_end - row) >= n + 96) {
            coded = encode_whole_row<ssse3>(row, n, o);
        } else if (n <= longest_whole_row) {
            alignas(16) uint8_t copy[longest_whole_row + 96];
            std::memcpy(copy, row, n);
            std::memset(copy + n, 0, 96);
            coded = encode_whole_row<ssse3>(copy, n, o);
        }
        o = coded ? coded : encode_row(row, n, readable_end, o);
    }
    return o;
}

// The rows on the processor's fastest path, compiled for it whole (so the row's
// code is inlined in the loop over the rows), and on the portable one.
#if defined(FENVIEW_PCX_SSSE3)
__attribute__((target("ssse3,popcnt"))) uint8_t* encode_rows_ssse3(std::span<const uint8_t> pixels, size_t row_bytes,
                                                                   uint8_t* o)
{
    return encode_rows<true>(pixels, row_bytes, o);
}
#endif

uint8_t* encode_rows(std::span<const uint8_t> pixels, size_t row_bytes, bool ssse3, uint8_t* o)
{
#if defined(FENVIEW_PCX_SSSE3)
    if (ssse3)
        return encode_rows_ssse3(pixels, row_bytes, o);
#endif
    (void)ssse3;
    return encode_rows<false>(pixels, row_bytes, o);
}

// ---- Decoding ----

struct decode_state {
    size_t stored = 0;  // pixels in out
    size_t column = 0;  // within the current scan line, padding included
};

// One code and one pixel at a time, from `state` on.
void decode_from(byte_reader& in, std::span<uint8_t> out, size_t width, size_t line_bytes, decode_state state)
{
    size_t stored = state.stored;
    size_t column = state.column;
    while (stored < out.size()) {
        const uint8_t code = in.get();
        uint8_t value = code;
        size_t count = 1;
        if (code >= first_run_code) {
            count = code - 0xC0u;
            value = in.get();
        }
        for (; count > 0 && stored < out.size(); --count) {
            if (column < width)
                out[stored++] = value;
            if (++column == line_bytes)
                column = 0;
        }
        // From the end of the file on every byte is 255, a run of 63 pixels of 255,
        // padding or not: the rest of the picture is 255 whatever the line length.
        if (in.past_end()) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(stored), out.end(), uint8_t{255});
            return;
        }
    }
}

// Lines with padding: whole codes from the bytes in memory, each literal stretch
// and run cut where the line's pixels end and its padding begins.
class padded_lines {
public:
    padded_lines(std::span<uint8_t> out, size_t width, size_t line_bytes)
        : out_(out), width_(width), line_bytes_(line_bytes)
    {
    }

    bool full() const { return stored_ == out_.size(); }
    decode_state state() const { return {stored_, column_}; }

    // Takes up to `count` literal bytes; returns how many it took (fewer when the
    // picture was full with the last one).
    size_t literals(const uint8_t* from, size_t count)
    {
        size_t taken = 0;
        while (taken < count && !full()) {
            const size_t n = step(count - taken);
            if (column_ < width_) {
                std::memcpy(out_.data() + stored_, from + taken, n);
                stored_ += n;
            }
            advance(n);
            taken += n;
        }
        return taken;
    }

    // A run of `count` pixels; cut where the picture is full.
    void run(uint8_t value, size_t count)
    {
        while (count > 0 && !full()) {
            const size_t n = step(count);
            if (column_ < width_) {
                std::memset(out_.data() + stored_, value, n);
                stored_ += n;
            }
            advance(n);
            count -= n;
        }
    }

private:
    // How many of `count` bytes fall in the current part of the line (pixels or padding).
    size_t step(size_t count) const
    {
        if (column_ < width_)
            return std::min({count, width_ - column_, out_.size() - stored_});
        return std::min(count, line_bytes_ - column_);
    }
    void advance(size_t n)
    {
        column_ += n;
        if (column_ == line_bytes_)
            column_ = 0;
    }

    std::span<uint8_t> out_;
    size_t width_, line_bytes_;
    size_t stored_ = 0, column_ = 0;
};

// Lines without padding: the codes left in memory after the windows, one at a
// time from the bytes themselves, up to a code whose value byte is not there.
size_t decode_rest_in_memory(byte_reader& in, std::span<uint8_t> out, size_t stored)
{
    const std::span<const uint8_t> bytes = in.in_memory();
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    while (stored < out.size() && p < end) {
        const uint8_t code = *p;
        if (code < first_run_code) {
            out[stored++] = code;
            ++p;
            continue;
        }
        if (end - p < 2)
            break;
        const size_t count = std::min<size_t>(code - 0xC0u, out.size() - stored);
        std::memset(out.data() + stored, p[1], count);
        stored += count;
        p += 2;
    }
    in.consume(static_cast<size_t>(p - bytes.data()));
    return stored;
}

decode_state decode_padded_in_memory(byte_reader& in, std::span<uint8_t> out, size_t width, size_t line_bytes)
{
    const std::span<const uint8_t> bytes = in.in_memory();
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    padded_lines lines(out, width, line_bytes);
    while (!lines.full() && end - p >= 2) {
        if (*p >= first_run_code) {
            lines.run(p[1], p[0] - 0xC0u);
            p += 2;
            continue;
        }
        // A literal stretch: up to the next run code or the end of the memory.
        size_t stretch = 0;
        const size_t limit = static_cast<size_t>(end - p);
        while (stretch < limit) {
            if (limit - stretch >= window) {
                const size_t k = rle_scan::first_set(rle_scan::at_least(p + stretch, first_run_code));
                stretch += k;
                if (k < window)
                    break;
            } else {
                if (p[stretch] >= first_run_code)
                    break;
                ++stretch;
            }
        }
        p += lines.literals(p, stretch);
    }
    in.consume(static_cast<size_t>(p - bytes.data()));
    return lines.state();
}

}  // namespace

size_t pcx_encode_into(std::span<const uint8_t> pixels, size_t width, std::span<uint8_t> out, pcx_encoder_path path)
{
    const bool ssse3 = path == pcx_encoder_path::fastest && has_ssse3();
    return static_cast<size_t>(encode_rows(pixels, width == 0 ? 1 : width, ssse3, out.data()) - out.data());
}

std::vector<uint8_t> pcx_encode(std::span<const uint8_t> pixels, size_t width, pcx_encoder_path path)
{
    std::vector<uint8_t> out(pcx_encode_bound(pixels.size()));
    out.resize(pcx_encode_into(pixels, width, out, path));
    return out;
}

std::vector<uint8_t> pcx_encode_reference(std::span<const uint8_t> pixels, size_t width)
{
    std::vector<uint8_t> out;
    pcx_encode_reference_to(pixels, width, [&](uint8_t b) { out.push_back(b); });
    return out;
}

void pcx_decode(byte_reader& in, std::span<uint8_t> out, size_t width, size_t bytes_per_line)
{
    if (width == 0)
        return;  // no pixel to store; out is empty too
    const size_t line_bytes = std::max(bytes_per_line, width);
    decode_state state;
    if (line_bytes == width) {
        // Without padding every decoded byte is a pixel.
        state.stored = rle_scan::decode_windows<first_run_code, 0xC0, pcx_max_run>(in, out.data(), out.size(), has_ssse3());
        state.stored = decode_rest_in_memory(in, out, state.stored);
        state.column = state.stored % width;
    } else {
        state = decode_padded_in_memory(in, out, width, line_bytes);
    }
    decode_from(in, out, width, line_bytes, state);
}

void pcx_decode_reference(byte_reader& in, std::span<uint8_t> out, size_t width, size_t bytes_per_line)
{
    if (width == 0)
        return;
    decode_from(in, out, width, std::max(bytes_per_line, width), {});
}
