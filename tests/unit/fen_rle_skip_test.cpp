// Passing over compressed pictures: the same bytes taken as the decoder takes.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "pictures/fen_rle_testing.h"
#include "pictures/fen_rle_skip.h"

namespace {

// Codes of every kind: single pixels, short and longest runs, runs of values
// that look like codes, in stretches long enough for the windows.
std::vector<uint8_t> mixed_codes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> codes;
    while (codes.size() < n) {
        const unsigned kind = random() % 4;
        if (kind == 0) {
            codes.push_back(static_cast<uint8_t>(random() % 0xA2));
        } else if (kind == 1) {
            codes.push_back(0xA2);
            codes.push_back(static_cast<uint8_t>(0xA2 + random() % 0x5E));
        } else {
            codes.push_back(static_cast<uint8_t>(0xA2 + random() % 0x5E));
            codes.push_back(static_cast<uint8_t>(random()));
        }
    }
    return codes;
}

}  // namespace

TEST(FenRleSkip, TakesTheBytesTheDecoderTakes)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::vector<uint8_t> codes = mixed_codes(4000, seed);
        for (size_t pixels : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{777}, size_t{5000}, size_t{65000},
                              size_t{200000}}) {
            for (size_t length : {codes.size(), size_t{100}, size_t{1}}) {
                const std::span<const uint8_t> stream(codes.data(), length);
                byte_reader decoded(stream), skipped(stream);
                std::vector<uint8_t> out(pixels);
                fen_rle_decode_reference(decoded, out);
                fen_rle_skip(skipped, pixels);
                EXPECT_EQ(skipped.position(), decoded.position()) << seed << " " << pixels << " " << length;
                EXPECT_EQ(skipped.past_end(), decoded.past_end()) << seed << " " << pixels << " " << length;
            }
        }
    }
}
