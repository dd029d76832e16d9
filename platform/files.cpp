/*
 * Finds files by DOS-style names on a case-sensitive file system, opens the regular ones, and
 * replaces a file's contents by way of a temporary. A name has its backslashes turned into slashes
 * and is tried as spelled; only when that fails is it split and matched folder by folder. Both
 * opens end in open_regular. replace_file picks its target with the same look-ups, then sends its
 * flush, sync, close and rename through the do_ wrappers, which the shared test_ops pointer can
 * divert.
 */
#include "platform/files.h"
#include "platform/files_testing.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Only the pointer is kept, so the table given to set_file_ops must outlive its use. A null table
// or a null entry means the real call.
const file_ops* test_ops = nullptr;

size_t do_write(const void* data, size_t size, size_t count, FILE* f)
{
    return test_ops && test_ops->write ? test_ops->write(data, size, count, f) : std::fwrite(data, size, count, f);
}
int do_flush(FILE* f) { return test_ops && test_ops->flush ? test_ops->flush(f) : std::fflush(f); }
int do_sync(int fd) { return test_ops && test_ops->sync ? test_ops->sync(fd) : fsync(fd); }
int do_close(FILE* f) { return test_ops && test_ops->close ? test_ops->close(f) : std::fclose(f); }
int do_rename(const char* from, const char* to)
{
    return test_ops && test_ops->rename ? test_ops->rename(from, to) : std::rename(from, to);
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
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // name.
    return lstat(path.c_str(), &st) == 0;
}

// Empty pieces are dropped: "/a//b/" gives "a" and "b". The leading slash is lost too, so callers
// pass it on as `absolute`.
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
    // An empty `dir` stands for the current folder and gets no prefix; "/" already ends in its
    // slash.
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
    // Taking the smallest makes the answer independent of readdir's order: with "Readme" and
    // "README" present, "readme" finds "README", since 'E' sorts before 'e'.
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
        // The match, not the name asked for, becomes the folder of the next look-up, so the path
        // is built from spellings on disk.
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
        // Set after close, which may change errno itself; every refused kind reports the same
        // error.
        errno = EISDIR;
        return nullptr;
    }
    const int fl = fcntl(fd, F_GETFL);
    // O_NONBLOCK was wanted for the open alone; the stream gets a descriptor without it.
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    // The stream owns the descriptor only once fdopen has succeeded.
    if (!f)
        close(fd);
    return f;
}

}  // namespace

std::string dos_find_existing(const char* name)
{
    if (!name || !*name)
        return {};
    const std::string path = with_slashes(name);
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
    const std::string path = with_slashes(name);
    const std::vector<std::string> parts = split(path);
    if (parts.empty())
        return path;
    const bool absolute = path[0] == '/';
    if (parts.size() == 1)
        return absolute ? "/" + parts.back() : parts.back();
    // With a folder "DATA" on disk, "data\New.txt" becomes "DATA/New.txt".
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
    // An existing case variant is reused, so writing "OUT.TXT" beside "out.txt" makes no second
    // file.
    std::string path = dos_find_existing(name);
    if (path.empty())
        path = dos_path_for_new(name);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

boolean file_write(FILE* f, const void* data, size_t bytes)
{
    if (bytes == 0)
        return TRUE;
    return as_boolean(do_write(data, 1, bytes, f) == bytes);
}

void set_file_ops(const file_ops* ops)
{
    test_ops = ops;
}

boolean replace_file(const char* name, const std::function<boolean(FILE*)>& write, boolean* failed_to_create)
{
    // Set early so that each return before the temporary file is open reports a failure to create.
    if (failed_to_create)
        *failed_to_create = TRUE;
    std::string target = dos_find_existing(name);
    const bool replacing = !target.empty();
    if (!replacing)
        target = dos_path_for_new(name);
    if (target.empty())
        return FALSE;

    struct stat old {};
    if (replacing) {
        // stat follows links, unlike exists(), so a link to nothing is refused here. The mode read
        // is the one given to the new file below.
        if (stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
            return FALSE;
    }

    const size_t slash = target.rfind('/');
    // Keeps its trailing slash: "a/b.txt" gives "a/", a bare name gives "". The temporary must
    // share the target's folder because rename cannot cross file systems.
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string temp = folder + ".fenview-XXXXXX";
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');
    // mkostemp writes the chosen name over the X's, hence the writable, null-terminated copy.
    const int fd = mkostemp(temp_name.data(), O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    temp.assign(temp_name.data());

    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return FALSE;
    }

    if (failed_to_create)
        *failed_to_create = FALSE;
    mode_t mode = 0;
    if (replacing) {
        mode = old.st_mode & 07777;
    } else {
        // umask can be read only by setting it, so it is put back at once. mkostemp makes the file
        // 0600; a mask of 022 turns 0666 into 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    bool ok = write(f) == TRUE;
    // Catches a failed write that the callback did not report.
    ok = ok && !std::ferror(f);
    // The flush must precede the sync, which covers only bytes that have left the stdio buffer.
    ok = ok && do_flush(f) == 0;
    ok = ok && do_sync(fileno(f)) == 0;
    ok = ok && fchmod(fileno(f), mode) == 0;
    // Closed whatever failed before, so the stream is not leaked; a close error still prevents the
    // rename.
    const bool closed = do_close(f) == 0;
    ok = ok && closed;
    ok = ok && do_rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // unlink may overwrite errno, so the value from before the clean-up is restored for the
        // caller.
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return FALSE;
    }
    // The new name must outlast a power cut as the bytes do: the folder is synced
    // too. Best effort: the file is in place whatever this says.
    const int folder_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        (void)do_sync(folder_fd);
        close(folder_fd);
    }
    return TRUE;
}
