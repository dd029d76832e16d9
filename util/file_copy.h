#pragma once
// The rest of an open file read with one read into a heap block, so that a
// reader can decode from memory (pictures/byte_reader.h). The copy never holds more
// than fstat says the file has left, nor more than `limit` bytes, and only what
// the read really returned: a file that shrank gives a shorter copy. Freed by the
// destructor or by release(), so the closing report sees the heap as before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include "platform/files/files.h"
#include "platform/process/heap.h"

class file_copy {
public:
    // Copies up to `limit` bytes from the stream's position, which moves past
    // them. When the heap has no room, the copy is empty and the stream stays.
    file_copy(FILE* f, size_t limit);

    std::span<const uint8_t> bytes() const { return {block_.data(), length_}; }
    void release()
    {
        block_ = heap_block();
        length_ = 0;
    }

private:
    heap_block block_;
    size_t length_ = 0;
};
