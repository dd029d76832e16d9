// The fast run-length codecs against the plain reference ones: the same code out
// of the encoder, the same pixels, bytes consumed and end-of-file flag out of the
// decoders, over seeded and random pictures and streams of many shapes, whole and
// cut short, from memory, from a copy with the stream behind it, and from the
// stream alone. Then the readers' copies: given up for a picture's room, freed
// before the reader returns.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "driver/with_flags.h"
#include "pictures/fen_rle.h"
#include "pictures/fen_rle_testing.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "pictures/pcx_rle.h"
#include "pictures/pcx_rle_testing.h"
#include "pictures_test_util.h"
#include "support/cif_encode.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "util/file_copy.h"
#include "platform/process/heap_testing.h"

namespace {

using namespace pictures_test;

// ---- Pictures and streams ----

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed, int low = 0, int high = 255)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(low, high);
    std::vector<uint8_t> out(count);
    for (uint8_t& v : out)
        v = static_cast<uint8_t>(value(random));
    return out;
}

// Runs of `shortest` to `longest` pixels of values from `low` to `high`.
std::vector<uint8_t> runs_of(size_t count, uint32_t seed, size_t shortest, size_t longest, int low, int high)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> length(shortest, longest);
    std::uniform_int_distribution<int> value(low, high);
    std::vector<uint8_t> out;
    while (out.size() < count)
        out.resize(std::min(count, out.size() + length(random)), static_cast<uint8_t>(value(random)));
    return out;
}

// Pictures that reach every branch of the encoder: single pixels, runs around
// 63 and 64, values below and at or above 0xC0, long stretches of either, short
// runs of high values alone and mixed with low ones, rows that start high.
std::vector<std::vector<uint8_t>> test_pictures(size_t count, uint32_t seed)
{
    std::vector<std::vector<uint8_t>> out;
    out.push_back(runs_of(count, seed + 3, 1, 3, 0xC0, 0xFF));
    out.push_back(runs_of(count, seed + 4, 1, 3, 0xB8, 0xC7));
    out.push_back(runs_of(count, seed + 5, 1, 8, 0x00, 0xFF));
    // Runs of 60 to 70, so runs of 63, 64 and 65 fall on every side of the 64-pixel words.
    out.push_back(runs_of(count, seed + 6, 60, 70, 0xBE, 0xC1));
    // Stretches of high pixels, long and short, between low ones: a row may start with either.
    std::vector<uint8_t> stretches = runs_of(count, seed + 7, 1, 2, 0x00, 0xFF);
    for (size_t i = 0; i < count; i += 150)
        for (size_t k = i; k < std::min(count, i + 70 + i % 40); ++k)
            stretches[k] = static_cast<uint8_t>(0xC0 | stretches[k]);
    out.push_back(stretches);
    for (const size_t max_run : {1u, 2u, 4u, 9u, 70u, 140u})
        out.push_back(seeded_runs(count, seed + static_cast<uint32_t>(max_run), max_run));
    out.push_back(random_bytes(count, seed));
    out.push_back(random_bytes(count, seed + 1, 0xC0, 0xFF));
    out.push_back(random_bytes(count, seed + 2, 0xBE, 0xC1));
    out.push_back(filled(count, 0x05));
    out.push_back(filled(count, 0xC7));
    // Stretches of 60 to 130 pixels none equal to the next, low and high ones
    // mixed, between runs of 2 to 66: whole words of single pixels, and words a
    // run comes into or goes on out of.
    std::vector<uint8_t> singles;
    for (size_t i = 0; singles.size() < count; ++i) {
        const size_t stretch = i == 0 ? seed % 64 : 60 + i * 7 % 71;
        for (size_t k = 0; k < stretch && singles.size() < count; ++k)
            singles.push_back(static_cast<uint8_t>((singles.size() * 97 + i) & 0xFF));
        const size_t run = i % 3 == 2 ? 2 + i * 5 % 65 : 2 + i % 2;
        singles.resize(std::min(count, singles.size() + run), static_cast<uint8_t>(0xC3 + i % 2 * 0x40));
    }
    out.push_back(singles);
    std::vector<uint8_t> edges;  // runs of 62 to 66 of alternating sides of 0xC0
    for (size_t i = 0; edges.size() < count; ++i)
        edges.resize(std::min(count, edges.size() + 62 + i % 5), i % 2 ? 0xC0 : 0xBF);
    out.push_back(edges);
    return out;
}

