// Blocks come from a heap unfilled; the readers that hand out bytes they never
// wrote (a spare last byte, the pixels a short body leaves, what a short read
// leaves) ask for zeros. Each case reads from a heap that scribbles over every
// new block, so a reader that took zeros for granted shows the scribble.
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>
#include "pictures/img_cif.h"
#include "pictures/pcx.h"
#include "platform/process/heap.h"
#include "support/texture_builder.h"
#include "textures/texture.h"
#include "pictures_test_util.h"

namespace {

using namespace pictures_test;

// A texture file whose bytes run out before its measured length: the file lost
// its end after it was opened.
class shrunk_source final : public texture_source {
public:
    shrunk_source(std::vector<uint8_t> bytes, uint64_t measured) : bytes_(std::move(bytes)), measured_(measured) {}
    uint64_t size() const override { return measured_; }
    size_t read_at(uint64_t offset, uint8_t* to, size_t count) override
    {
        memory_source in(bytes_);
        return in.read_at(offset, to, count);
    }

private:
    std::vector<uint8_t> bytes_;
    uint64_t measured_;
};

struct zeros_case {
    const char* what;
    // Reads from `from` and returns the bytes that must be zero.
    std::function<std::vector<uint8_t>(heap& from)> unwritten;
};

TEST(HeapZeros, WhatAReaderLeavesUnwrittenIsZero)
{
    const zeros_case cases[] = {
        {"the spare byte after a PCX picture",
         [](heap& from) {
             const std::vector<uint8_t> pixels = filled(12, 7);
             const std::vector<uint8_t> file = pcx_file_bytes(4, 3, pixels, filled(768, 1));
             PCX_PICTURE image;
             EXPECT_EQ(decode_pcx(file, from, &image).error, pcx_error::none);
             std::vector<uint8_t> spare{image.buffer ? image.buffer[12] : uint8_t{1}};
             heap_free(image.buffer);
             return spare;
         }},
        {"the pixels past a record's short body, and its spare byte",
         [](heap& from) {
             // 4 x 4 drawn, 10 bytes stored.
             const std::vector<uint8_t> file = img_record(0, 0, 4, 4, 10, filled(10, 9));
             FEN_PICTURE pic;
             uint8_t pal[768] = {};
             EXPECT_EQ(message(decode_fenpic(file, {false, img_form::records}, from, &pic, pal)), "");
             std::vector<uint8_t> rest;
             if (pic.buffer)
                 rest.assign(pic.buffer + 10, pic.buffer + 17);
             else
                 rest.push_back(1);
             pic.destroy();
             return rest;
         }},
        {"the spare byte after a texture's pixel block, and a trailing block cut short",
         [](heap& from) {
             texture_builder t = texture_single_picture();
             t.append(filled(40, 0x77));
             std::vector<uint8_t> bytes = t.bytes();
             const uint64_t measured = bytes.size();
             bytes.resize(bytes.size() - 30);  // 10 of the trailing 40 bytes are left
             shrunk_source source(bytes, measured);
             TEXTURE_TYPE texture;
             texture.init();
             int16_t num_pic = 0;
             (void)decode_texture(source, from, &texture, &num_pic);
             std::vector<uint8_t> unwritten;
             if (texture.pics[0] && texture.pics[0]->buffer && texture.extra_file &&
                 texture.extra_file_length == 40) {
                 unwritten.assign(texture.extra_file + 10, texture.extra_file + 40);
                 unwritten.push_back(texture.pics[0]->buffer[texture.pics[0]->image_size]);
             } else {
                 ADD_FAILURE() << "the texture did not load as it should";
             }
             texture.destroy();
             return unwritten;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heap scribbling(1 << 24);
        scribbling.set_scribble(heap::scribble_byte);
        const std::vector<uint8_t> unwritten = c.unwritten(scribbling);
        ASSERT_FALSE(unwritten.empty());
        EXPECT_EQ(unwritten, std::vector<uint8_t>(unwritten.size(), 0));
    }
}

}  // namespace
