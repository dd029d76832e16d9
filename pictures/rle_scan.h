#pragma once
// What the fast run-length codecs share: masks of 64 bytes at a time (which
// bytes are run codes, which pixels equal the next one) and copies and fills in
// 16-byte steps. With SSE2 (every x86-64) they use it; elsewhere plain loops do
// the same, which compilers vectorise as they can.
//
// The callers guarantee the room: the copies and fills write whole 16-byte
// steps, so up to 15 bytes past the end of what they are asked for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "pictures/rle_singles_ssse3.h"

namespace rle_scan {

// Bit i set when p[i] >= threshold, for i from 0 to 63. Reads p[0..63].
inline uint64_t at_least(const uint8_t* p, uint8_t threshold)
{
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi8(static_cast<char>(threshold));
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t), v)));
        mask |= uint64_t{bits} << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= uint64_t{p[i] >= threshold} << i;
    return mask;
#endif
}

// Bit i set when p[i] == value, for i from 0 to 63. Reads p[0..63].
inline uint64_t equal_to(const uint8_t* p, uint8_t value)
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, v)));
        mask |= uint64_t{bits} << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= uint64_t{p[i] == value} << i;
    return mask;
#endif
}

// Bit i set when p[i] == p[i + 1], for i from 0 to 63. Reads p[0..64].
inline uint64_t equal_to_next(const uint8_t* p)
{
#if defined(__SSE2__)
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        mask |= uint64_t{bits} << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= uint64_t{p[i] == p[i + 1]} << i;
    return mask;
#endif
}

// Both masks at once, from the same loads: `equal` as equal_to_next(p), `high`
// as at_least(p, threshold).
inline void equal_to_next_and_at_least(const uint8_t* p, uint8_t threshold, uint64_t& equal, uint64_t& high)
{
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi8(static_cast<char>(threshold));
    equal = 0;
    high = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        const auto same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        const auto above = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(a, t), a)));
        equal |= uint64_t{same} << (16 * k);
        high |= uint64_t{above} << (16 * k);
    }
#else
    equal = equal_to_next(p);
    high = at_least(p, threshold);
#endif
}

// Of 64 bytes of a run-length stream whose first byte starts a code, which are
// value bytes; `flagged` marks the bytes at or above the first run code. A
// flagged byte is a run code unless it is the value byte of the code before it,
// so in a stretch of flagged bytes codes and values alternate from its start,
// and an unflagged byte is a value exactly when it follows a stretch of odd
// length. The sum carries along each stretch, telling odd starts from even ones.
inline uint64_t value_bytes(uint64_t flagged)
{
    constexpr uint64_t even = 0x5555555555555555u;
    const uint64_t follows_flagged = flagged << 1;
    const uint64_t odd_starts = flagged & ~even & ~follows_flagged;
    const uint64_t even_stretches = odd_starts + flagged;
    return (even ^ (even_stretches << 1)) & follows_flagged;
}

