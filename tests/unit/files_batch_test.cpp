// A batch of replacements: whatever fails in the middle of it (a write cut short,
// a sync, a rename, a backup name that holds no copy, the run ended between stage
// and commit), every target holds its old bytes or its new ones, never a part, its
// outcome says which, and no temporary file is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_batch.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"

namespace {

constexpr int files = 5;

std::string name_of(int f) { return "F" + std::to_string(f) + ".CIF"; }
std::string old_text(int f) { return "old bytes of file " + std::to_string(f); }
std::string new_text(int f) { return "the new, longer bytes of file " + std::to_string(f); }

std::vector<std::string> temporaries(const temp_dir& dir)
{
    std::vector<std::string> temps;
    for (const std::string& n : dir.list())
        if (n.rfind(".fenview-", 0) == 0)
            temps.push_back(n);
    return temps;
}

// The seams fail for file 2 only: its new file (or its backup) is the one cut.
std::atomic<int> calls{0};
bool is_file_2(const char* path) { return std::strstr(path, "F2.CIF") != nullptr; }
int rename_failing_for_file_2(const char* from, const char* to)
{
    if (is_file_2(to) && std::strstr(to, ".bak") == nullptr) {
        errno = EIO;
        return -1;
    }
    return std::rename(from, to);
}
int backup_rename_failing_for_file_2(const char* from, const char* to)
{
    if (is_file_2(to) && std::strstr(to, ".bak") != nullptr) {
        errno = ENOSPC;
        return -1;
    }
    return std::rename(from, to);
}
// The third staged file's sync fails, as a full disk's would.
int third_sync_fails(int fd)
{
    if (++calls == 3) {
        errno = ENOSPC;
        return -1;
    }
    return fsync(fd);
}

// Stages every file with its backup in one batch and commits it.
void replace_all(const temp_dir& dir, std::vector<replace_batch::outcome>& out, int cut_write_of = -1)
{
    replace_batch batch(name_policy::exact, files);
    for (int f = 0; f < files; ++f) {
        const std::string text = new_text(f);
        const std::string bak = dir.path(name_of(f) + ".bak");
        batch.stage(static_cast<size_t>(f), dir.path(name_of(f)).c_str(),
                    [&](FILE* file) {
                        // A write cut short: half the bytes, then a failure.
                        if (f == cut_write_of) {
                            (void)file_write(file, text.data(), text.size() / 2);
                            errno = ENOSPC;
                            return FALSE;
                        }
                        return file_write(file, text.data(), text.size());
                    },
                    bak.c_str());
    }
    batch.commit();
    for (int f = 0; f < files; ++f)
        out.push_back(batch.result(static_cast<size_t>(f)));
}

TEST(ReplaceBatch, AFailureInTheMiddleLeavesEveryFileOldOrNewAsItsOutcomeSays)
{
    struct failure_case {
        const char* what;
        file_ops ops;
        int cut_write_of;
        bool folder_as_backup;  // file 2's backup name is a folder
        int files_left_old;     // of `files`
    };
    file_ops rename_fails{};
    rename_fails.rename = rename_failing_for_file_2;
    file_ops backup_fails{};
    backup_fails.rename = backup_rename_failing_for_file_2;
    file_ops sync_fails{};
    sync_fails.sync = third_sync_fails;
    const failure_case cases[] = {
        {"nothing fails", {}, -1, false, 0},
        {"the rename of file 2 fails", rename_fails, -1, false, 1},
        {"the backup of file 2 cannot be put in place", backup_fails, -1, false, 1},
        {"the sync of the third staged file fails", sync_fails, -1, false, 1},
        {"the write of file 2 is cut short", {}, 2, false, 1},
        {"file 2's backup name holds a folder", {}, -1, true, 1},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        for (int f = 0; f < files; ++f)
            dir.write_text(name_of(f), old_text(f));
        if (c.folder_as_backup) {
            ASSERT_EQ(mkdir(dir.path("F2.CIF.bak").c_str(), 0755), 0);
        }
        calls = 0;
        std::vector<replace_batch::outcome> out;
        set_file_ops(&c.ops);
        replace_all(dir, out, c.cut_write_of);
        set_file_ops(nullptr);
        int left_old = 0;
        for (int f = 0; f < files; ++f) {
            SCOPED_TRACE(name_of(f));
            const std::string now = dir.read_text(name_of(f));
            ASSERT_TRUE(now == old_text(f) || now == new_text(f)) << "cut: " << now;
            EXPECT_EQ(out[static_cast<size_t>(f)].replaced.ok(), now == new_text(f)) << "the outcome says which";
            left_old += now == old_text(f);
            if (now == new_text(f)) {
                EXPECT_EQ(dir.read_text(name_of(f) + ".bak"), old_text(f)) << "replaced only after its backup";
            }
            if (out[static_cast<size_t>(f)].backup.status == backup_status::made) {
                EXPECT_EQ(dir.read_text(name_of(f) + ".bak"), old_text(f));
            }
        }
        EXPECT_EQ(left_old, c.files_left_old);
        EXPECT_TRUE(temporaries(dir).empty());
    }
}

TEST(ReplaceBatch, AnExistingBackupIsKeptAndAFreeNameIsCreated)
{
    temp_dir dir;
    dir.write_text("A.CIF", "a now");
    dir.write_text("A.CIF.bak", "a long ago");
    replace_batch batch(name_policy::exact, 2);
    const std::string a = "a new", b = "b new";
    batch.stage(0, dir.path("A.CIF").c_str(), [&](FILE* f) { return file_write(f, a.data(), a.size()); },
                dir.path("A.CIF.bak").c_str());
    batch.stage(1, dir.path("B.CIF").c_str(), [&](FILE* f) { return file_write(f, b.data(), b.size()); });
    batch.commit();
    EXPECT_EQ(batch.result(0).backup.status, backup_status::already_exists);
    EXPECT_EQ(dir.read_text("A.CIF.bak"), "a long ago");
    EXPECT_EQ(dir.read_text("A.CIF"), a);
    EXPECT_TRUE(batch.result(1).replaced.ok());
    EXPECT_EQ(dir.read_text("B.CIF"), b);
    EXPECT_TRUE(temporaries(dir).empty());
}

// A run ended between stage and commit: every file as it was. An ending signal's
// handler removes the temporary files; a kill leaves them to the next run.
TEST(ReplaceBatch, ARunEndedBetweenStageAndCommitLeavesEveryFileAsItWas)
{
    struct ending_case {
        const char* what;
        int signal;
        bool temporaries_removed;
    };
    const ending_case cases[] = {
        {"SIGTERM", SIGTERM, true},
        {"SIGINT", SIGINT, true},
        {"SIGKILL", SIGKILL, false},
    };
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        for (int f = 0; f < files; ++f)
            dir.write_text(name_of(f), old_text(f));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            replace_batch batch(name_policy::exact, files);
            for (int f = 0; f < files; ++f) {
                const std::string text = new_text(f);
                batch.stage(static_cast<size_t>(f), dir.path(name_of(f)).c_str(),
                            [&](FILE* file) { return file_write(file, text.data(), text.size()); },
                            dir.path(name_of(f) + ".bak").c_str());
            }
            raise(c.signal);
            _exit(3);  // not reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        for (int f = 0; f < files; ++f) {
            EXPECT_EQ(dir.read_text(name_of(f)), old_text(f));
            EXPECT_FALSE(dir.exists(name_of(f) + ".bak")) << "a backup is put in place at commit only";
        }
        EXPECT_EQ(temporaries(dir).empty(), c.temporaries_removed);
    }
}

}  // namespace
