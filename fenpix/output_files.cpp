#include "fenpix/output_files.h"
#include "platform/files/files.h"
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace {
constexpr size_t few_files = 4;
}

std::string output_name(const std::string& source_name, int number, const std::string& format)
{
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
    if (!fs::exists(path, ec))
        return {};
    // A manifest of the largest export folder is a few megabytes.
    constexpr uint64_t most_manifest_bytes = 256u * 1024 * 1024;
    std::vector<uint8_t> bytes;
    if (const file_outcome read = read_whole_file(name_policy::exact, path.c_str(), most_manifest_bytes, bytes); !read)
        return path.string() + ": " + read.why();
    const std::string text(bytes.begin(), bytes.end());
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

progress_line::progress_line(const char* what, size_t total)
    : what_(what), total_(total), shown_(total > few_files && isatty(STDERR_FILENO))
{
}

void progress_line::step(size_t done)
{
    if (!shown_)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    std::fprintf(stderr, "\r%s: %zu/%zu files", what_, done, total_);
    std::fflush(stderr);
}

void progress_line::finish()
{
    if (shown_)
        std::fprintf(stderr, "\n");
}
