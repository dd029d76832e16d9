/*
 * Checks which type values istexture accepts and that TEXTURE_TYPE::destroy gives back whatever a
 * record holds. The destroy tests note the free heap after init and expect the same figure after
 * destroy. Slots are filled by hand, without loading a file, so that layouts left by a failed load
 * can be set up directly.
 */
#include <gtest/gtest.h>
#include "platform/process/heap.h"
#include "textures/texture.h"

namespace {

bool empty(const TEXTURE_TYPE& t)
{
    // Every slot is scanned, since a partly filled record can hold a pointer anywhere, for example
    // in slot 42 alone.
    for (int i = 0; i < max_texture_entries; ++i)
        if (t.header[i] || t.pics[i])
            return false;
    return !t.extra_file && t.extra_file_length == 0 && t.table_cut == FALSE;
}

TEST(TextureRecord, IsTextureRefusesOnly0x0080)
{
    EXPECT_EQ(istexture(0x0080), FALSE);
    for (unsigned i : {0x0000u, 0x0081u, 0x007Fu, 0x8000u, 0xFFFFu}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(istexture(i), TRUE);
    }
}

TEST(TextureRecord, DestroyOnAnEmptyRecordDoesNothingAndCanRepeat)
{
    TEXTURE_TYPE t;
    t.init();
    const long before = farcoreleft();
    t.destroy();
    t.destroy();
    EXPECT_TRUE(empty(t));
    EXPECT_EQ(farcoreleft(), before);
}

TEST(TextureRecord, DestroyReleasesEverySlotWhateverTheCount)
{
    TEXTURE_TYPE t;
    t.init();
    const long before = farcoreleft();
    // Slots a failed load may leave: scattered, some pictures without pixels.
    for (int i : {0, 1, 57, 99}) {
        t.header[i] = heap_new<TEXTURE_HEADER>();
        t.pics[i] = heap_new<TEXTURE_PIC>();
        // A failed allocation ends the test here, before buffers are assigned through t.pics
        // below.
        ASSERT_NE(t.header[i], nullptr);
        ASSERT_NE(t.pics[i], nullptr);
    }
    t.pics[1]->buffer = static_cast<uint8_t*>(heap_alloc(65));
    t.pics[99]->buffer = static_cast<uint8_t*>(heap_alloc(4097));
    t.header[42] = heap_new<TEXTURE_HEADER>();  // an entry cut short has a header and no picture
    t.extra_file = static_cast<uint8_t*>(heap_alloc(3));
    t.extra_file_length = 3;
    t.table_cut = TRUE;
    EXPECT_LT(farcoreleft(), before);

    t.destroy();
    EXPECT_TRUE(empty(t));
    EXPECT_EQ(farcoreleft(), before);
    EXPECT_EQ(farheapcheck(), 2);
}

}  // namespace