// The lowest `count` bits (count from 0 to 64).
inline uint64_t low_bits(size_t count)
{
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

// How many bits are set (without the POPCNT instruction, which not every x86-64 has).
inline unsigned bit_count(uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((bits * 0x0101010101010101u) >> 56);
}

// Index of the lowest set bit of `bits`, which has one. On x86-64 as one
// instruction giving the 64-bit index (REP BSF: TZCNT where the processor has it,
// BSF elsewhere, the same for any bits but 0), where the builtin's int would be
// widened again.
inline size_t lowest_set(uint64_t bits)
{
#if defined(__x86_64__)
    uint64_t index;
    asm("rep bsf %1, %0" : "=r"(index) : "r"(bits) : "cc");
    return static_cast<size_t>(index);
#else
    return static_cast<size_t>(__builtin_ctzll(bits));
#endif
}

// Index of the lowest set bit; 64 when there is none.
inline size_t first_set(uint64_t bits)
{
    return bits ? static_cast<size_t>(__builtin_ctzll(bits)) : 64;
}

inline void copy16(uint8_t* to, const uint8_t* from)
{
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
    std::memcpy(to, from, 16);
#endif
}

// Copies `count` bytes (0 to 64), writing and reading whole 16-byte steps, at
// least one.
inline void copy_up_to_64(uint8_t* to, const uint8_t* from, size_t count)
{
    copy16(to, from);
    if (count > 16) {
        copy16(to + 16, from + 16);
        if (count > 32) {
            copy16(to + 32, from + 32);
            if (count > 48)
                copy16(to + 48, from + 48);
        }
    }
}

// Fills `count` bytes (0 to 96) with `value`, writing whole 16-byte steps, at least one.
inline void fill_up_to_96(uint8_t* to, uint8_t value, size_t count)
{
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    for (size_t i = 16; i < count; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
#else
    std::memset(to, value, 16);
    for (size_t i = 16; i < count; i += 16)
        std::memset(to + i, value, 16);
#endif
}

// Stores the 8 value bytes of the 8 code pairs from p (writes 16 bytes).
inline void take_values_of_eight_pairs(uint8_t* to, const uint8_t* p)
{
#if defined(__SSE2__)
    const __m128i v = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(v, v));
#else
    for (int i = 0; i < 8; ++i)
        to[i] = p[2 * i + 1];
#endif
}

// Fills 16 bytes with `value` in one store.
inline void fill16(uint8_t* to, uint8_t value)
{
    const uint64_t eight = value * uint64_t{0x0101010101010101u};
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_set1_epi64x(static_cast<long long>(eight)));
#else
    std::memcpy(to, &eight, 8);
    std::memcpy(to + 8, &eight, 8);
#endif
}

// Fills 8 bytes with `value` in one store.
inline void fill8(uint8_t* to, uint8_t value)
{
    const uint64_t eight = value * uint64_t{0x0101010101010101u};
    std::memcpy(to, &eight, 8);
}

// Bit i set where the 16 bytes from i on are 8 codes each marked in `marked`,
// one every other byte (bit i of 0 to 48 only).
inline uint64_t eight_marked_pairs(uint64_t marked)
{
    const uint64_t two = marked & (marked >> 2);
    const uint64_t four = two & (two >> 4);
    return four & (four >> 8);
}

