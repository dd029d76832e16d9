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
#include <cerrno>
#include <cstdio>
#include <string>
#include "platform/files.h"
#include "util/fileutil.h"
#include "util/flags.h"
#include "util/genutil.h"
#include "util/limits.h"

namespace {

constexpr long pal_file_with_header_bytes = 776;
constexpr long pal_header_bytes = 8;

// The folder part of a file name, with its separator; empty when it has none.
std::string folder_of(const char* file)
{
    const std::string name = file;
    const size_t last = name.find_last_of("/\\");
    return last == std::string::npos ? std::string{} : name.substr(0, last + 1);
}

// Reads the open palette file `file`, found as `filename`.
void read_palette(FILE* file, const char* filename, uint8_t* pal)
{
    FILE_unique_ptr f(file);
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

}  // namespace

void load_fenpal(const char* filename, uint8_t* pal)
{
    load_fenpal(filename, pal, nullptr, nullptr);
}

void load_fenpal(const char* filename, uint8_t* pal, const char* name, const char* picture_file)
{
    // A palette already taken from the picture file stays; the file is not even looked for.
    if (pal_loaded)
        return;
    if (FILE* f = dos_fopen_read(filename, "rb"))
        return read_palette(f, filename, pal);
    const std::string folder = picture_file ? folder_of(picture_file) : std::string{};
    if (!folder.empty() && name && *name && name[0] != '/') {
        const std::string beside = folder + name;
        if (beside != filename) {
            const int first_errno = errno;
            if (FILE* f = dos_fopen_read(beside.c_str(), "rb"))
                return read_palette(f, beside.c_str(), pal);
            errno = first_errno;
            bug("Could not open file!", "rb - '%s', '%s'", filename, beside.c_str());
        }
    }
    bug("Could not open file!", "rb - '%s'", filename);
}
