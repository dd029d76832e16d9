#include "fenpix/game_writes.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/files.h"

namespace fs = std::filesystem;

fs::path backup_path(const fs::path& file)
{
    fs::path bak = file;
    bak += ".bak";
    return bak;
}

backup_result make_backup(const fs::path& file, const std::vector<uint8_t>& bytes, std::string& why)
{
    const fs::path bak = backup_path(file);
    struct stat st {};
    const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    // O_EXCL: an existing backup, or one made meanwhile, is never written over.
    const int fd = ::open(bak.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            return backup_result::already_there;
        why = bak.string() + ": " + std::strerror(errno);
        return backup_result::failed;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        why = bak.string() + ": could not be written";
        ::unlink(bak.c_str());
        return backup_result::failed;
    }
    return backup_result::made;
}

std::string publish(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    const boolean ok = replace_file(file.c_str(), [&](FILE* f) { return file_write(f, bytes.data(), bytes.size()); });
    return ok ? std::string() : file.string() + ": could not be written; it is as it was";
}