// A stream of random codes: bytes below `first_code` alone, the others with a
// value byte, runs of every length (0xC0 + 0 included for PCX).
std::vector<uint8_t> random_stream(size_t codes, uint32_t seed, uint8_t first_code, double run_share)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> below(0, first_code - 1), code(first_code, 255), any(0, 255);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < codes; ++i) {
        if (unit(random) < run_share) {
            out.push_back(static_cast<uint8_t>(code(random)));
            out.push_back(static_cast<uint8_t>(any(random)));
        } else {
            out.push_back(static_cast<uint8_t>(below(random)));
        }
    }
    return out;
}

// ---- Readers over the same bytes ----

// A temporary file holding `bytes`, closed when it goes.
struct stream_file {
    FILE* f = std::tmpfile();
    explicit stream_file(const std::vector<uint8_t>& bytes)
    {
        if (f && !bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        if (f)
            std::rewind(f);
    }
    ~stream_file()
    {
        if (f)
            std::fclose(f);
    }
    stream_file(const stream_file&) = delete;
    stream_file& operator=(const stream_file&) = delete;
};

struct decoded {
    std::vector<uint8_t> pixels;
    size_t consumed;
    bool past_end;
    bool operator==(const decoded&) const = default;
};

std::ostream& operator<<(std::ostream& os, const decoded& d)
{
    return os << "{" << d.pixels.size() << " pixels, consumed " << d.consumed << ", past end " << d.past_end << "}";
}

// Decodes `stream` with `decode(reader, out)` in the ways the readers feed it: from
// memory, from a copy of the first `copied` bytes with the stream behind it, and
// from the stream alone; each must match the reference result.
template <class Decode, class Reference>
void expect_same(const std::vector<uint8_t>& stream, size_t pixels, size_t copied, Decode decode, Reference reference)
{
    auto run = [&](auto&& make_reader, auto&& codec) {
        decoded d{std::vector<uint8_t>(pixels, 0x5A), 0, false};
        byte_reader in = make_reader();
        codec(in, std::span<uint8_t>(d.pixels));
        d.consumed = in.position();
        d.past_end = in.past_end();
        return d;
    };
    const decoded want = run([&] { return byte_reader(stream); }, reference);
    EXPECT_EQ(run([&] { return byte_reader(stream); }, decode), want) << "from memory";

    stream_file behind(stream);
    ASSERT_NE(behind.f, nullptr);
    copied = std::min(copied, stream.size());
    std::fseek(behind.f, static_cast<long>(copied), SEEK_SET);
    const std::span<const uint8_t> copy(stream.data(), copied);
    EXPECT_EQ(run([&] { return byte_reader(copy, behind.f); }, decode), want) << "copy of " << copied << " bytes";

    std::rewind(behind.f);
    EXPECT_EQ(run([&] { return byte_reader(behind.f); }, decode), want) << "from the stream";
}

void expect_same_pcx(const std::vector<uint8_t>& stream, size_t width, size_t height, size_t bytes_per_line,
                     size_t copied)
{
    expect_same(
        stream, width * height, copied,
        [&](byte_reader& in, std::span<uint8_t> out) { pcx_decode(in, out, width, bytes_per_line); },
        [&](byte_reader& in, std::span<uint8_t> out) { pcx_decode_reference(in, out, width, bytes_per_line); });
}

void expect_same_cif(const std::vector<uint8_t>& stream, size_t pixels, size_t copied)
{
    expect_same(
        stream, pixels, copied, [](byte_reader& in, std::span<uint8_t> out) { fen_rle_decode(in, out); },
        [](byte_reader& in, std::span<uint8_t> out) { fen_rle_decode_reference(in, out); });
}

// Rows of `width` pixels with `padding` bytes after each, coded line by line
// with the reference encoder, so padding falls bare and inside runs.
std::vector<uint8_t> padded_stream(const std::vector<uint8_t>& pixels, size_t width, size_t padding, uint32_t seed)
{
    std::vector<uint8_t> lines;
    const std::vector<uint8_t> pad = random_bytes(padding * (pixels.size() / width + 1), seed);
    for (size_t row = 0; row * width < pixels.size(); ++row) {
        lines.insert(lines.end(), pixels.begin() + static_cast<std::ptrdiff_t>(row * width),
                     pixels.begin() + static_cast<std::ptrdiff_t>(std::min(pixels.size(), (row + 1) * width)));
        // Padding of the row's last value, then of random ones: both sides of a run.
        for (size_t k = 0; k < padding; ++k)
            lines.push_back(k < padding / 2 ? lines.back() : pad[row * padding + k]);
    }
    return pcx_encode_reference(lines, width + padding);
}

const size_t widths[] = {1, 2, 3, 15, 16, 17, 31, 62, 63, 64, 65, 66, 127, 128, 129, 320, 339, 340};
// Rows the encoder takes whole and those it takes window by window.
const size_t long_widths[] = {960, 1023, 1024, 1025, 1500};

// ---- Encoder ----

// Each encoder test on the processor's fastest path and on the portable one.
class FastPcxEncoder : public testing::TestWithParam<bool> {
protected:
    static pcx_encoder_path path() { return GetParam() ? pcx_encoder_path::portable : pcx_encoder_path::fastest; }
};

// Smooth shading with a grain, as in photographs and plasma: runs of 1 to a
// few pixels, bare and coded, below and above 0xC0.
std::vector<uint8_t> plasma(size_t width, size_t height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> out(width * height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const double f = 128 + 100 * std::sin(static_cast<double>(x) * 0.013 + static_cast<double>(y) * 0.02 +
                                                   static_cast<double>(seed));
            const int grain = static_cast<int>(random() % 20) == 0 ? 1 : 0;
            out[y * width + x] = static_cast<uint8_t>(std::clamp(static_cast<int>(f) + grain, 0, 255));
        }
    }
    return out;
}

