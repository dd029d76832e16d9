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
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/files/files.h"
#include "util/genutil.h"
#include "pictures/limits.h"

namespace {

constexpr size_t pal_file_with_header_bytes = 776;
constexpr size_t pal_header_bytes = 8;

// The folder part of a file name, with its separator; empty when it has none.
std::string folder_of(const char* file)
{
    const std::string name = file;
    const size_t last = name.find_last_of("/\\");
    return last == std::string::npos ? std::string{} : name.substr(0, last + 1);
}

// Reads the open palette file `file`, found as `filename`.
size_t read_palette(FILE* file, const char* filename, uint8_t* pal)
{
    FILE_unique_ptr f(file);
    // One byte more than the form with a header tells that form from a longer file.
    uint8_t bytes[pal_file_with_header_bytes + 1];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f.get());
    const size_t filled = decode_fenpal(std::span<const uint8_t>(bytes, got), pal);
    if (filled < pal_bytes)
        std::fprintf(stderr, "Warning: palette file %s holds %zu bytes, not %zu; the colours past its end are not set.\n",
                     filename, got, pal_bytes);
    return filled;
}

}  // namespace

size_t decode_fenpal(std::span<const uint8_t> file, uint8_t* pal)
{
    if (file.size() == pal_file_with_header_bytes)
        file = file.subspan(pal_header_bytes);
    const size_t filled = std::min(file.size(), pal_bytes);
    if (filled > 0)
        std::memcpy(pal, file.data(), filled);
    return filled;
}

size_t read_fenpal(const char* filename, uint8_t* pal)
{
    return read_fenpal(filename, pal, nullptr, nullptr);
}

size_t read_fenpal(const char* filename, uint8_t* pal, const char* name, const char* picture_file)
{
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
