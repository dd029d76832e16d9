// A palette file is 256 entries of red, green and blue, one byte each (0 to 63
// as the colour registers take them, though any value is stored as read):
//
//   offset  size  field
//        0     8  header, only in a file of exactly 776 bytes: skipped
//    0 (8)   768  the palette, from 8 in a 776-byte file; anything after it is ignored
//
// A shorter file fills what it holds and leaves the rest of the buffer alone,
// with a warning on standard error: its colours past the end are not the game's.
#include "pictures/palette.h"
#include <cstdio>
#include "platform/files.h"
#include "util/fileutil.h"
#include "util/flags.h"
#include "util/genutil.h"
#include "util/limits.h"

namespace {
constexpr long pal_file_with_header_bytes = 776;
constexpr long pal_header_bytes = 8;
}  // namespace

void load_fenpal(const char* filename, uint8_t* pal)
{
    // A palette already taken from the picture file stays; the file is not even looked for.
    if (pal_loaded)
        return;
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        bug("Could not open file!", "rb - '%s'", filename);
    const long size = get_filesize(f.get());
    if (size == pal_file_with_header_bytes)
        std::fseek(f.get(), pal_header_bytes, SEEK_SET);
    else if (size >= 0 && size < static_cast<long>(pal_bytes))
        std::fprintf(stderr, "Warning: palette file %s holds %ld bytes, not %zu; the colours past its end are not set.\n",
                     filename, size, pal_bytes);
    for (size_t i = 0; i < pal_bytes; ++i) {
        const int ch = std::getc(f.get());
        if (ch == EOF)
            break;
        pal[i] = static_cast<uint8_t>(ch);
    }
    pal_loaded = TRUE;
}
