#pragma once
// The program's heap. Every buffer the program owns comes from here, so free
// memory can be reported and allocation failures can be forced in tests.
//
// Free memory is a limit minus the bytes held: the limit is FENVIEW_HEAP_LIMIT
// (bytes) when set, else the physical memory available, measured once at the
// first query or allocation. Every block carries guard bytes on both sides.
#include <cstddef>
#include <new>
#include <utility>

// A zero-filled block of `bytes` bytes, or nullptr when it would pass the limit
// or the system has no memory for it. Zero bytes gives a valid unique block.
void* heap_alloc(size_t bytes);
// Frees a block from heap_alloc; nullptr does nothing.
void heap_free(void* block);

// Bytes still free for allocation.
long farcoreleft();
// 2 when every guard is intact, -1 when one is damaged, 1 when nothing was ever allocated.
int farheapcheck();

// Owns one heap block until it is released into a record.
class heap_block {
public:
    heap_block() = default;
    explicit heap_block(size_t bytes) : data_(static_cast<unsigned char*>(heap_alloc(bytes))), size_(data_ ? bytes : 0) {}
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

// A record of type T built in a heap block, or nullptr when memory runs out.
template <class T>
T* heap_new()
{
    void* block = heap_alloc(sizeof(T));
    return block ? new (block) T() : nullptr;
}

template <class T>
void heap_delete(T* record)
{
    if (!record)
        return;
    record->~T();
    heap_free(record);
}