TEST_P(FastPcxEncoder, WritesTheReferenceCodeForPlasmaAndRunsAtTheLimits)
{
    for (const size_t width : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{199}, size_t{320},
                               size_t{339}, size_t{1024}, size_t{1025}}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("plasma, width " + std::to_string(width));
            const std::vector<uint8_t> pixels = plasma(width, 6, seed);
            ASSERT_EQ(pcx_encode(pixels, width, path()), pcx_encode_reference(pixels, width));
        }
    }
    // Runs of 1 to 130 of values below and at or above 0xC0, after every offset
    // into a word, between single pixels that need a code and those that do not.
    std::mt19937 random(9);
    for (const uint8_t value : {uint8_t{0x10}, uint8_t{0xBF}, uint8_t{0xC0}, uint8_t{0xFF}}) {
        for (size_t run = 1; run <= 130; ++run) {
            std::vector<uint8_t> row;
            while (row.size() < 700) {
                for (size_t k = random() % 70; k > 0; --k)
                    row.push_back(static_cast<uint8_t>(random() % 2 ? 0xC0 + random() % 64 : random() % 0xC0));
                row.insert(row.end(), run, value);
            }
            SCOPED_TRACE("runs of " + std::to_string(run) + " of " + std::to_string(value));
            for (const size_t width : {row.size(), size_t{320}, size_t{64}, size_t{65}})
                ASSERT_EQ(pcx_encode(row, width, path()), pcx_encode_reference(row, width));
        }
    }
}

