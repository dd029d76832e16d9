#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/files_testing.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <cstdint>
#include <vector>

namespace {

const file_ops* test_ops = nullptr;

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

// Two names that are case variants of each other: the same length and the same
// bytes but for the case of ASCII letters, as strcasecmp compares them in the C
// locale the program runs in.
bool same_folded(const char* a, size_t a_length, const char* b, size_t b_length)
{
    if (a_length != b_length)
        return false;
    for (size_t i = 0; i < a_length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The first case variant of `component` in byte order among the entries of
// `dir`, read from the folder itself; empty when there is none.
std::string scan_for(const std::string& dir, const std::string& component)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string first;
    while (const dirent* entry = readdir(d))
        if (same_folded(entry->d_name, std::strlen(entry->d_name), component.data(), component.size()) &&
            (first.empty() || std::strcmp(entry->d_name, first.c_str()) < 0))
            first = entry->d_name;
    closedir(d);
    return first;
}

// ---- The folders' names a run remembers (remember_folder_names) ----
//
// A folder is read once, and its names are used again while it is the same
// folder (device and inode) with the same modification time (which moves with
// every name made, renamed or removed in it, where the file system keeps time
// finely enough) and the program has written no name anywhere since
// (forget_folder_names: a file system whose times move in steps of seconds, FAT,
// would otherwise hide a file the program has just written). A name found there
// is made sure of with a stat before it is the answer; a name gone meanwhile
// sends the question to the folder itself.

constexpr size_t most_remembered_folders = 64;
constexpr size_t most_remembered_names = 100000;  // a larger folder is read at each question, as without
// The block a folder's records are read into: at first, at most, and the room
// left that makes it grow before the next read.
constexpr size_t first_read_bytes = size_t{32} << 10;
constexpr size_t most_read_bytes = size_t{32} << 20;  // below 2^31: offsets in the table keep a bit spare
constexpr size_t least_read_bytes = 4096;

uint32_t folded_hash(const char* name, size_t length)
{
    uint32_t h = 2166136261u;  // FNV-1a over the folded bytes
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        h = (h ^ c) * 16777619u;
    }
    return h;
}

// A folder's entries as the system gave them (linux_dirent64 records, read in one
// block), and a table from the folded form of a name to the first of its case
// variants in byte order. Nothing is allocated for a name of its own.
struct remembered_folder {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    uint64_t generation = 0;
    bool too_large = false;
    std::unique_ptr<char[]> records;  // `used` bytes of records
    size_t capacity = 0;
    size_t used = 0;
    size_t count = 0;
    std::vector<uint32_t> variants;  // open addressing on folded_hash: 1 + a record's offset; 0 free

    const dirent64* record(size_t offset) const { return reinterpret_cast<const dirent64*>(records.get() + offset); }
    static size_t length_of(const dirent64* d)
    {
        return strnlen(d->d_name, d->d_reclen - offsetof(dirent64, d_name));
    }
    // Calls `each` with every name, in the order read.
    template <typename F>
    void for_each_name(F each) const
    {
        for (size_t at = 0; at < used; at += record(at)->d_reclen)
            each(record(at)->d_name);
    }

