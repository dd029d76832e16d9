// Palette files: the reader's core fills what the file holds and leaves the rest
// of the buffer alone; a 776-byte file skips its 8-byte header. Checked byte for byte.
#include <algorithm>
#include "fuzz_input.h"
#include "pictures/palette.h"
#include "pictures/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::heap_scope heap;
    heap_block pal(pal_buffer_bytes);
    FUZZ_CHECK(pal);
    std::fill_n(pal.data(), pal_buffer_bytes, uint8_t{0xA7});

    const size_t filled = decode_fenpal(std::span<const uint8_t>(data, size), pal.data());
    const size_t skip = size == 776 ? 8 : 0;
    FUZZ_CHECK(filled == std::min(size - skip, pal_bytes));
    for (size_t i = 0; i < pal_buffer_bytes; ++i)
        FUZZ_CHECK(pal.data()[i] == (i < filled ? data[skip + i] : 0xA7));
    return 0;
}