// Decodes whole codes of a stream in which a byte below `first_code` is a pixel
// and a byte c at or above it is a run of (c - count_base) copies of the next
// byte, at most `longest_run`. Takes the bytes the reader holds in memory, a
// window of 64 at a time, while 128 are left to read and room is left for the
// longest writes; returns the pixels stored in `out`, from its start. The reader
// is left after the last code taken, which filled no more than `out`.
//
// One mask tells the run codes of the window from their value bytes; the codes
// are then taken lowest first, and the bytes between two of them are pixels,
// copied 16 at a time. A run of at most 8 is one 8-byte store, and where 8 such
// codes follow each other (pictures of short runs of high values are mostly
// that) they are taken together without a branch between them; 8 codes of one
// pixel each (pictures of high values without runs) are one 8-byte store.
//
// With `singles` (the caller has checked that the processor has SSSE3), a window
// whose codes are all runs of one (pictures of noise are mostly that) is taken
// by shuffles that drop the codes, 8 bytes at a time (rle_singles_ssse3.h).
template <uint8_t first_code, uint8_t count_base, size_t longest_run, class Reader>
size_t decode_windows(Reader& in, uint8_t* out, size_t out_size, [[maybe_unused]] bool singles = false)
{
    constexpr size_t window = 64, read_room = 128;
    constexpr size_t short_run = 8;
    constexpr size_t fill_room = (longest_run + 15) / 16 * 16;  // fills write whole steps of 16
    constexpr size_t token_room = window + fill_room;            // the pixels before a code, then its run
    static_assert(token_room >= 8 * short_run + 8, "eight short runs fit the room of one code");
    constexpr size_t window_room = window / 2 * fill_room + token_room;  // 32 codes at most, and the pixels between
    // The same when every code is short: its 8-byte fills, the pixels between, a
    // copy's 16 bytes past the last.
    constexpr size_t short_window_room = window / 2 * short_run + window + 16;
    static_assert(short_window_room <= window_room);
    const auto bytes = in.in_memory();
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    uint8_t* o = out;
    // While o stays at or below this, a code and the pixels before it fit.
    uint8_t* const last_token_start = out_size >= token_room ? out + (out_size - token_room) : nullptr;

    bool roomy = last_token_start != nullptr;
    while (roomy && static_cast<size_t>(end - p) >= read_room) {
        const uint64_t flagged = at_least(p, first_code);
        uint64_t codes = flagged & ~value_bytes(flagged);
        const uint64_t short_codes = codes & ~at_least(p, static_cast<uint8_t>(count_base + short_run + 1));
        const uint64_t blocks = eight_marked_pairs(short_codes);
        const uint64_t runs_of_one = codes & equal_to(p, static_cast<uint8_t>(count_base + 1));
        const uint64_t single_blocks = eight_marked_pairs(runs_of_one);
        // A code in the last byte has its value in the next window: start that one there.
        size_t window_end = window;
        if (codes >> 63) {
            window_end = window - 1;
            codes &= ~(uint64_t{1} << 63);
        }
#if defined(__x86_64__) || defined(__i386__)
        if (singles && (codes & ~runs_of_one) == 0 && static_cast<size_t>(out + out_size - o) >= window + 8) {
            o = rle_singles::decode_singles(p, ~codes & low_bits(window_end), o);
            p += window_end;
            continue;
        }
#endif
        size_t next = 0;  // first byte of the window not taken yet
        // Takes the window's codes; with `look`, each only while a code fits.
        auto take_codes = [&](auto look) {
            while (codes) {
                if (look && o > last_token_start) {
                    roomy = false;
                    return;
                }
                const size_t c = lowest_set(codes);
                copy16(o, p + next);
                if (c - next > 16) [[unlikely]]
                    copy_up_to_64(o + 16, p + next + 16, c - next - 16);
                o += c - next;
                if ((blocks >> c) & 1) {
                    if ((single_blocks >> c) & 1) {
                        take_values_of_eight_pairs(o, p + c);
                        o += 8;
                    } else {
                        for (size_t k = c; k < c + 16; k += 2) {
                            fill8(o, p[k + 1]);
                            o += static_cast<size_t>(p[k]) - count_base;
                        }
                    }
                    next = c + 16;
                    codes &= ~low_bits(next);
                    continue;
                }
                const size_t run = static_cast<size_t>(p[c]) - count_base;
                fill16(o, p[c + 1]);
                if (run > 16) [[unlikely]]
                    fill_up_to_96(o + 16, p[c + 1], run - 16);
                o += run;
                next = c + 2;
                codes &= codes - 1;
            }
        };
        // Codes of at most 8 pixels each, none 8 in a row (pictures of short
        // runs among single pixels are mostly that): one 8-byte store a code,
        // with no test between them.
        auto take_short_codes = [&] {
            for (; codes; codes &= codes - 1) {
                const size_t c = lowest_set(codes);
                copy16(o, p + next);
                if (c - next > 16) [[unlikely]]
                    copy_up_to_64(o + 16, p + next + 16, c - next - 16);
                o += c - next;
                fill8(o, p[c + 1]);
                o += static_cast<size_t>(p[c]) - count_base;
                next = c + 2;
            }
        };
        // Room for every code the window may hold: then no code needs to look.
        if (static_cast<size_t>(out + out_size - o) >= short_window_room && codes == (codes & short_codes) && !blocks)
            take_short_codes();
        else if (static_cast<size_t>(out + out_size - o) >= window_room)
            take_codes(std::false_type{});
        else
            take_codes(std::true_type{});
        if (roomy && static_cast<size_t>(out + out_size - o) >= window) {
            if (next < window_end) {
                copy_up_to_64(o, p + next, window_end - next);
                o += window_end - next;
                next = window_end;
            }
        } else {
            roomy = false;
        }
        p += next;
    }
    in.consume(static_cast<size_t>(p - bytes.data()));
    return static_cast<size_t>(o - out);
}

}  // namespace rle_scan