    // The slot of the folded name: the one holding a variant of it, or the free one it would take.
    size_t slot_of(const char* n, size_t length_of_n) const
    {
        const size_t mask = variants.size() - 1;
        for (size_t slot = folded_hash(n, length_of_n) & mask;; slot = (slot + 1) & mask) {
            const uint32_t held = variants[slot];
            if (held == 0)
                return slot;
            const dirent64* d = record(held - 1);
            if (same_folded(d->d_name, length_of(d), n, length_of_n))
                return slot;
        }
    }
    void index_names()
    {
        size_t slots = 16;
        while (slots < count * 2)
            slots *= 2;
        variants.assign(slots, 0);
        for (size_t at = 0; at < used; at += record(at)->d_reclen) {
            const dirent64* d = record(at);
            uint32_t& held = variants[slot_of(d->d_name, length_of(d))];
            if (held == 0 || std::strcmp(d->d_name, record(held - 1)->d_name) < 0)
                held = static_cast<uint32_t>(at + 1);
        }
    }
    // The first variant of `n` in byte order, or nullptr.
    const char* first_variant(const std::string& n) const
    {
        const uint32_t held = variants[slot_of(n.data(), n.size())];
        return held == 0 ? nullptr : record(held - 1)->d_name;
    }
};

std::atomic<bool> remembering{false};
std::atomic<uint64_t> names_generation{0};

// Never destroyed: a look-up from an exit hook, after the statics are gone, still
// finds them.
std::mutex& remembered_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<remembered_folder>& remembered()
{
    static auto* folders = new std::vector<remembered_folder>;
    return *folders;
}

bool same_time(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the folder into `r`: its records in one block, doubled while the folder
// needs more (kept from one read to the next); FALSE when it cannot be read.
bool read_names(const std::string& dir, remembered_folder& r)
{
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    r.used = 0;
    r.count = 0;
    r.too_large = false;
    if (r.capacity < first_read_bytes) {
        r.records = std::make_unique_for_overwrite<char[]>(first_read_bytes);
        r.capacity = first_read_bytes;
    }
    bool ok = true;
    for (;;) {
        if (r.capacity - r.used < least_read_bytes) {
            if (r.capacity >= most_read_bytes) {
                r.too_large = true;
                break;
            }
            const size_t larger = std::min(r.capacity * 2, most_read_bytes);
            auto grown = std::make_unique_for_overwrite<char[]>(larger);
            std::memcpy(grown.get(), r.records.get(), r.used);
            r.records = std::move(grown);
            r.capacity = larger;
        }
        const ssize_t got = getdents64(fd, r.records.get() + r.used, r.capacity - r.used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // Records that do not tile what was read make the folder unreadable, never a
        // walk past the block.
        const size_t end = r.used + static_cast<size_t>(got);
        size_t at = r.used;
        for (; at < end; at += r.record(at)->d_reclen, ++r.count)
            if (end - at < offsetof(dirent64, d_name) + 1 || r.record(at)->d_reclen < offsetof(dirent64, d_name) + 1 ||
                r.record(at)->d_reclen > end - at)
                break;
        if (at != end) {
            ok = false;
            break;
        }
        r.used = end;
        if (r.count > most_remembered_names) {
            r.too_large = true;
            break;
        }
    }
    close(fd);
    if (!ok)
        return false;
    if (r.too_large) {
        r.records.reset();
        r.capacity = r.used = r.count = 0;
        r.variants = {};
    } else {
        r.index_names();
    }
    return true;
}

// The remembered names of the folder, read first when they have not been or the
// folder has changed; nullptr when it cannot be read or is too large to remember.
// Under remembered_lock().
const remembered_folder* current_names(const std::string& dir)
{
    struct stat st {};
    if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    const uint64_t generation = names_generation.load();
    std::vector<remembered_folder>& folders = remembered();
    auto it = std::find_if(folders.begin(), folders.end(),
                           [&](const remembered_folder& r) { return r.device == st.st_dev && r.inode == st.st_ino; });
    const bool current = it != folders.end() && it->generation == generation && same_time(it->modified, st.st_mtim);
    if (!current) {
        if (it == folders.end()) {
            if (folders.size() >= most_remembered_folders)
                folders.clear();
            folders.emplace_back();
            it = folders.end() - 1;
        }
        it->device = st.st_dev;
        it->inode = st.st_ino;
        it->modified = st.st_mtim;
        it->generation = generation;
        if (!read_names(dir, *it)) {
            folders.erase(it);
            return nullptr;
        }
    }
    return it->too_large ? nullptr : &*it;
}

// What the folder's remembered names say of `component`. `asked` is FALSE when
// the answer must come from the folder itself (unreadable, or too large to remember).
std::string remembered_variant(const std::string& dir, const std::string& component, bool& asked)
{
    const std::lock_guard<std::mutex> hold(remembered_lock());
    const remembered_folder* r = current_names(dir);
    asked = r != nullptr;
    if (!r)
        return {};
    const char* variant = r->first_variant(component);
    return variant ? std::string(variant) : std::string();
}

// The entry of `dir` that matches `component` without regard to case: the exact
// name when it exists, else the first case variant in byte order. `missing`: the
// exact name is known not to exist (just asked).
std::string match_in(const std::string& dir, const std::string& component, bool missing)
{
    const std::string prefix = dir.empty() ? "" : (dir == "/" ? "/" : dir + "/");
    if (component == "." || component == ".." || (!missing && exists(prefix + component)))
        return component;
    if (!remembering.load())
        return scan_for(dir, component);
    bool asked = false;
    std::string variant = remembered_variant(dir, component, asked);
    if (!asked)
        return scan_for(dir, component);
    if (variant.empty() || exists(prefix + variant))
        return variant;
    return scan_for(dir, component);  // gone since the folder was read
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
// `whole_missing`: the whole name as given is known not to exist, so the last
// component, reached through folders found under their own names, is not there
// under its own name either.
std::string find_components(bool absolute, const std::vector<std::string>& parts, size_t count, bool whole_missing)
{
    std::string path = absolute ? "/" : "";
    bool as_given = true;
    for (size_t i = 0; i < count; ++i) {
        const bool missing = whole_missing && as_given && i + 1 == count;
        const std::string match = match_in(path, parts[i], missing);
        if (match.empty())
            return {};
        as_given = as_given && match == parts[i];
        path = append(path, match);
    }
    return path.empty() ? "." : path;
}

}  // namespace

std::string find_existing(name_policy policy, const char* name)
{
    if (!name || !*name)
        return {};
    if (policy == name_policy::exact)
        return exists(name) ? std::string(name) : std::string();
    std::string path = with_slashes(name);
    if (exists(path))
        return path;
    const std::vector<std::string> parts = split(path);
    if (parts.empty())
        return {};
    // The whole name was just asked for; with a slash at its end it names a folder
    // only, and its last component must be asked for again as a file.
    return find_components(path[0] == '/', parts, parts.size(), path.back() != '/');
}

std::string path_for_new(name_policy policy, const char* name)
{
    if (!name || !*name)
        return {};
    if (policy == name_policy::exact)
        return name;
    std::string path = with_slashes(name);
    const std::vector<std::string> parts = split(path);
    if (parts.empty())
        return path;
    const bool absolute = path[0] == '/';
    if (parts.size() == 1)
        return absolute ? "/" + parts.back() : parts.back();
    const std::string folder = find_components(absolute, parts, parts.size() - 1, false);
    // A missing folder: keep the name as given, so the open fails on it.
    return folder.empty() ? path : append(folder, parts.back());
}

void remember_folder_names(bool on)
{
    remembering.store(on);
    files_detail::forget_folder_names();
}

bool name_taken(name_policy policy, const char* name)
{
    return !find_existing(policy, name).empty();
}

FILE* open_for_reading(name_policy policy, const char* name, const char* mode)
{
    const std::string path = find_existing(policy, name);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const int fd = files_detail::open_regular_fd(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f)
        close(fd);
    return f;
}

file_outcome read_whole_file(name_policy policy, const char* name, uint64_t most_bytes, std::vector<uint8_t>& out,
                             uint64_t* size, bool follow_links)
{
    out.clear();
    if (size)
        *size = 0;
    const std::string path = find_existing(policy, name);
    if (path.empty())
        return file_outcome::failure(file_error::from_errno(ENOENT));
    struct stat st {};
    const int fd = files_detail::open_regular_fd(path, follow_links ? O_RDONLY : O_RDONLY | O_NOFOLLOW, &st);
    if (fd < 0)
        return file_outcome::failure(file_error::from_errno(errno));
    const auto bytes = static_cast<uint64_t>(st.st_size);
    if (size)
        *size = bytes;
    if (bytes > most_bytes) {
        close(fd);
        return file_outcome::failure(file_error::from_errno(EFBIG));
    }
    out.resize(static_cast<size_t>(bytes));
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;  // 0: the file shrank meanwhile
            close(fd);
            out.clear();
            return file_outcome::failure(file_error::from_errno(error));
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    return {};
}

FILE* open_diagnostic_file(name_policy policy, const char* name, const char* mode)
{
    files_detail::prepare_for_writes();
    std::string path = find_existing(policy, name);
    if (path.empty())
        path = path_for_new(policy, name);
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
    const int fd = files_detail::open_regular_fd(path, O_WRONLY | O_CREAT | O_NOFOLLOW);
    files_detail::forget_folder_names();  // the name may be new
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        close(fd);
        return nullptr;
    }
    if (ftruncate(fileno(f), 0) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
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

file_error file_error::from_errno(int error)
{
    const int code = error != 0 ? error : EIO;
    // errno says it too: fenview's fatal report shows errno as the system's error,
    // and the look-ups since the failing call have left their own in it.
    errno = code;
    return {code, std::strerror(code)};
}

file_error file_error::because(const char* text, int error)
{
    return {error, text};
}

file_outcome file_outcome::failure(file_error e, bool before_anything)
{
    file_outcome o;
    o.status = publish_result::failed;
    o.error = std::move(e);
    o.nothing_made = before_anything;
    return o;
}

namespace files_detail {

const file_ops* ops()
{
    return test_ops;
}

void forget_folder_names()
{
    names_generation.fetch_add(1);
}

std::vector<std::string> names_in_folder(const std::string& folder, bool (*keep)(const char* name))
{
    std::vector<std::string> kept;
    if (remembering.load()) {
        const std::lock_guard<std::mutex> hold(remembered_lock());
        if (const remembered_folder* r = current_names(folder)) {
            r->for_each_name([&](const char* name) {
                if (keep(name))
                    kept.emplace_back(name);
            });
            return kept;
        }
    }
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return kept;
    while (const dirent* entry = readdir(d))
        if (keep(entry->d_name))
            kept.emplace_back(entry->d_name);
    closedir(d);
    return kept;
}

int open_regular_fd(const std::string& path, int flags, struct stat* opened)
{
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    // The status flags are those asked for: F_SETFL takes only the ones it can change.
    (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (opened)
        *opened = st;
    return fd;
}

namespace {

// The mask from the system's own account: asking umask() means setting it for a
// moment, and another thread creating a folder then would get the wrong mode.
mode_t read_umask()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char text[4096];
        size_t got = 0;
        while (got + 1 < sizeof text) {
            const ssize_t n = read(fd, text + got, sizeof text - 1 - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        close(fd);
        text[got] = '\0';
        if (const char* line = std::strstr(text, "\nUmask:"))
            return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8) & 0777);
    }
    static std::mutex asking;
    const std::lock_guard<std::mutex> hold(asking);
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

mode_t current_umask()
{
    // Read once: neither program sets its mask while it runs.
    static const mode_t mask = read_umask();
    return mask;
}

}  // namespace files_detail

namespace files_detail {

std::string resolve_links(const std::string& path, file_error& error, bool* followed)
{
    if (followed)
        *followed = false;
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT && hops > 0)
                error = file_error::because("it is a link to a file that does not exist", ENOENT);
            else
                error = file_error::from_errno(errno);
            return {};
        }
        if (!S_ISLNK(st.st_mode))
            return at;
        std::vector<char> text(PATH_MAX);
        const ssize_t length = readlink(at.c_str(), text.data(), text.size());
        if (length <= 0 || static_cast<size_t>(length) >= text.size()) {
            error = file_error::from_errno(length < 0 ? errno : ENAMETOOLONG);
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
    error = file_error::from_errno(ELOOP);
    return {};
}

}  // namespace files_detail
