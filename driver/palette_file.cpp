/*
 * Opens a palette file under the name given and, if that fails, under a second name made from the
 * picture file's folder. Whichever opens first is decoded into the caller's palette, and its
 * filled byte count is returned. A short file only earns a warning on standard error, while
 * failing to open any candidate ends the run through bug_saying.
 */
#include "driver/palette_file.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include "pictures/limits.h"
#include "pictures/palette.h"
#include "platform/files/files.h"
#include "util/genutil.h"

namespace {

// The folder part of a file name, with its separator; empty when it has none.
std::string folder_of(const char* file)
{
    const std::string name = file;
    // Both separators count, so GAME\PICS/A.CIF gives GAME\PICS/, while a bare A.CIF gives an
    // empty string, which rules out the second lookup.
    const size_t last = name.find_last_of("/\\");
    return last == std::string::npos ? std::string{} : name.substr(0, last + 1);
}

// Reads the open palette file `file`, found as `filename`.
size_t read_palette(FILE* file, const char* filename, uint8_t* pal)
{
    // Takes ownership of the caller's open stream, so it is closed on return.
    FILE_unique_ptr f(file);
    uint8_t bytes[palette_file_bytes_needed];
    // A short count is no error here: decode_fenpal gets just the bytes read and reports the
    // shortfall as a fault.
    const size_t got = std::fread(bytes, 1, sizeof bytes, f.get());
    const palette_file_result read =
        decode_fenpal(std::span<const uint8_t>(bytes, got), std::span<uint8_t, pal_bytes>(pal, pal_bytes));
    if (read.fault != palette_file_fault::none)
        std::fprintf(stderr, "Warning: palette file %s %s; the colours past its end are not set.\n", filename,
                     palette_file_message(read).c_str());
    return read.filled;
}

// The plain words of a palette that could not be opened in `places` ('A', 'B').
std::string palette_words(const std::string& places, int error)
{
    const std::string why = error == ENOENT ? "not found" : std::string("cannot be opened (") + std::strerror(error) + ")";
    return "fenview: palette file " + why + "; looked for " + places;
}

}  // namespace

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
        // With filename PICS/A.PAL, name A.PAL and picture PICS/B.CIF both places are the same, so
        // the open is not repeated and the report below names it once.
        if (beside != filename) {
            // The second open may overwrite errno; the report gives the reason the first one
            // failed.
            const int first_errno = errno;
            if (FILE* f = dos_fopen_read(beside.c_str(), "rb"))
                return read_palette(f, beside.c_str(), pal);
            errno = first_errno;
            bug_saying(palette_words("'" + std::string(filename) + "', '" + beside + "'", first_errno),
                       "Could not open file!", "rb - '%s', '%s'", filename, beside.c_str());
        }
    }
    bug_saying(palette_words("'" + std::string(filename) + "'", errno), "Could not open file!", "rb - '%s'",
               filename);
}