// Every way 8 pixels can fall into runs: each pixel inside a run, a bare pixel
// (a run of one below 0xC0), or the first of a coded run; the group at each of
// the 8 places of a 64-pixel row otherwise of single pixels, so that the row has
// many runs.
TEST_P(FastPcxEncoder, WritesTheReferenceCodeForEveryPatternOfRunsInEightPixels)
{
    std::mt19937 random(31);
    for (unsigned pattern = 0; pattern < 6561; ++pattern) {
        unsigned digit[8];
        for (unsigned k = 0, rest = pattern; k < 8; ++k, rest /= 3)
            digit[k] = rest % 3;  // 0 inside a run, 1 a bare pixel, 2 a coded run's first
        bool possible = digit[0] != 0;
        for (unsigned k = 0; k + 1 < 8 && possible; ++k)
            possible = !(digit[k] == 1 && digit[k + 1] == 0);  // a bare pixel is a run of one
        if (!possible)
            continue;
        for (unsigned at = 0; at < 8; ++at) {
            std::vector<uint8_t> row(64);
            for (size_t i = 0; i < row.size(); ++i) {
                const bool in_group = i >= 8 * at && i < 8 * at + 8;
                const unsigned d = in_group ? digit[i - 8 * at] : 1 + random() % 2;
                if (d == 0) {
                    row[i] = row[i - 1];
                    continue;
                }
                const bool goes_on = in_group && i + 1 < 8 * at + 8 && digit[i + 1 - 8 * at] == 0;
                do {
                    if (d == 1)
                        row[i] = static_cast<uint8_t>(random() % 0xC0);
                    else if (goes_on)
                        row[i] = static_cast<uint8_t>(random() % 256);
                    else
                        row[i] = static_cast<uint8_t>(0xC0 + random() % 64);
                } while (i > 0 && row[i] == row[i - 1]);
            }
            SCOPED_TRACE("pattern " + std::to_string(pattern) + " at " + std::to_string(at));
            for (const size_t width : {size_t{64}, size_t{40}})
                ASSERT_EQ(pcx_encode(row, width, path()), pcx_encode_reference(row, width));
        }
    }
}

TEST_P(FastPcxEncoder, WritesTheReferenceCodeForEveryShape)
{
    uint32_t seed = 1;
    for (const size_t width : widths) {
        for (const size_t height : {1u, 2u, 3u, 7u}) {
            // A short last row as well as whole rows.
            for (const size_t extra : {size_t{0}, width / 2}) {
                const size_t count = width * height + extra;
                for (const auto& pixels : test_pictures(count, seed++)) {
                    SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(count) + " pixels");
                    ASSERT_EQ(pcx_encode(pixels, width, path()), pcx_encode_reference(pixels, width));
                }
            }
        }
    }
}

TEST_P(FastPcxEncoder, WritesTheReferenceCodeForLongRows)
{
    uint32_t seed = 500;
    for (const size_t width : long_widths) {
        for (const size_t count : {width, 3 * width, 3 * width + 100}) {
            for (const auto& pixels : test_pictures(count, seed++)) {
                SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(count) + " pixels");
                ASSERT_EQ(pcx_encode(pixels, width, path()), pcx_encode_reference(pixels, width));
            }
        }
    }
}

TEST_P(FastPcxEncoder, WritesTheReferenceCodeWhateverFollowsThePixels)
{
    // A picture's rows inside a larger block: the encoder may look past the
    // last row it is given, but what lies there must not change its code.
    const size_t width = 320, height = 5;
    for (const uint8_t after : {uint8_t{0x00}, uint8_t{0xC5}}) {
        for (const auto& picture : test_pictures(width * height, 77)) {
            std::vector<uint8_t> block = picture;
            block.resize(block.size() + 200, after);
            // The last pixel of the picture equal to what follows, and not.
            for (const uint8_t last : {after, static_cast<uint8_t>(after + 1)}) {
                block[picture.size() - 1] = last;
                const std::span<const uint8_t> pixels(block.data(), picture.size());
                std::vector<uint8_t> out(pcx_encode_bound(pixels.size()));
                out.resize(pcx_encode_into(pixels, width, out, path()));
                ASSERT_EQ(out, pcx_encode_reference(pixels, width));
            }
        }
    }
}

TEST_P(FastPcxEncoder, WritesNoMoreThanItsBoundAndReadsNoFurtherThanThePixels)
{
    // Exactly sized buffers: the sanitizer build sees any step past either.
    for (const size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{64}, size_t{65}, size_t{79}, size_t{80},
                               size_t{81}, size_t{1000}}) {
        for (const auto& pixels : test_pictures(count, static_cast<uint32_t>(count))) {
            SCOPED_TRACE(count);
            std::vector<uint8_t> out(pcx_encode_bound(count));
            const size_t used = pcx_encode_into(pixels, count % 7 + 1, out, path());
            out.resize(used);
            EXPECT_EQ(out, pcx_encode_reference(pixels, count % 7 + 1));
        }
    }
}

