// Writing a whole file beside the old one and putting it in place in one step,
// so the name holds the old bytes or the new, never a part, and keeps what the
// old file was: owner, group, mode, ACLs and extended attributes.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace {

using namespace files_detail;

int do_flush(FILE* f) { return ops() && ops()->flush ? ops()->flush(f) : std::fflush(f); }
int do_sync(int fd) { return ops() && ops()->sync ? ops()->sync(fd) : fsync(fd); }
int do_close(FILE* f) { return ops() && ops()->close ? ops()->close(f) : std::fclose(f); }
int do_rename(const char* from, const char* to)
{
    return ops() && ops()->rename ? ops()->rename(from, to) : std::rename(from, to);
}
int do_chmod(int fd, mode_t mode) { return ops() && ops()->chmod ? ops()->chmod(fd, mode) : fchmod(fd, mode); }
int do_chown(int fd, uid_t owner, gid_t group)
{
    return ops() && ops()->chown ? ops()->chown(fd, owner, group) : fchown(fd, owner, group);
}
int do_setxattr(int fd, const char* attr, const void* value, size_t size)
{
    return ops() && ops()->setxattr ? ops()->setxattr(fd, attr, value, size) : fsetxattr(fd, attr, value, size, 0);
}
int do_rename_noreplace(const char* from, const char* to)
{
    return ops() && ops()->rename_noreplace ? ops()->rename_noreplace(from, to)
                                            : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int do_link(const char* from, const char* to) { return ops() && ops()->link ? ops()->link(from, to) : link(from, to); }
int do_may_write(const char* path)
{
    return ops() && ops()->may_write ? ops()->may_write(path) : faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
}

// A warning on standard error, on a line of its own after what the console has
// printed so far (the console's lines usually end where the next one begins).
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* format, ...)
{
    std::fflush(stdout);
    std::fputc('\n', stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// The answers of a file system that has no place for a mode, an owner or an
// attribute (FAT through FUSE, some network shares): skipped, not a failure.
bool cannot_be_stored(int error)
{
    return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM || error == EACCES ||
           error == EINVAL;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// What the new file is to be and where it goes.
struct plan {
    const char* name = "";    // as the program gave it, for the warnings
    std::string target;       // links resolved
    bool like_found = false;  // `like` holds a file to take owner, group and mode from
    struct stat like {};
    std::string like_path;    // whose extended attributes are copied; empty: none
    bool acl_only = false;    // of them, only the ACL (a copy of the file, not the file)
    mode_t mode_mask = 07777;
    bool keep_existing = false;  // publish without replacing
    bool sync = true;            // fsync the file and its folder
};

// What could not be kept, for the one warning.
struct skipped {
    std::vector<std::string> items;
    int error = 0;
    void add(const char* item, int e)
    {
        for (const std::string& i : items)
            if (i == item)
                return;
        items.emplace_back(item);
        error = e;
    }
    // "mode", "ACL and mode", "owner and group, ACL and mode"
    std::string text() const
    {
        std::string t;
        for (size_t i = 0; i < items.size(); ++i)
            t += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
        return t;
    }
};

constexpr char acl_attribute[] = "system.posix_acl_access";

// Copies every extended attribute of `from` (the ACL is one: system.posix_acl_access),
// or only its ACL, onto the open file; what the file system refuses is noted, not fatal.
void copy_attributes(const std::string& from, int fd, bool acl_only, skipped& skip)
{
    const ssize_t list_size = llistxattr(from.c_str(), nullptr, 0);
    if (list_size <= 0) {
        if (list_size < 0 && !cannot_be_stored(errno))
            skip.add("extended attributes", errno);
        return;
    }
    std::vector<char> names(static_cast<size_t>(list_size));
    const ssize_t got = llistxattr(from.c_str(), names.data(), names.size());
    if (got < 0) {
        skip.add("extended attributes", errno);
        return;
    }
    std::vector<char> value;
    std::vector<char> present;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
        const char* attr = names.data() + at;
        at += std::strlen(attr) + 1;
        if (acl_only && std::strcmp(attr, acl_attribute) != 0)
            continue;
        const ssize_t size = lgetxattr(from.c_str(), attr, nullptr, 0);
        if (size < 0)
            continue;  // gone meanwhile
        value.resize(static_cast<size_t>(size));
        const ssize_t read = lgetxattr(from.c_str(), attr, value.data(), value.size());
        if (read < 0)
            continue;
        // Already so on the new file (a security label the folder gives): nothing to set.
        const ssize_t now = fgetxattr(fd, attr, nullptr, 0);
        if (now == read) {
            present.resize(static_cast<size_t>(now));
            if (fgetxattr(fd, attr, present.data(), present.size()) == read &&
                std::memcmp(present.data(), value.data(), static_cast<size_t>(read)) == 0)
                continue;
        }
        if (do_setxattr(fd, attr, value.data(), static_cast<size_t>(read)) != 0)
            skip.add(std::strncmp(attr, "system.posix_acl", 16) == 0 ? "ACL" : "extended attributes", errno);
    }
}

// Owner, group, attributes, then the mode (a change of owner clears set-user-ID
// bits, and the ACL's mask is the mode's group bits). FALSE only for a failure
// that is not the file system's lack of room for them.
bool keep_what_it_was(const plan& p, int fd, skipped& skip)
{
    mode_t mode = 0;
    if (p.like_found) {
        struct stat now {};
        const bool owner_differs = fstat(fd, &now) == 0 && now.st_uid != p.like.st_uid;
        const bool group_differs = now.st_gid != p.like.st_gid;
        if ((owner_differs || group_differs) && do_chown(fd, p.like.st_uid, p.like.st_gid) != 0) {
            // Another user's file the user may write: the owner cannot be given away,
            // but a group the user is in can be kept, so that group may still write it.
            const int error = errno;
            const bool group_kept =
                !group_differs || (owner_differs && do_chown(fd, static_cast<uid_t>(-1), p.like.st_gid) == 0);
            skip.add(!owner_differs ? "group" : group_kept ? "owner" : "owner and group", error);
        }
        if (!p.like_path.empty())
            copy_attributes(p.like_path, fd, p.acl_only, skip);
        mode = p.like.st_mode & p.mode_mask;
    } else {
        mode = 0666 & ~current_umask();
    }
    if (do_chmod(fd, mode) != 0) {
        if (!cannot_be_stored(errno))
            return false;
        skip.add("mode", errno);
    }
    return true;
}

// Puts the finished temporary file under `target` without replacing anything:
// EEXIST when the name is taken.
int publish_new(const char* temp, const char* target)
{
    if (do_rename_noreplace(temp, target) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return -1;
    // No such rename here: a second name, then the temporary one goes.
    if (do_link(temp, target) == 0) {
        unlink(temp);
        return 0;
    }
    if (errno == EEXIST || (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS))
        return -1;
    // No links either (FAT): the name is claimed by an exclusive create, then the
    // finished file is renamed over that empty file of our own.
    const int claim = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return -1;
    close(claim);
    if (std::rename(temp, target) != 0) {
        const int saved = errno;
        unlink(target);
        errno = saved;
        return -1;
    }
    return 0;
}

// The lock on a temporary file being written (see remove_stale_temporaries).
class temporary_lock {
public:
    explicit temporary_lock(int fd) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0))
    {
        if (fd_ >= 0)
            (void)flock(fd_, LOCK_EX | LOCK_NB);
    }
    ~temporary_lock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    temporary_lock(const temporary_lock&) = delete;
    temporary_lock& operator=(const temporary_lock&) = delete;

private:
    int fd_;
};

file_outcome write_and_publish(const plan& p, const std::function<boolean(FILE*)>& write)
{
    const std::string folder = folder_of(p.target);
    std::string temp = folder + ".fenview-XXXXXX";
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');

    prepare_for_writes();
    remove_stale_temporaries(folder);
    int fd = -1;
    int slot = -1;
    {
        const ending_signals_blocked blocked;
        fd = mkostemp(temp_name.data(), O_CLOEXEC);
        if (fd >= 0)
            slot = hold_temporary(temp_name.data());
    }
    if (fd < 0)
        return file_outcome::failure(file_error::from_errno(errno), true);
    temp.assign(temp_name.data());
    // Locked while it lives, through a descriptor of its own that outlasts the
    // close before the rename: a later run never takes it for one a killed run left.
    // A file system without locks leaves it unlocked, and only its age protects it.
    const temporary_lock locked(fd);
    auto give_up = [&](int error) {
        unlink(temp.c_str());
        let_go_temporary(slot);
        file_outcome out = file_outcome::failure(file_error::from_errno(error));
        if (error == EEXIST && p.keep_existing)
            out.status = publish_result::already_exists;
        return out;
    };

    FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int saved = errno;
        close(fd);
        file_outcome out = give_up(saved);
        out.nothing_made = true;
        return out;
    }

    skipped skip;
    errno = 0;
    bool ok = write(f) == TRUE && !std::ferror(f);
    if (!ok && errno == 0) {
        std::fclose(f);
        unlink(temp.c_str());
        let_go_temporary(slot);
        return file_outcome::failure(file_error::because("the new file could not be made whole"));
    }
    ok = ok && do_flush(f) == 0;
    ok = ok && (!p.sync || do_sync(fileno(f)) == 0);
    ok = ok && keep_what_it_was(p, fileno(f), skip);
    int error = ok ? 0 : errno;
    const bool closed = do_close(f) == 0;
    if (ok && !closed)
        error = errno;
    ok = ok && closed;
    if (ok) {
        if (ops() && ops()->before_publish)
            ops()->before_publish(p.target.c_str());
        // The seam's rename stands for either way of publishing.
        const bool plain = !p.keep_existing || (ops() && ops()->rename);
        ok = (plain ? do_rename(temp.c_str(), p.target.c_str()) : publish_new(temp.c_str(), p.target.c_str())) == 0;
        if (!ok)
            error = errno;
        forget_folder_names();
    }
    if (!ok)
        return give_up(error);
    let_go_temporary(slot);

    // The new name must outlast a power cut as the bytes do: the folder is synced
    // too. Best effort: the file is in place whatever this says.
    if (p.sync) {
        const int folder_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd >= 0) {
            (void)do_sync(folder_fd);
            close(folder_fd);
        }
    }
    if (!skip.items.empty())
        warn("Warning: %s: the file system could not keep its %s (%s); written without.\n", p.name,
             skip.text().c_str(), std::strerror(skip.error));
    return {};
}

