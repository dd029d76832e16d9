// The lock a conversion holds on its target, so that two runs converting into
// one file at once cannot both read the old file and the second write lose the
// first one's picture.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_internal.h"

namespace {

// See hold_free_name; export and import may write from several threads.
std::mutex free_names_lock;
std::vector<std::string> free_names;

const char* const in_use_text = "the file is in use by another run";

}  // namespace

namespace files_detail {

void hold_free_name(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(free_names_lock);
    free_names.push_back(path);
}

void let_go_free_name(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(free_names_lock);
    const auto it = std::find(free_names.begin(), free_names.end(), path);
    if (it != free_names.end())
        free_names.erase(it);
}

bool is_held_free_name(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(free_names_lock);
    return std::find(free_names.begin(), free_names.end(), path) != free_names.end();
}

}  // namespace files_detail

file_lock::file_lock(name_policy policy, const char* name)
{
    using namespace files_detail;
    // The file behind the name may be replaced by the run that holds the lock just
    // before it lets go: the lock we then get is on the old file, so the name is
    // opened again until the locked file is the one the name holds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string found = find_existing(policy, name);
        if (found.empty()) {
            free_name_ = path_for_new(policy, name);
            if (!free_name_.empty())
                hold_free_name(free_name_);
            return;
        }
        // Links are followed by the open. A file that cannot be read is left to the
        // reader to report; there is nothing of it to lose here.
        const int fd = open(found.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return;
        struct stat held {};
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            close(fd);
            return;
        }
        if (ops() && ops()->before_lock)
            ops()->before_lock(found.c_str());
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                in_use_ = true;
                error_ = file_error::because(in_use_text, EWOULDBLOCK);
            }
            return;  // a file system without locks: the run goes on as before
        }
        struct stat now {};
        if (stat(found.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            fd_ = fd;
            return;
        }
        close(fd);  // replaced meanwhile: lock the file that is there now
    }
}

file_lock::~file_lock()
{
    if (fd_ >= 0)
        close(fd_);  // the lock goes with the last descriptor
    if (!free_name_.empty())
        files_detail::let_go_free_name(free_name_);
}