TEST_P(FastPcxEncoder, WritesTheReferenceCodeForARunAnywhereAmongSinglePixels)
{
    // Rows of pixels none equal to the next, low and high mixed, but for one run
    // of 2, 3, 63 or 64 at every place in the first two words: the words beside
    // it are all single pixels, the run's own word is not.
    for (const size_t width : {size_t{64}, size_t{130}, size_t{320}, size_t{340}}) {
        for (const size_t run : {size_t{2}, size_t{3}, size_t{63}, size_t{64}}) {
            for (size_t at = 0; at < 128 && at + run <= width; ++at) {
                for (const uint8_t value : {uint8_t{0x21}, uint8_t{0xC3}}) {
                    std::vector<uint8_t> row(width);
                    for (size_t i = 0; i < width; ++i)
                        row[i] = static_cast<uint8_t>(i * 97 + 5);
                    std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(at), run, value);
                    SCOPED_TRACE("width " + std::to_string(width) + ", a run of " + std::to_string(run) + " at " +
                                 std::to_string(at) + " of " + std::to_string(value));
                    ASSERT_EQ(pcx_encode(row, width, path()), pcx_encode_reference(row, width));
                }
            }
        }
    }
}

TEST_P(FastPcxEncoder, WidthZeroMakesEveryPixelARow)
{
    const std::vector<uint8_t> pixels = {4, 4, 4, 0xC5, 0xC5};
    EXPECT_EQ(pcx_encode(pixels, 0, path()), pcx_encode_reference(pixels, 0));
    EXPECT_EQ(pcx_encode(pixels, 0, path()), (std::vector<uint8_t>{4, 4, 4, 0xC1, 0xC5, 0xC1, 0xC5}));
}

INSTANTIATE_TEST_SUITE_P(Paths, FastPcxEncoder, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& path) { return path.param ? "Portable" : "Fastest"; });

// ---- Decoders ----

TEST(FastPcxDecoder, MatchesTheReferenceOnEncodedPictures)
{
    uint32_t seed = 100;
    for (const size_t width : widths) {
        const size_t height = width < 64 ? 9 : 3;
        for (const auto& pixels : test_pictures(width * height, seed++)) {
            SCOPED_TRACE("width " + std::to_string(width));
            const std::vector<uint8_t> stream = pcx_encode_reference(pixels, width);
            for (const size_t bytes_per_line : {size_t{0}, width / 2, width})
                expect_same_pcx(stream, width, height, bytes_per_line, stream.size() / 3);
            for (const size_t padding : {1u, 2u, 3u, 70u})
                expect_same_pcx(padded_stream(pixels, width, padding, seed), width, height, width + padding,
                                stream.size() / 2);
        }
    }
}

TEST(FastPcxDecoder, MatchesTheReferenceOnRandomStreams)
{
    for (uint32_t seed = 0; seed < 60; ++seed) {
        const double run_share = (seed % 6) / 5.0;
        const std::vector<uint8_t> stream = random_stream(400 + seed * 37, seed, 0xC0, run_share);
        const size_t width = widths[seed % std::size(widths)];
        const size_t height = 1 + (seed * 7) % 40;
        SCOPED_TRACE("seed " + std::to_string(seed));
        for (const size_t bytes_per_line : {size_t{0}, width, width + 1, width + 5, width * 3})
            expect_same_pcx(stream, width, height, bytes_per_line, (seed * 131) % stream.size());
    }
}

TEST(FastPcxDecoder, MatchesTheReferenceOnCutShortStreams)
{
    const size_t width = 65, height = 6;
    const std::vector<uint8_t> pixels = seeded_runs(width * height, 7, 9);
    const std::vector<uint8_t> whole = pcx_encode_reference(pixels, width);
    const std::vector<uint8_t> padded = padded_stream(pixels, width, 3, 7);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<uint8_t> stream(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        expect_same_pcx(stream, width, height, width, cut / 2);
        const std::vector<uint8_t> padded_cut(padded.begin(),
                                              padded.begin() + static_cast<std::ptrdiff_t>(std::min(cut, padded.size())));
        expect_same_pcx(padded_cut, width, height, width + 3, cut / 3);
    }
}