const char* const created_meanwhile = "another run created the file meanwhile";

// The file to replace for `name`, or for a free name where it is to be created;
// the error when it must not be replaced.
file_outcome plan_replace(name_policy policy, const char* name, const replace_options& options, plan& p,
                          bool& replacing)
{
    p.name = name ? name : "";
    p.sync = options.sync;
    const std::string found = find_existing(policy, name);
    replacing = !found.empty();
    if (!replacing) {
        p.target = path_for_new(policy, name);
        if (p.target.empty())
            return file_outcome::failure(file_error::from_errno(ENOENT), true);
        // Published only while still free: another run may make it meanwhile, or
        // a file system that ignores case may hold it under another case.
        p.keep_existing = true;
        return {};
    }
    if (is_held_free_name(path_for_new(policy, name)))
        return file_outcome::failure(file_error::because(created_meanwhile, EEXIST), true);
    file_error error;
    bool is_link = false;
    if (options.follow_links) {
        p.target = resolve_links(found, error);
        if (p.target.empty())
            return file_outcome::failure(error, true);
    } else {
        // The name itself: a link there is replaced, never what it points to.
        struct stat st {};
        if (lstat(found.c_str(), &st) != 0)
            return file_outcome::failure(file_error::from_errno(errno), true);
        is_link = S_ISLNK(st.st_mode);
        p.target = found;
    }
    if (is_link) {
        const std::string folder = folder_of(p.target);
        if (do_may_write(folder.empty() ? "." : folder.c_str()) != 0)
            return file_outcome::failure(file_error::from_errno(errno), true);
        return {};  // a new file in its place, with the mode new files get
    }
    if (stat(p.target.c_str(), &p.like) != 0)
        return file_outcome::failure(file_error::from_errno(errno), true);
    if (!S_ISREG(p.like.st_mode))
        return file_outcome::failure(file_error::from_errno(S_ISDIR(p.like.st_mode) ? EISDIR : EINVAL), true);
    // As the DOS program's open for writing would have failed. The new file is
    // made beside the old one, so its folder must take one too: asked here, before
    // any question or backup, not found out at the end.
    const std::string folder = folder_of(p.target);
    if (do_may_write(p.target.c_str()) != 0 || do_may_write(folder.empty() ? "." : folder.c_str()) != 0)
        return file_outcome::failure(file_error::from_errno(errno), true);
    p.like_found = true;
    p.like_path = p.target;
    return {};
}

}  // namespace

