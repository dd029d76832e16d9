#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>
#include "platform/process/heap.h"
#include "platform/process/heap_testing.h"

namespace {

// Puts the limit back however a test ends.
struct limit_guard {
    explicit limit_guard(long bytes) { heap_set_limit(bytes); }
    ~limit_guard() { heap_set_limit(-1); }
};

TEST(Heap, ZeroedBlocksComeZeroedAndAreCounted)
{
    limit_guard limit(1 << 20);
    const long before = farcoreleft();
    auto* p = static_cast<unsigned char*>(heap_alloc_zeroed(800));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 800; ++i)
        ASSERT_EQ(p[i], 0);
    EXPECT_EQ(farcoreleft(), before - 800);
    EXPECT_EQ(farheapcheck(), 2);
    heap_free(p);
    EXPECT_EQ(farcoreleft(), before);
    heap_free(nullptr);  // harmless
}

// Unfilled blocks carry the scribble byte when the heap has one; every way of
// asking for zeros gives zeros all the same.
TEST(Heap, ScribbleFillsUnfilledBlocksOnly)
{
    heap h(1 << 20);
    h.set_scribble(heap::scribble_byte);
    struct way {
        const char* what;
        bool zeroed;
        std::function<heap_block()> make;
    };
    const way ways[] = {
        {"alloc", false, [&] { heap_block b; b = heap_block(h, 300); return b; }},
        {"heap_block::zeroed", true, [&] { return heap_block::zeroed(h, 300); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        const heap_block b = w.make();
        ASSERT_TRUE(b);
        const std::vector<unsigned char> bytes(b.data(), b.data() + b.size());
        EXPECT_EQ(bytes, std::vector<unsigned char>(300, w.zeroed ? 0 : heap::scribble_byte));
    }
    auto* raw = static_cast<unsigned char*>(h.alloc_zeroed(40));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(raw, raw + 40), std::vector<unsigned char>(40, 0));
    heap_free(raw);
    EXPECT_EQ(h.check(), 2);
}

TEST(Heap, TheLimitMakesAllocationsFail)
{
    limit_guard limit(1000);
    void* a = heap_alloc(600);
    ASSERT_NE(a, nullptr);
    // 600 + 401 is one byte over the limit of 1000. The refused request must not be counted, since
    // 400 still has to fit and leave exactly 0.
    EXPECT_EQ(heap_alloc(401), nullptr);
    void* b = heap_alloc(400);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(farcoreleft(), 0);
    EXPECT_EQ(heap_alloc(1), nullptr);
    heap_free(a);
    heap_free(b);
    // Adding room for guard bytes to this size would wrap round to a small number, so it has to be
    // refused before that sum is used.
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

// A heap is an object: two heaps count, limit and check apart, a block is freed
// into the heap it came from whichever thread frees it, and a block outliving
// its heap can still be freed.
TEST(Heap, HeapsAreApartAndBlocksKnowTheirHeap)
{
    heap first(1000);
    heap second(heap::measured);
    EXPECT_EQ(first.check(), 1);
    void* a = first.alloc(600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first.alloc(600), nullptr) << "the first heap's limit holds for it alone";
    void* b = second.alloc(600);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(first.core_left(), 400);

    static_cast<unsigned char*>(a)[600] = 0;  // past the block: only the first heap is damaged
    EXPECT_EQ(first.check(), -1);
    EXPECT_EQ(second.check(), 2);
    static_cast<unsigned char*>(a)[600] = 0xA5;

    std::thread([a, b] {
        heap_free(a);
        heap_free(b);
    }).join();
    EXPECT_EQ(first.core_left(), 1000);

    void* outliving = nullptr;
    {
        heap gone(100);
        outliving = gone.alloc(10);
        ASSERT_NE(outliving, nullptr);
    }
    heap_free(outliving);
}

TEST(Heap, ManyThreadsShareOneHeap)
{
    heap shared(heap::measured);
    const long before = shared.core_left();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 2000; ++i) {
                heap_block block(shared, static_cast<size_t>(i % 97) + 1);
                ASSERT_TRUE(block);
                block.data()[0] = 1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared.core_left(), before);
    EXPECT_EQ(shared.check(), 2);
}

}  // namespace