// A stream of short run codes (runs of `shortest` to `longest` pixels) in
// stretches of 1 to 20, between stretches of bare pixels and the odd long run.
std::vector<uint8_t> short_run_stream(size_t codes, uint32_t seed, uint8_t first_code, uint8_t count_base,
                                      size_t longest)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> stretch(1, 20), kind(0, 9), any(0, 255), below(0, first_code - 1);
    std::uniform_int_distribution<size_t> run(seed % 2 ? 1 : 0, seed % 3 ? 8 : 1);
    std::vector<uint8_t> out;
    while (out.size() < 2 * codes) {
        const int k = kind(random), n = stretch(random);
        for (int i = 0; i < n; ++i) {
            if (k < 6) {
                out.push_back(static_cast<uint8_t>(count_base + std::max<size_t>(run(random), first_code - count_base)));
                out.push_back(static_cast<uint8_t>(any(random)));
            } else if (k < 9) {
                out.push_back(static_cast<uint8_t>(below(random)));
            } else {
                out.push_back(static_cast<uint8_t>(count_base + 9 + (static_cast<size_t>(any(random)) % (longest - 8))));
                out.push_back(static_cast<uint8_t>(any(random)));
            }
        }
    }
    return out;
}

TEST(FastDecoders, MatchTheReferenceOnStreamsOfShortRuns)
{
    for (uint32_t seed = 0; seed < 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<uint8_t> pcx = short_run_stream(600 + seed * 13, seed, 0xC0, 0xC0, pcx_max_run);
        const size_t width = widths[seed % std::size(widths)];
        const size_t height = 1 + (seed * 5) % 30;
        for (const size_t bytes_per_line : {width, width + 1, width + 3})
            expect_same_pcx(pcx, width, height, bytes_per_line, (seed * 97) % pcx.size());
        const std::vector<uint8_t> cif = short_run_stream(600 + seed * 13, seed, 0xA2, 0xA1, 94);
        expect_same_cif(cif, 1 + (seed * 331) % 5000, (seed * 97) % cif.size());
    }
    // Cut at every length.
    const std::vector<uint8_t> pcx = short_run_stream(120, 99, 0xC0, 0xC0, pcx_max_run);
    const std::vector<uint8_t> cif = short_run_stream(120, 99, 0xA2, 0xA1, 94);
    for (size_t cut = 0; cut <= std::min(pcx.size(), cif.size()); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        expect_same_pcx(std::vector<uint8_t>(pcx.begin(), pcx.begin() + static_cast<std::ptrdiff_t>(cut)), 63, 5, 63,
                        cut / 2);
        expect_same_pcx(std::vector<uint8_t>(pcx.begin(), pcx.begin() + static_cast<std::ptrdiff_t>(cut)), 63, 5, 64,
                        cut / 3);
        expect_same_cif(std::vector<uint8_t>(cif.begin(), cif.begin() + static_cast<std::ptrdiff_t>(cut)), 300,
                        cut / 2);
    }
}

// Short runs near the picture's end, where the room left is less than a window
// of long runs needs but more than one of short runs does: every end of the
// picture from a few hundred pixels to past that room, in both codes.
TEST(FastDecoders, MatchTheReferenceWhenAPictureOfShortRunsEndsAmongThem)
{
    const size_t width = 64;
    const std::vector<uint8_t> pixels = plasma(width, 64, 5);
    // The most pixels a window of short codes gives: seven runs of 8, then a bare pixel.
    std::vector<uint8_t> widest_pcx, widest_cif;
    for (unsigned k = 0; widest_pcx.size() < 4000; ++k) {
        for (unsigned i = 0; i < 7; ++i) {
            widest_pcx.insert(widest_pcx.end(), {0xC8, static_cast<uint8_t>(k + i)});
            widest_cif.insert(widest_cif.end(), {0xA9, static_cast<uint8_t>(k + i)});
        }
        widest_pcx.push_back(static_cast<uint8_t>(k % 0xA0));
        widest_cif.push_back(static_cast<uint8_t>(k % 0xA0));
    }
    const struct {
        const char* what;
        std::vector<uint8_t> pcx, cif;
    } streams[] = {{"plasma", pcx_encode_reference(pixels, width), cif_encode(pixels)},
                   {"runs of 8", widest_pcx, widest_cif}};
    for (const auto& stream : streams) {
        for (size_t count = 256; count <= 2560; count += 13) {
            SCOPED_TRACE(std::string(stream.what) + ", " + std::to_string(count) + " pixels");
            expect_same_pcx(stream.pcx, count, 1, count, stream.pcx.size());
            expect_same_cif(stream.cif, count, stream.cif.size());
        }
    }
    const std::vector<uint8_t> pcx = streams[0].pcx;
    for (const size_t height : {size_t{5}, size_t{6}, size_t{33}, size_t{34}, size_t{64}}) {
        SCOPED_TRACE("height " + std::to_string(height));
        expect_same_pcx(pcx, width, height, width, pcx.size() / 2);
    }
}

