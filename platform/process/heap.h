#pragma once
// Heaps of guarded blocks. Every buffer a reader or writer owns comes from a heap
// it is handed, so a front end can report what is free (fenview's memory report),
// bound what a load may take, and force allocation failures in tests.
//
// A heap's free memory is its limit minus the bytes it holds: the limit given, or
// (heap::measured) the physical memory available, measured at the first query or
// allocation. Every block carries guard bytes on both sides and knows its heap,
// so heap_free needs no heap. A heap may be used from several threads at once.
//
// A block comes unfilled: most are written over whole before they are read (a
// writer's output, a copy's piece, a decoded picture), and clearing 32 KiB is a
// good share of encoding a small picture. A caller that reads bytes it never
// wrote (a spare last byte, what a short read left) asks for zeros with
// alloc_zeroed or heap_block::zeroed. A heap may instead fill new blocks with a
// byte of its own (scribble): the Debug builds do, and tests, so that a reader
// that takes zeros for granted shows it.
#include <cstddef>
#include <mutex>
#include <new>
#include <utility>

class heap {
public:
    // The limit measured as the physical memory available, at first use.
    static constexpr long measured = -1;

    explicit heap(long limit_bytes = measured);
    ~heap();
    heap(const heap&) = delete;
    heap& operator=(const heap&) = delete;

    // A block of `bytes` bytes, unfilled (or scribbled over), or nullptr when it
    // would pass the limit or the system has no memory for it. Zero bytes gives a
    // valid unique block.
    void* alloc(size_t bytes);
    // The same, zero-filled.
    void* alloc_zeroed(size_t bytes);

    // Fills every new unfilled block with `value` from now on; no_scribble stops
    // it. The default: scribble_byte in Debug builds, none in release builds.
    static constexpr int no_scribble = -1;
    static constexpr int scribble_byte = 0xBE;
    void set_scribble(int value);

    // Bytes still free for allocation.
    long core_left();
    // 2 when every guard is intact, -1 when one is damaged, 1 when nothing was ever allocated.
    int check();

    // Replaces the limit (bytes); heap::measured measures it again at the next use.
    void set_limit(long bytes);
    // The most bytes held at once since the last reset_peak(), so a caller can
    // bound what a load or a write takes on its way.
    size_t peak_bytes();
    void reset_peak();

    // The header in front of every block (heap.cpp).
    struct block_header;

private:
    friend void heap_free(void* block);
    long limit_locked();
    void* alloc_filled(size_t bytes, bool zeroed);
    void release(block_header* h);

    std::mutex lock_;
    block_header* live_ = nullptr;
    size_t held_bytes_ = 0;
    size_t peak_bytes_ = 0;
    bool ever_allocated_ = false;
    bool limit_known_ = false;
    long limit_bytes_ = 0;
    int scribble_;  // set by the constructor (heap.cpp): the build decides
};

// Frees a block from any heap's alloc; nullptr does nothing.
void heap_free(void* block);

// The heap of fenview's run: its limit is FENVIEW_HEAP_LIMIT (bytes) when set, else
// the physical memory available. The driver hands it to the readers and writers.
heap& program_heap();

// fenview's driver names for its run's heap (the memory report, the fatal report).
// heap_alloc's block is unfilled, heap_alloc_zeroed's zero-filled (see heap).
inline void* heap_alloc(size_t bytes) { return program_heap().alloc(bytes); }
inline void* heap_alloc_zeroed(size_t bytes) { return program_heap().alloc_zeroed(bytes); }
inline long farcoreleft() { return program_heap().core_left(); }
inline int farheapcheck() { return program_heap().check(); }

// Owns one heap block until it is released into a record. Unfilled, as
// heap::alloc gives it, unless made by zeroed.
class heap_block {
public:
    heap_block() = default;
    heap_block(heap& from, size_t bytes)
        : data_(static_cast<unsigned char*>(from.alloc(bytes))), size_(data_ ? bytes : 0) {}
    // From the run's heap.
    explicit heap_block(size_t bytes) : heap_block(program_heap(), bytes) {}
    // A zero-filled block, for a reader that may leave bytes of it unwritten.
    static heap_block zeroed(heap& from, size_t bytes)
    {
        heap_block block;
        block.data_ = static_cast<unsigned char*>(from.alloc_zeroed(bytes));
        block.size_ = block.data_ ? bytes : 0;
        return block;
    }
    heap_block(const heap_block&) = delete;
    heap_block& operator=(const heap_block&) = delete;
    heap_block(heap_block&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    heap_block& operator=(heap_block&& other) noexcept
    {
        if (this != &other) {
            heap_free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~heap_block() { heap_free(data_); }

    explicit operator bool() const { return data_ != nullptr; }
    unsigned char* data() const { return data_; }
    size_t size() const { return size_; }
    // Gives the block up; the caller frees it with heap_free.
    unsigned char* release() { size_ = 0; return std::exchange(data_, nullptr); }

private:
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

// A record of type T built in a block of `from`, or nullptr when memory runs out.
template <class T>
T* heap_new(heap& from)
{
    void* block = from.alloc(sizeof(T));  // value-initialised below: no zeros needed
    return block ? new (block) T() : nullptr;
}
template <class T>
T* heap_new()
{
    return heap_new<T>(program_heap());
}

template <class T>
void heap_delete(T* record)
{
    if (!record)
        return;
    record->~T();
    heap_free(record);
}
