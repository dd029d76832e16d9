#include "pictures/pcx_rle.h"
#include <algorithm>
#include <cstring>
#include "pictures/rle_scan.h"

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
    const auto code = static_cast<uint16_t>((value << 8) | (0xC0 + run));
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
        const auto code = static_cast<uint16_t>((src[end] << 8) | (0xC1 + end - start));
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

size_t pcx_encode_into(std::span<const uint8_t> pixels, size_t width, std::span<uint8_t> out)
{
    const size_t row_bytes = width == 0 ? 1 : width;
    const uint8_t* const readable_end = pixels.data() + pixels.size();
    uint8_t* o = out.data();
    for (size_t start = 0; start < pixels.size(); start += row_bytes)
        o = encode_row(pixels.data() + start, std::min(row_bytes, pixels.size() - start), readable_end, o);
    return static_cast<size_t>(o - out.data());
}

std::vector<uint8_t> pcx_encode(std::span<const uint8_t> pixels, size_t width)
{
    std::vector<uint8_t> out(pcx_encode_bound(pixels.size()));
    out.resize(pcx_encode_into(pixels, width, out));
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
        state.stored = rle_scan::decode_windows<first_run_code, 0xC0, pcx_max_run>(in, out.data(), out.size());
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