TEST(FastCifDecoder, MatchesTheReferenceOnRandomAndCutShortStreams)
{
    for (uint32_t seed = 0; seed < 60; ++seed) {
        const double run_share = (seed % 6) / 5.0;
        const std::vector<uint8_t> stream = random_stream(300 + seed * 41, seed, 0xA2, run_share);
        const size_t pixels = 1 + (seed * 977) % 9000;
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_same_cif(stream, pixels, (seed * 131) % stream.size());
        for (const size_t cut : {size_t{0}, size_t{1}, stream.size() / 3, stream.size() - 1})
            expect_same_cif(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)),
                            pixels, cut / 2);
    }
}

TEST(FastCifDecoder, MatchesTheReferenceOnPicturesOfEveryKind)
{
    for (const size_t count : {1u, 63u, 64u, 65u, 200u, 4096u, 64000u}) {
        for (const auto& pixels : test_pictures(count, static_cast<uint32_t>(count))) {
            SCOPED_TRACE(count);
            const std::vector<uint8_t> stream = cif_encode(pixels);
            expect_same_cif(stream, count, stream.size() / 2);
            // More pixels than the stream holds: the rest comes out as 255.
            expect_same_cif(stream, count + 100, stream.size());
        }
    }
}

// ---- The byte reader's copy and the file copy ----

TEST(ByteReaderCopy, GoesOnFromTheStreamWhereverTheCopyIsLeft)
{
    const std::vector<uint8_t> bytes = random_bytes(300, 5);
    for (const size_t copied : {0u, 1u, 100u, 300u}) {
        for (const size_t leave_at : {0u, 50u, 100u, 150u, 300u}) {
            SCOPED_TRACE("copy " + std::to_string(copied) + ", left at " + std::to_string(leave_at));
            stream_file behind(bytes);
            std::fseek(behind.f, static_cast<long>(copied), SEEK_SET);
            byte_reader in(std::span<const uint8_t>(bytes.data(), copied), behind.f);
            std::vector<uint8_t> got(leave_at);
            in.read(got);
            EXPECT_TRUE(in.leave_copy());
            EXPECT_EQ(in.position(), leave_at);
            std::vector<uint8_t> rest(320);
            in.read(rest);
            got.insert(got.end(), rest.begin(), rest.end());
            std::vector<uint8_t> want = bytes;
            want.resize(leave_at + 320, 255);
            EXPECT_EQ(got, want);
            EXPECT_EQ(in.position(), bytes.size());
            EXPECT_TRUE(in.past_end());
        }
    }
}

TEST(FileCopy, HoldsTheRestOfTheFileUpToItsLimitAndLeavesTheStreamAfterIt)
{
    const std::vector<uint8_t> bytes = random_bytes(1000, 6);
    stream_file f(bytes);
    std::fseek(f.f, 10, SEEK_SET);
    {
        file_copy copy(f.f, 100);
        EXPECT_EQ(std::vector<uint8_t>(copy.bytes().begin(), copy.bytes().end()),
                  std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 110));
        EXPECT_EQ(std::ftell(f.f), 110);
    }
    {
        file_copy copy(f.f, 1u << 20);
        EXPECT_EQ(copy.bytes().size(), 890u);  // no more than the file holds
    }
    file_copy at_end(f.f, 100);
    EXPECT_TRUE(at_end.bytes().empty());
}

TEST(FileCopy, IsEmptyWhenTheHeapHasNoRoomAndTheStreamStaysPut)
{
    const std::vector<uint8_t> bytes = random_bytes(1000, 7);
    stream_file f(bytes);
    heap_set_limit(500);
    file_copy copy(f.f, 1000);
    heap_set_limit(-1);
    EXPECT_TRUE(copy.bytes().empty());
    EXPECT_EQ(std::ftell(f.f), 0);
}

