#include <gtest/gtest.h>
#include <cstring>
#include "platform/process/heap.h"
#include "platform/process/heap_testing.h"

namespace {

// Puts the limit back however a test ends.
struct limit_guard {
    explicit limit_guard(long bytes) { heap_set_limit(bytes); }
    ~limit_guard() { heap_set_limit(-1); }
};

TEST(Heap, BlocksComeZeroedAndAreCounted)
{
    limit_guard limit(1 << 20);
    const long before = farcoreleft();
    auto* p = static_cast<unsigned char*>(heap_alloc(800));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_EQ(farcoreleft(), before - 800);
    EXPECT_EQ(farheapcheck(), 2);
    heap_free(p);
    EXPECT_EQ(farcoreleft(), before);
    heap_free(nullptr);  // harmless
}

TEST(Heap, TheLimitMakesAllocationsFail)
{
    limit_guard limit(1000);
    void* a = heap_alloc(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap_alloc(401), nullptr);
    void* b = heap_alloc(400);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(farcoreleft(), 0);
    EXPECT_EQ(heap_alloc(1), nullptr);
    heap_free(a);
    heap_free(b);
    EXPECT_EQ(heap_alloc(SIZE_MAX), nullptr);
}

TEST(Heap, ADamagedGuardIsReported)
{
    auto* p = static_cast<unsigned char*>(heap_alloc(10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(farheapcheck(), 2);
    const unsigned char saved = p[10];
    p[10] = 0;  // one byte past the block, into its back guard
    EXPECT_EQ(farheapcheck(), -1);
    p[10] = saved;
    EXPECT_EQ(farheapcheck(), 2);
    const unsigned char saved_front = p[-1];
    p[-1] = 0;
    EXPECT_EQ(farheapcheck(), -1);
    p[-1] = saved_front;
    heap_free(p);
}

TEST(Heap, OwnersFreeWhatTheyHold)
{
    limit_guard limit(1 << 20);
    const long before = farcoreleft();
    {
        heap_block block(100);
        ASSERT_TRUE(block);
        EXPECT_EQ(block.size(), 100u);
        heap_block moved(std::move(block));
        EXPECT_FALSE(block);  // NOLINT(bugprone-use-after-move): what a move leaves is the point
        EXPECT_EQ(farcoreleft(), before - 100);
    }
    EXPECT_EQ(farcoreleft(), before);

    heap_block kept(50);
    unsigned char* raw = kept.release();
    EXPECT_EQ(farcoreleft(), before - 50);
    heap_free(raw);

    struct record { int value = 7; };
    record* r = heap_new<record>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value, 7);
    heap_delete(r);
    EXPECT_EQ(farcoreleft(), before);
}

}  // namespace
