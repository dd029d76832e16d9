// The names the page sends: checked, then resolved under the folder served.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include "fenpix/studio.h"

namespace fs = std::filesystem;

// Decides whether a name leads to a regular file under the root: first by its text, then by its
// extension, then on disk. check_served_name tries an open that refuses links and, if that fails,
// resolves the path and compares it with the root. walked_names is for many names in a row: it
// remembers each folder's resolved path, so a plain file costs one lstat, and leaves other cases
// and all refusals to check_served_name. The root must already be resolved, since results are
// compared with it as text.
bool is_plain_name(std::string_view rel)
{
    if (rel.empty() || rel.size() > 4096 || rel.front() == '/')
        return false;
    // Through the cast, bytes from 0x80 up, as in UTF-8 names, pass instead of counting as
    // negative.
    for (const char c : rel)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\' || c == '%')
            return false;
    size_t start = 0;
    for (;;) {
        const size_t end = rel.find('/', start);
        const std::string_view part = rel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // An empty part is what a//b or a trailing slash leaves.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

namespace {

bool is_palette_name(const fs::path& name)
{
    std::string ext = name.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".PAL";
}

// The path with every link resolved, or empty when it does not exist.
fs::path resolved(const fs::path& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
        return {};
    return buffer;
}

// The file `rel` names under the folder (resolved) when no part of its way is a
// link, one look where realpath takes one for each part: then it is `rel` under
// the folder itself. Else nullopt, and realpath goes the way link by link.
std::optional<fs::path> without_links(const fs::path& real_root, const fs::path& rel, struct stat& st)
{
    fs::path path = real_root / rel;
    open_how how{};
    // O_PATH only locates the file: it needs no read permission and does not set off a device or
    // wait on a pipe.
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    // A link on the way, a missing file and a kernel without openat2 all end here, and the slower
    // way sorts them out.
    if (fd < 0)
        return std::nullopt;
    // Asked of the descriptor, so st describes the very file that was opened.
    const bool regular = ::fstat(static_cast<int>(fd), &st) == 0 && S_ISREG(st.st_mode);
    ::close(static_cast<int>(fd));
    if (!regular)
        return std::nullopt;
    return path;
}

}  // namespace

name_check check_served_name(const fs::path& real_root, std::string_view rel, bool palette)
{
    name_check out;
    if (!is_plain_name(rel)) {
        out.status = 400;
        out.why = "not a name of a file in the folder";
        return out;
    }
    const fs::path name(rel);
    const bool game = kind_from_name(name).has_value();
    // For a palette, a .PAL or an IMG will do; otherwise the name must be of a kind that
    // kind_from_name knows.
    if (palette ? !(is_palette_name(name) || kind_from_name(name) == file_kind::img) : !game) {
        out.status = 404;
        out.why.assign(rel).append(palette ? ": not a palette file" : ": not an IMG, CIF or texture file");
        return out;
    }
    if (std::optional<fs::path> plain = without_links(real_root, name, out.st)) {
        out.file = served_file{std::string(rel), std::move(*plain)};
        return out;
    }
    const fs::path real = resolved(real_root / name);
    // With the root /srv/g, /srv/g/a/B.IMG gives a/B.IMG, /srv/other gives ../other and the root
    // itself gives a dot. A path that does not exist gives an empty one.
    const std::string inside = real.lexically_relative(real_root).generic_string();
    if (real.empty() || inside.empty() || inside == "." || inside.starts_with("..")) {
        out.status = 404;
        out.why.assign(rel).append(real.empty() ? ": no such file" : ": leads out of the folder");
        return out;
    }
    if (::stat(real.c_str(), &out.st) != 0 || !S_ISREG(out.st.st_mode)) {
        out.status = 404;
        out.why.assign(rel).append(": not a regular file");
        return out;
    }
    out.file = served_file{std::string(rel), real};
    return out;
}

// Returns the resolved folder, or an empty path when it is missing, not a folder or outside the
// root.
fs::path walked_names::folder(const std::string& rel)
{
    if (rel.empty())
        return real_root_;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (const auto it = folders_.find(rel); it != folders_.end())
            return it->second;
    }
    fs::path real = resolved(real_root_ / rel);
    const std::string inside = real.lexically_relative(real_root_).generic_string();
    struct stat st {};
    if (real.empty() || inside.empty() || inside == "." || inside.starts_with("..") || ::stat(real.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        real.clear();
    const std::lock_guard<std::mutex> hold(lock_);
    if (folders_.size() > 100000)
        folders_.clear();
    // Refusals are kept too, so a bad folder is resolved once and not again for each file in it.
    folders_[rel] = real;
    return real;
}

name_check walked_names::check(std::string_view rel)
{
    const size_t slash = rel.rfind('/');
    // maps/A.IMG splits into maps and A.IMG; a name without a slash asks for the empty folder,
    // which is the root.
    const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
    const fs::path real_folder = is_plain_name(rel) && kind_from_name(fs::path(name))
                                     ? folder(std::string(rel.substr(0, slash == std::string_view::npos ? 0 : slash)))
                                     : fs::path();
    if (!real_folder.empty()) {
        fs::path real = real_folder / name;
        name_check out;
        // lstat does not follow a link, so a linked file fails this test and goes to
        // check_served_name, which looks at where it leads.
        if (::lstat(real.c_str(), &out.st) == 0 && S_ISREG(out.st.st_mode)) {
            out.file = served_file{std::string(rel), std::move(real)};
            return out;
        }
    }
    return check_served_name(real_root_, rel);
}
