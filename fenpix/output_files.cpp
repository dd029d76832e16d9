#include "fenpix/output_files.h"
#include "platform/files/files.h"
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace fs = std::filesystem;

namespace {
constexpr size_t few_files = 4;
}

std::string output_name(const std::string& source_name, int number, const std::string& format)
{
    // Two digits at least: 3 gives "-03." and 120 gives "-120.". Sixteen bytes hold the longest
    // int with its signs and the ending zero.
    char digits[16];
    std::snprintf(digits, sizeof digits, "-%02d.", number);
    return source_name + digits + format;
}

std::string write_output_file(const fs::path& path, const std::vector<uint8_t>& bytes, bool sync)
{
    if (bytes.empty())
        return "could not be encoded";
    // The program's own output, made again at will: a link in its place is replaced
    // by the new file (what it points to is never written), and no fsync.
    const file_outcome written =
        replace_file(name_policy::exact, path.c_str(), [&](FILE* f) { return file_write(f, bytes.data(), bytes.size()); },
                     {.follow_links = false, .sync = sync});
    return written ? std::string() : std::string(written.why());
}

std::string load_manifest(const fs::path& folder, std::vector<manifest_file>& out)
{
    out.clear();
    const fs::path path = folder / manifest_name;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return {};
    // The folder may be anyone's: only a regular file, not a link, and not past
    // the cap; a FIFO or a device is refused at once, never waited on.
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    try {
        if (const file_outcome read =
                read_whole_file(name_policy::exact, path.c_str(), most_manifest_bytes, bytes, &size, false);
            !read) {
            switch (read.error.code) {
            case ELOOP: return path.string() + ": a link, not the manifest export writes; not read";
            case EISDIR: return path.string() + ": not a regular file; not read";
            case EFBIG:
                return path.string() + ": " + std::to_string(size) + " bytes, larger than any manifest (at most " +
                       std::to_string(most_manifest_bytes) + ")";
            default: return path.string() + ": " + read.why();
            }
        }
    } catch (const std::bad_alloc&) {
        return path.string() + ": too large to read: no memory for it";
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (std::string why = manifest_from_text(text, out); !why.empty())
        return path.string() + ": " + why;
    return {};
}

std::string save_manifest(const fs::path& folder, const std::vector<manifest_file>& files, bool sync)
{
    // Put in place in one step, so a reader never sees half of it; after an
    // export without the fsync of a user's file: an export can always be made again.
    const std::string text = manifest_to_text(files);
    const fs::path path = folder / manifest_name;
    if (std::string why = write_output_file(path, std::vector<uint8_t>(text.begin(), text.end()), sync); !why.empty())
        return path.string() + ": " + why;
    return {};
}

progress_line::progress_line(const char* what, size_t total, bool wanted)
    : what_(what), total_(total), shown_(wanted && total > few_files && isatty(STDERR_FILENO))
{
}

void progress_line::step(size_t done)
{
    if (!shown_)
        return;
    // Keeps steps reported from several threads from mixing on the line.
    std::lock_guard<std::mutex> hold(lock_);
    std::fprintf(stderr, "\r%s: %zu/%zu files", what_, done, total_);
    std::fflush(stderr);
}

void progress_line::finish()
{
    if (shown_)
        std::fprintf(stderr, "\n");
}
