// fenview's PCX loader and writer: the files, the reports and the questions around
// the format library's codec.
#include "driver/pcx_files.h"
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include "driver/questions.h"
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "util/file_copy.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "util/strings.h"

namespace {

// The copy of the data: a file holding more than a sound one (runs of nothing) is
// read on from the stream past it.
constexpr uint64_t most_copied_bytes = 64u * 1024 * 1024;
constexpr uint8_t zsoft_marker = 10;

[[noreturn]] void refuse(const char* filename, const pcx_result& r, const PCX_HEADER& h)
{
    char text[NAME_SIZE + 128];
    switch (r.error) {
    case pcx_error::empty:
        std::snprintf(text, sizeof text, "%s is empty; it holds no picture", filename);
        break;
    case pcx_error::cut_header:
        std::snprintf(text, sizeof text, "%s is cut short: %llu bytes, fewer than the %zu of a PCX header",
                      filename, static_cast<unsigned long long>(r.file_bytes), pcx_header_bytes);
        break;
    case pcx_error::not_pcx:
        std::snprintf(text, sizeof text, "%s is not a PCX picture: its first byte is %d, not %d", filename,
                      int{static_cast<uint8_t>(h.manufacturer)}, int{zsoft_marker});
        break;
    case pcx_error::not_256_colours:
        std::snprintf(text, sizeof text, "%s is %s; pictures are written with 256 colours", filename,
                      pcx_depth_words(h).c_str());
        bug(text, "Save it with 256 colours first (ImageMagick: %s).", pcx_256_colours_way);
    case pcx_error::no_picture:
        bug("PCX file describes no picture!", "%s - window (%d, %d) to (%d, %d)", filename, int{h.x}, int{h.y},
            int{h.width}, int{h.height});
    case pcx_error::too_large:
        bug("PCX picture is too large!", "%s - (%ld x %ld)", filename, long{r.width}, long{r.height});
    case pcx_error::no_memory:
    case pcx_error::none:
        bug("Could not allocate memory for pointer!", "load_pcx() - image->buffer (%ld)",
            static_cast<long>(r.buffer_bytes));
    }
    bug(text, nullptr);
}

// The data covers the first image_size bytes as rows of width pixels.
std::span<const uint8_t> pixels_of(const FEN_PICTURE& pic)
{
    const size_t count = pic.buffer && pic.image_size > 0 ? static_cast<size_t>(pic.image_size) : 0;
    return {pic.buffer, count};
}

}  // namespace

// The header, the picture's buffer, then the data from a copy of the rest of the
// file taken with one read (util/file_copy.h); past the copy the stream goes on,
// so the bytes are the same as the whole file's in memory.
boolean load_pcx(const char* filename, PCX_PICTURE* image)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        bug("Could not open file!", "rb - '%s'", filename);
    const long size = get_filesize(f.get());
    uint8_t first[pcx_header_bytes];
    const size_t got = std::fread(first, 1, sizeof first, f.get());
    auto from_copy = [&](uint64_t most_bytes, auto&& decode) {
        file_copy copy(f.get(), static_cast<size_t>(std::min(most_bytes, most_copied_bytes)));
        byte_reader in(copy.bytes(), f.get());
        decode(in);
    };
    const pcx_result r = decode_pcx_with(std::span<const uint8_t>(first, got), size > 0 ? uint64_t(size) : 0,
                                         program_heap(), image, {}, from_copy);
    if (r.error != pcx_error::none)
        refuse(filename, r, image->header);
    return TRUE;
}

std::optional<pcx_colours> read_pcx_palette(const char* filename)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        return std::nullopt;
    const long size = get_filesize(f.get());
    if (size < static_cast<long>(pcx_header_bytes + pcx_palette_tail_bytes))
        return std::nullopt;
    std::array<uint8_t, pcx_header_bytes> head{};
    std::array<uint8_t, pcx_palette_tail_bytes> tail{};
    if (std::fread(head.data(), 1, head.size(), f.get()) != head.size() ||
        std::fseek(f.get(), size - static_cast<long>(tail.size()), SEEK_SET) != 0 ||
        std::fread(tail.data(), 1, tail.size(), f.get()) != tail.size())
        return std::nullopt;
    return pcx_palette_of(head, tail, static_cast<uint64_t>(size));
}

boolean save_pcx_asking(const FEN_PICTURE& pic, const char* filename, const uint8_t* pal,
                        const pcx_write_questions& ask)
{
    // The question may put another name into the working copy.
    char name[NAME_SIZE];
    if (!name_copy(name, sizeof name, filename))
        bug("File name is too long!", "save_pcx() - '%s'", filename);
    if (!ask.may_write(name, sizeof name))
        return TRUE;

    const std::span<const uint8_t, 768> palette(pal, 768);
    const file_outcome written = replace_file(
        name_policy::dos, name,
        [&](FILE* f) {
            return as_boolean(encode_pcx(pic.width, pic.height, pixels_of(pic), palette, program_heap(),
                                         [f](std::span<const uint8_t> bytes) {
                                             return file_write(f, bytes.data(), bytes.size()) == TRUE;
                                         }));
        });
    if (written) {
        if (ask.written)
            ask.written(name);
        return TRUE;
    }
    if (written.nothing_made) {
        errno = written.error.code;  // the system's error line of the report
        bug("Could not open file!", "wb - '%s'", name);
    }
    // A later failure left any earlier file of that name as it was; the caller goes on.
    ask.not_written(name, written.why());
    return FALSE;
}

boolean FEN_PICTURE::save_pcx(const char* filename, const uint8_t* pal) const
{
    // Without a run's settings the questions go to the console.
    run_settings console;
    console.display = FALSE;
    return save_pcx_asking(*this, filename, pal, pcx_questions(console));
}
