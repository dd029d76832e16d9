// The screen as an 8-bit indexed PNG, for FENVIEW_SNAPSHOT: the encoder that
// whoever opens the screen hands over makes the bytes, and the files layer's
// replace puts them in place whole.
#include <sys/stat.h>
#include <cerrno>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/screens/screen.h"

namespace {
png_encoder_function encoder = nullptr;
}

void screen_set_png_encoder(png_encoder_function encode) { encoder = encode; }

boolean write_indexed_png(const char* path, const uint8_t* pixels, int width, int height,
                          const uint8_t* colours, file_error* why)
{
    auto fail = [&](file_error e) {
        if (why)
            *why = std::move(e);
        return FALSE;
    };
    if (!path || !pixels || !colours || width <= 0 || height <= 0 || !encoder)
        return FALSE;
    // Snapshot names are ours: a link in the place of one is not followed, and
    // a file whose name differs only in case is another file, left alone.
    struct stat st {};
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return fail(file_error::from_errno(EEXIST));
    const std::string found = dos_find_existing(path);
    if (!found.empty() && found != path)
        return fail(file_error::from_errno(EEXIST));
    const std::vector<uint8_t> bytes = encoder(pixels, width, height, colours);
    if (bytes.empty())
        return fail(file_error::from_errno(ENOMEM));
    const file_outcome written =
        replace_file(name_policy::exact, path, [&](FILE* f) { return file_write(f, bytes.data(), bytes.size()); });
    return written ? TRUE : fail(written.error);
}