// ---- The readers' copies ----

// A CIF record of 100 x 100 pixels in a few runs: a small file, a large picture.
std::vector<uint8_t> small_file_large_picture()
{
    std::vector<uint8_t> codes;
    for (int i = 0; i < 107; ++i)
        codes.insert(codes.end(), {0xFF, static_cast<uint8_t>(i)});
    return img_record(0, 0, 100, 100, 1, concat(filled(64, 0xEE), codes));
}

TEST(ReadersFromMemory, GiveTheCopyUpWhenAPictureNeedsItsRoom)
{
    run_settings flags;
    flags.is_cif = TRUE;
    flags.convert_pcx = TRUE;  // a buffer not had is then FALSE, not the end of the run
    temp_dir dir;
    const std::vector<uint8_t> file = small_file_large_picture();
    dir.write("A.CIF", file);
    // Room for the picture's buffer, but not for it and the file's copy together.
    picture_array pics;
    uint8_t pal[pal_buffer_bytes] = {};
    heap_set_limit(10001 + static_cast<long>(file.size()) / 2);
    const boolean result = load_fenpic(flags, dir.path("A.CIF").c_str(), pics.pic, &pics.count, pal);
    heap_set_limit(-1);
    EXPECT_EQ(result, TRUE);
    ASSERT_EQ(pics.count, 1);
    std::vector<uint8_t> want;
    for (int i = 0; want.size() < 10000; ++i)
        want.resize(std::min<size_t>(10000, want.size() + 94), static_cast<uint8_t>(i));
    EXPECT_EQ(pics.pixels(0), want);
}

TEST(ReadersFromMemory, TheTextureReaderGivesItsCopyUpToo)
{
    work_folder work;
    const std::vector<uint8_t> file = texture_single_picture().bytes();
    work.dir().write("TEXTURE.210", file);
    auto pixels_of = [](const TEXTURE_TYPE& t) {
        const TEXTURE_PIC* p = t.pics[0];
        return p && p->buffer ? std::vector<uint8_t>(p->buffer, p->buffer + p->image_size) : std::vector<uint8_t>{};
    };
    TEXTURE_TYPE t;
    t.init();
    int16_t n = 0;
    ASSERT_EQ(load_texture("TEXTURE.210", &t, &n), TRUE);
    const std::vector<uint8_t> want = pixels_of(t);
    t.destroy();
    ASSERT_EQ(want.size(), 4096u);

    // The records and the 4,097-byte buffer fit, the file's copy beside them not;
    // running out of memory would end the run through bug, so in a child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            n = 0;
            heap_set_limit(4097 + 1000);
            const boolean result = load_texture("TEXTURE.210", &t, &n);
            std::_Exit(result == TRUE && n == 1 && pixels_of(t) == want ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(ReadersFromMemory, FreeTheirCopiesBeforeTheyReturn)
{
    run_settings flags;
    temp_dir dir;
    flags.is_cif = TRUE;
    dir.write("A.CIF", small_file_large_picture());
    std::vector<uint8_t> header = filled(128, 0);  // a window of 1 x 1 at (0, 0)
    header[0] = 10;
    header[3] = 8;
    header[65] = 1;
    dir.write("B.PCX", concat(header, filled(10, 0xC5)));
    heap_set_limit(1L << 30);  // a fixed limit, so free memory is a count of what is held
    const long free_before = farcoreleft();
    {
        picture_array pics;
        uint8_t pal[pal_buffer_bytes] = {};
        EXPECT_EQ(load_fenpic(flags, dir.path("A.CIF").c_str(), pics.pic, &pics.count, pal), TRUE);
    }
    {
        pcx_holder pcx;
        EXPECT_EQ(load_pcx(dir.path("B.PCX").c_str(), &pcx.pcx), TRUE);
    }
    {
        work_folder work;
        work.dir().write("TEXTURE.210", texture_single_picture().bytes());
        TEXTURE_TYPE t;
        t.init();
        int16_t n = 0;
        EXPECT_EQ(load_texture("TEXTURE.210", &t, &n), TRUE);
        t.destroy();
    }
    EXPECT_EQ(farcoreleft(), free_before);
    heap_set_limit(-1);
}

}  // namespace
