#include "driver/texture_files.h"
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include "platform/files/files.h"
#include "platform/files/files_copy.h"
#include "platform/process/heap.h"
#include "textures/texture_writer.h"
#include "util/fileutil.h"
#include "util/genutil.h"

namespace {

const char* const report_name = "texerr.txt";

// An open file as the reader and the writer see it, measured when it is opened.
// Reads at a position move nothing, so no seek comes between them.
class file_source final : public texture_source {
public:
    explicit file_source(FILE* f) : fd_(f ? fileno(f) : -1)
    {
        const long reported = f ? get_filesize(f) : 0;
        size_ = reported > 0 ? static_cast<uint64_t>(reported) : 0;
    }
    uint64_t size() const override { return size_; }
    int fd() const { return fd_; }
    size_t read_at(uint64_t offset, uint8_t* to, size_t count) override
    {
        size_t done = 0;
        while (fd_ >= 0 && done < count && offset + done <= INT64_MAX) {
            const ssize_t got = pread(fd_, to + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

}  // namespace

uint16_t texture_err_code(texture_error error)
{
    switch (error) {
    case texture_error::invalid_type:
        return ERR_INVALID_FILE_TYPE;
    case texture_error::overflow:
        return ERR_OVERFLOW;
    default:
        return ERR_READ_PAST_EOF;
    }
}

boolean load_texture(const char* filename, TEXTURE_TYPE* texture, int16_t* num_pic, uint16_t* err_code)
{
    FILE_unique_ptr file(dos_fopen_read(filename, "rb"));
    if (!file)
        return FALSE;  // nothing is reported for a file that is not there
    file_source source(file.get());

    // Opened only now: a missing texture file leaves an older report alone. The
    // lines go out as they are found, so a run that ends half way leaves them.
    const FILE_unique_ptr report(dos_fopen_write(report_name, "wt"));
    const texture_report to_report = [&](std::string_view text) {
        if (report)
            std::fwrite(text.data(), 1, text.size(), report.get());
    };
    const texture_result r =
        decode_texture(source, program_heap(), texture, num_pic, to_report, max_held_trailing_bytes);
    // Both files close on every way out (their owners go out of scope).
    if (r.error == texture_error::none)
        return TRUE;
    if (r.error != texture_error::no_memory) {
        if (err_code)
            *err_code = texture_err_code(r.error);
        return FALSE;
    }
    const char* const no_memory = "Could not allocate memory for pointer!";
    switch (r.block) {
    case texture_block::table_entry:
        bug(no_memory, "load_texture() - texture->header (%d)", static_cast<int>(r.bytes));
    case texture_block::picture:
        bug(no_memory, "load_texture() - texture->pics[%d] (%d)", r.picture, static_cast<int>(r.bytes));
    case texture_block::pixels:
        bug(no_memory, "load_texture() - texture->pics[%d]->buffer (%d)", r.picture, static_cast<int>(r.bytes));
    case texture_block::trailing:
        break;
    }
    bug(no_memory, "load_texture() - texture->extra_file (%d)", static_cast<int>(r.bytes));
}

boolean save_texture(const char* filename, const TEXTURE_TYPE* texture, const PCX_PICTURE* pcx_pic,
                     int16_t num_pic, int16_t image_pos, file_error* why)
{
    const int count = std::clamp<int>(num_pic, 1, max_texture_entries);  // 0 is taken as 1
    texture_replacement replacement;
    const bool replaces = image_pos >= 1 && image_pos <= count;
    if (replaces) {
        // The PCX picture must be the picture it replaces, pixel for pixel: its buffer
        // holds exactly its own width x height.
        replacement.index = image_pos - 1;
        const TEXTURE_PIC* pic = texture->pics[replacement.index];
        if (!pic || !pcx_pic || !pcx_pic->buffer || pcx_pic->header.width != pic->width ||
            pcx_pic->header.height != pic->height)
            return FALSE;
        replacement.pixels = std::span<const uint8_t>(pcx_pic->buffer, size_t{pic->width} * pic->height);
    }
    texture_rewrite rewrite;
    if (rewrite.plan_record(*texture, num_pic, replaces ? &replacement : nullptr) != texture_write_error::none)
        return FALSE;

    // The file as it is now; one that vanished since the load gives no bytes.
    FILE_unique_ptr old(dos_fopen_read(filename, "rb"));
    file_source old_bytes(old.get());
    if (rewrite.prepare(old_bytes, program_heap()) != texture_write_error::none)
        return FALSE;
    const file_outcome written = replace_file(name_policy::dos, filename, [&](FILE* f) {
        // What no region changes is copied from the old file by the file layer:
        // its holes stay holes, and the kernel copies the rest where it can.
        texture_copier copy;
        if (old_bytes.fd() >= 0)
            copy = [&](uint64_t at, uint64_t length, std::span<uint8_t> scratch, uint64_t& copied) {
                const range_copy c = copy_file_part(old_bytes.fd(), at, length, f, scratch);
                copied = c.copied;
                if (!c.ok)
                    errno = c.error.code;
                return c.ok;
            };
        const texture_write_error e = rewrite.write(
            [&](std::span<const uint8_t> piece) { return file_write(f, piece.data(), piece.size()) == TRUE; }, copy);
        return as_boolean(e == texture_write_error::none);
    });
    if (!written && why)
        *why = written.error;
    return as_boolean(written.ok());
}
