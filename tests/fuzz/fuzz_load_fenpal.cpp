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

    const palette_file_result read =
        decode_fenpal(std::span<const uint8_t>(data, size), std::span<uint8_t, pal_bytes>(pal.data(), pal_bytes));
    const size_t filled = read.filled;
    const size_t skip = size == 776 ? 8 : 0;
    FUZZ_CHECK(filled == std::min(size - skip, pal_bytes));
    FUZZ_CHECK(read.header_skipped == (skip != 0));
    FUZZ_CHECK((read.fault == palette_file_fault::short_file) == (filled < pal_bytes));
    for (size_t i = 0; i < pal_buffer_bytes; ++i)
        FUZZ_CHECK(pal.data()[i] == (i < filled ? data[skip + i] : 0xA7));
    return 0;
}
