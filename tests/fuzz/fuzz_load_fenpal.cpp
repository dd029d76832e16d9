// Palette files: the reader fills what the file holds and leaves the rest of the
// buffer alone; a 776-byte file skips its 8-byte header. Checked byte for byte.
#include <algorithm>
#include "fuzz_input.h"
#include "pictures/palette.h"
#include "util/flags.h"
#include "util/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::heap_scope heap;
    fuzz::write_file("MAP.PAL", data, size);
    heap_block pal(pal_buffer_bytes);
    FUZZ_CHECK(pal);
    std::fill_n(pal.data(), pal_buffer_bytes, uint8_t{0xA7});

    pal_loaded = FALSE;
    load_fenpal("MAP.PAL", pal.data());
    FUZZ_CHECK(pal_loaded == TRUE);

    const size_t skip = size == 776 ? 8 : 0;
    const size_t filled = std::min(size - skip, pal_bytes);
    for (size_t i = 0; i < pal_buffer_bytes; ++i)
        FUZZ_CHECK(pal.data()[i] == (i < filled ? data[skip + i] : 0xA7));

    // Once a palette is in, the file is not read again, not even looked for.
    fuzz::remove_file("MAP.PAL");
    load_fenpal("MAP.PAL", pal.data());
    pal_loaded = FALSE;
    return 0;
}
