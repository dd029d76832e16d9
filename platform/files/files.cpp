#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/files_testing.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

const file_ops* test_ops = nullptr;
std::string failure_reason;

size_t do_write(const void* data, size_t size, size_t count, FILE* f)
{
    return test_ops && test_ops->write ? test_ops->write(data, size, count, f) : std::fwrite(data, size, count, f);
}

std::string with_slashes(const char* name)
{
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// The entry of `dir` that matches `component` without regard to case: the exact
// name when it exists, else the first case variant in byte order.
std::string match_in(const std::string& dir, const std::string& component)
{
    const std::string prefix = dir.empty() ? "" : (dir == "/" ? "/" : dir + "/");
    if (component == "." || component == ".." || exists(prefix + component))
        return component;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::vector<std::string> found;
    while (const dirent* entry = readdir(d))
        if (strcasecmp(entry->d_name, component.c_str()) == 0)
            found.emplace_back(entry->d_name);
    closedir(d);
    if (found.empty())
        return {};
    return *std::min_element(found.begin(), found.end());
}

std::string append(const std::string& dir, const std::string& component)
{
    if (dir.empty())
        return component;
    if (dir == "/")
        return "/" + component;
    return dir + "/" + component;
}

// Looks up every component of `parts` in turn; empty when one is missing.
std::string find_components(bool absolute, const std::vector<std::string>& parts, size_t count)
{
    std::string path = absolute ? "/" : "";
    for (size_t i = 0; i < count; ++i) {
        const std::string match = match_in(path, parts[i]);
        if (match.empty())
            return {};
        path = append(path, match);
    }
    return path.empty() ? "." : path;
}

// Opens with O_NONBLOCK so a FIFO never blocks, then keeps only regular files.
FILE* open_regular(const std::string& path, int flags, const char* mode)
{
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f)
        close(fd);
    return f;
}

}  // namespace

std::string dos_find_existing(const char* name)
{
    if (!name || !*name)
        return {};
    std::string path = with_slashes(name);
    if (exists(path))
        return path;
    const std::vector<std::string> parts = split(path);
    if (parts.empty())
        return {};
    return find_components(path[0] == '/', parts, parts.size());
}

std::string dos_path_for_new(const char* name)
{
    if (!name || !*name)
        return {};
    std::string path = with_slashes(name);
    const std::vector<std::string> parts = split(path);
    if (parts.empty())
        return path;
    const bool absolute = path[0] == '/';
    if (parts.size() == 1)
        return absolute ? "/" + parts.back() : parts.back();
    const std::string folder = find_components(absolute, parts, parts.size() - 1);
    // A missing folder: keep the name as given, so the open fails on it.
    return folder.empty() ? path : append(folder, parts.back());
}

FILE* dos_fopen_read(const char* name, const char* mode)
{
    const std::string path = dos_find_existing(name);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return open_regular(path, O_RDONLY, mode);
}

FILE* dos_fopen_write(const char* name, const char* mode)
{
    files_detail::prepare_for_writes();
    std::string path = dos_find_existing(name);
    if (path.empty())
        path = dos_path_for_new(name);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return fopen_write_no_link(path.c_str(), mode);
}

FILE* fopen_write_no_link(const char* path, const char* mode)
{
    files_detail::prepare_for_writes();
    // O_NOFOLLOW: a link put in its place is not written through; no O_TRUNC: the
    // file is emptied only once it is known to be a regular file.
    FILE* f = open_regular(path, O_WRONLY | O_CREAT | O_NOFOLLOW, mode);
    if (f && ftruncate(fileno(f), 0) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

boolean dos_name_taken(const char* name)
{
    return as_boolean(!dos_find_existing(name).empty());
}

boolean file_write(FILE* f, const void* data, size_t bytes)
{
    // In pieces: the system acts on a signal only when a write to a regular file
    // returns, so one write of a whole 1 GiB texture would keep Ctrl-C waiting for
    // all of it.
    constexpr size_t piece_bytes = size_t{1} << 20;
    const auto* at = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        const size_t piece = std::min(bytes, piece_bytes);
        if (do_write(at, 1, piece, f) != piece)
            return FALSE;
        at += piece;
        bytes -= piece;
    }
    return TRUE;
}

void set_file_ops(const file_ops* ops)
{
    test_ops = ops;
}

const char* write_failure_reason()
{
    return failure_reason.c_str();
}

void record_write_failure(int error)
{
    if (error == 0)
        files_detail::clear_failure();
    else
        files_detail::fail_with(error);
}

namespace files_detail {

const file_ops* ops()
{
    return test_ops;
}

void fail_with(int error)
{
    // errno says it too: a writer's fatal report shows errno as the system's error,
    // and the look-ups since the failing call have left their own in it.
    errno = error != 0 ? error : EIO;
    failure_reason = std::strerror(errno);
}

void fail_with_text(const char* text)
{
    failure_reason = text;
}

void clear_failure()
{
    failure_reason.clear();
}

}  // namespace files_detail

namespace files_detail {

std::string resolve_links(const std::string& path, bool* followed)
{
    if (followed)
        *followed = false;
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT && hops > 0)
                fail_with_text("it is a link to a file that does not exist");
            else
                fail_with(errno);
            return {};
        }
        if (!S_ISLNK(st.st_mode))
            return at;
        std::vector<char> text(PATH_MAX);
        const ssize_t length = readlink(at.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<size_t>(length) >= text.size()) {
            fail_with(length < 0 ? errno : ENAMETOOLONG);
            return {};
        }
        std::string next(text.data(), static_cast<size_t>(length));
        // A relative link is read from the link's own folder.
        const size_t slash = at.rfind('/');
        if (next[0] != '/' && slash != std::string::npos)
            next = at.substr(0, slash + 1) + next;
        at = next;
        if (followed)
            *followed = true;
    }
    fail_with(ELOOP);
    return {};
}

}  // namespace files_detail