file_outcome can_replace(name_policy policy, const char* name)
{
    plan p;
    bool replacing = false;
    return plan_replace(policy, name, {}, p, replacing);
}

file_outcome replace_file(name_policy policy, const char* name, const std::function<boolean(FILE*)>& write,
                          const replace_options& options)
{
    plan p;
    bool replacing = false;
    if (file_outcome planned = plan_replace(policy, name, options, p, replacing); !planned)
        return planned;
    if (replacing && p.like_found && p.like.st_nlink > 1)
        warn("Warning: %s has %lu names; this name gets the new file, the other names keep the old one.\n",
             name, static_cast<unsigned long>(p.like.st_nlink));
    file_outcome result = write_and_publish(p, write);
    if (result.status == publish_result::already_exists) {
        result.status = publish_result::failed;
        result.error = file_error::because(created_meanwhile, EEXIST);
    }
    return result;
}

file_outcome create_new_file(name_policy policy, const char* name, const std::function<boolean(FILE*)>& write,
                             const char* like)
{
    file_outcome taken;
    taken.status = publish_result::already_exists;
    if (name_taken(policy, name))
        return taken;
    plan p;
    p.name = name ? name : "";
    p.target = path_for_new(policy, name);
    if (p.target.empty())
        return file_outcome::failure(file_error::from_errno(ENOENT), true);
    p.keep_existing = true;
    p.mode_mask = 0777;  // a copy is no program: no set-ID bits
    const std::string like_found = like ? find_existing(policy, like) : std::string();
    file_error ignored;
    const std::string like_target = like_found.empty() ? std::string() : resolve_links(like_found, ignored);
    p.like_found = !like_target.empty() && stat(like_target.c_str(), &p.like) == 0;
    // Its ACL too: the mode's group bits of a file with an ACL are the ACL's mask,
    // so the mode alone would let the file's group read a copy of a file it may not.
    if (p.like_found) {
        p.like_path = like_target;
        p.acl_only = true;
    }
    return write_and_publish(p, write);
}
