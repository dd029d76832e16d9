// The old header names kept for tools outside the build still give what such
// tools use: the heap and its blocks, the byte reader and fenview's PCX loader.
#include <gtest/gtest.h>
#include <cstdint>
#include <span>
#include "platform/heap.h"
#include "util/byte_reader.h"

TEST(OldHeaderNames, StillDeclareTheHeapTheByteReaderAndThePcxLoader)
{
    heap_block block(16);
    ASSERT_TRUE(block);
    void* raw = heap_alloc(4);
    EXPECT_NE(raw, nullptr);
    heap_free(raw);
    const uint8_t bytes[] = {7};
    byte_reader in{std::span<const uint8_t>(bytes)};
    EXPECT_EQ(in.get(), 7);
    EXPECT_EQ(in.get(), 255);  // past the end
    boolean (*loader)(const char*, PCX_PICTURE*) = load_pcx;
    EXPECT_NE(loader, nullptr);
}
