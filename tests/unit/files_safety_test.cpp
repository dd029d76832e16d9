// The files layer's answers for names that are taken, links, new files that
// must not replace anything, files the user may not write, the lock on a
// target, and the temporary file on a way out through the exit hooks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "platform/process/exit_hooks.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Drives the file layer through taken names, links, refused writes, races between runs and
// leftover temporary files, each test in a folder of its own. Failures and races are brought about
// through the file_ops hooks, which are global: a test sets them, calls replace_file,
// create_new_file or file_lock, and must clear them before the next part runs. The checks then
// compare the outcome with what the folder really holds. This helper lists the names that begin
// with .fenview-, by which the tests see whether a temporary file was left behind.
std::vector<std::string> temporaries(const temp_dir& dir, const std::string& folder = "")
{
    std::vector<std::string> temps;
    for (const std::string& n : dir.list(folder))
        if (n.rfind(".fenview-", 0) == 0)
            temps.push_back(n);
    return temps;
}

boolean writes(FILE* f, const std::string& text)
{
    return file_write(f, text.data(), text.size());
}

// Sets hooks for the length of a scope, so they are cleared even when an ASSERT leaves the test
// early. It keeps its own copy because set_file_ops is given a pointer, and callers pass a
// temporary that is gone after the declaration.
struct ops_guard {
    explicit ops_guard(const file_ops& ops) : ops_(ops) { set_file_ops(&ops_); }
    // Clears the hooks instead of restoring earlier ones, so guards must follow one another and
    // not nest: the end of an inner guard would leave the outer one without effect.
    ~ops_guard() { set_file_ops(nullptr); }
    file_ops ops_;
};

TEST(NameTaken, AnythingThatHoldsTheNameTakesIt)
{
    temp_dir dir;
    dir.write_text("file.cif", "x");
    dir.write_text("unreadable.cif", "x");
    // With no permission bits an ordinary user cannot open the file, so a check that tried to open
    // it would wrongly call the name free.
    chmod(dir.path("unreadable.cif").c_str(), 0);
    fs::create_directory(dir.path("folder.cif"));
    // A check that follows links would find no file here and call the name free, though the link
    // itself holds it.
    ASSERT_EQ(symlink("nowhere.cif", dir.path("dangling.cif").c_str()), 0);

    struct taken_case {
        const char* what;
        const char* name;
        boolean taken;
    };
    const taken_case cases[] = {
        {"a file, found without regard to case", "FILE.CIF", TRUE},
        {"a file nobody may read", "UNREADABLE.CIF", TRUE},
        {"a folder", "FOLDER.CIF", TRUE},
        {"a link to nothing", "DANGLING.CIF", TRUE},
        {"a free name", "FREE.CIF", FALSE},
    };
    for (const taken_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dos_name_taken(dir.path(c.name).c_str()), c.taken);
    }
}

TEST(ReplaceThroughLinks, ARelativeLinkIsReadFromItsOwnFolder)
{
    temp_dir dir;
    dir.write_text("real/T.CIF", "old");
    fs::create_directory(dir.path("sub"));
    // Read from sub, the link leads to real/T.CIF inside the test folder. Read from the test
    // folder itself, the same text would lead outside it.
    ASSERT_EQ(symlink("../real/T.CIF", dir.path("sub/T.CIF").c_str()), 0);
    ASSERT_EQ(replace_file(name_policy::dos, dir.path("SUB/T.CIF").c_str(), [](FILE* f) { return writes(f, "new"); }).ok(), true);
    EXPECT_EQ(dir.read_text("real/T.CIF"), "new");
    // The new bytes went into the file the link leads to. A rename onto the link's own name would
    // have turned it into a plain file and left real/T.CIF old.
    EXPECT_TRUE(fs::is_symlink(dir.path("sub/T.CIF")));
    // Both folders are looked at, since a temporary file could have been left beside the link or
    // beside its target.
    EXPECT_TRUE(temporaries(dir, "sub").empty());
    EXPECT_TRUE(temporaries(dir, "real").empty());
}

TEST(ReplaceThroughLinks, LinksThatLeadNowhereAreRefusedWithTheirReason)
{
    struct refused_case {
        const char* what;
        std::function<void(const temp_dir&)> make;
        std::string reason;
    };
    const refused_case cases[] = {
        {"a link to nothing",
         [](const temp_dir& dir) { ASSERT_EQ(symlink("gone.cif", dir.path("T.CIF").c_str()), 0); },
         "it is a link to a file that does not exist"},
        {"a loop of links",
         [](const temp_dir& dir) {
             // T.CIF leads to U.CIF and that leads back to T.CIF, so following them never reaches
             // a file and the system's answer is ELOOP.
             ASSERT_EQ(symlink("U.CIF", dir.path("T.CIF").c_str()), 0);
             ASSERT_EQ(symlink("T.CIF", dir.path("U.CIF").c_str()), 0);
         },
         std::strerror(ELOOP)},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        c.make(dir);
        // Listed after the links are made, so the comparison at the end shows that they are still
        // there and that nothing was added.
        const std::vector<std::string> before = dir.list();
        // Stays false only if the refusal comes before the writer is asked for any bytes.
        bool called = false;
        const file_outcome replaced = replace_file(name_policy::dos, dir.path("T.CIF").c_str(), [&](FILE*) {
            called = true;
            return TRUE;
        });
        EXPECT_FALSE(replaced.ok());
        EXPECT_FALSE(called);
        EXPECT_TRUE(replaced.nothing_made);
        EXPECT_EQ(replaced.error.what, c.reason);
        EXPECT_EQ(dir.list(), before);
    }
}

// Answers as access does, with -1 and errno. Through the hook the refusal does not depend on who
// runs the tests, as root would pass a real permission check.
int may_not_write(const char*)
{
    errno = EACCES;
    return -1;
}

TEST(MayWrite, AFileTheUserMayNotWriteIsRefusedBeforeAnythingIsWritten)
{
    temp_dir dir;
    dir.write_text("T.CIF", "old");
    // The guard lasts to the end of the test, so the free name at the end is also judged while the
    // hook refuses every file it is asked about.
    const ops_guard guard({.may_write = may_not_write});
    const file_outcome may = can_replace(name_policy::dos, dir.path("T.CIF").c_str());
    EXPECT_FALSE(may.ok());
    EXPECT_EQ(may.error.what, std::strerror(EACCES));
    EXPECT_EQ(may.error.code, EACCES);
    EXPECT_EQ(replace_file(name_policy::dos, dir.path("T.CIF").c_str(), [](FILE* f) { return writes(f, "new"); }).ok(), false);
    EXPECT_EQ(dir.read_text("T.CIF"), "old");
    // The whole listing is compared, so a temporary file under any name would show.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"T.CIF"});
    // A free name is the folder's question, not the file's.
    EXPECT_TRUE(can_replace(name_policy::dos, dir.path("NEW.CIF").c_str()).ok());
}

const std::string theirs = "theirs";

// Plays another run that creates the target just before it is published. With O_EXCL it takes the
// name only if it is free, so finding its text there afterwards proves that it came first and was
// not replaced.
void someone_takes_the_name(const char* target)
{
    const int fd = open(target, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        (void)!write(fd, theirs.data(), theirs.size());
        close(fd);
    }
}

TEST(CreateNewFile, NeverReplacesANameTakenBeforeOrWhileItIsWritten)
{
    temp_dir dir;
    dir.write_text("SOURCE", "source");
    // Mode 0600 differs from the 0644 that new files usually get, so the check below can tell a
    // copied mode from a default one.
    chmod(dir.path("SOURCE").c_str(), 0600);

    // Free: written, with the mode of the file it is like.
    EXPECT_EQ(create_new_file(name_policy::dos, dir.path("A.BAK").c_str(), [](FILE* f) { return writes(f, "copy"); },
                              dir.path("SOURCE").c_str()).status,
              publish_result::written);
    EXPECT_EQ(dir.read_text("A.BAK"), "copy");
    struct stat st {};
    ASSERT_EQ(stat(dir.path("A.BAK").c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Taken before: nothing is written at all.
    bool called = false;
    // The lower-case spelling must still meet A.BAK, because the dos policy finds names without
    // regard to case.
    EXPECT_EQ(create_new_file(name_policy::dos, dir.path("a.bak").c_str(),
                              [&](FILE*) {
                                  called = true;
                                  return TRUE;
                              }).status,
              publish_result::already_exists);
    EXPECT_FALSE(called);

    // Taken at the moment of publishing.
    const ops_guard guard({.before_publish = someone_takes_the_name});
    // The name is free when the call begins and its bytes are written before the hook takes it, so
    // a check at the start alone would miss this. The publishing step itself has to refuse.
    EXPECT_EQ(create_new_file(name_policy::dos, dir.path("B.BAK").c_str(), [](FILE* f) { return writes(f, "copy"); }).status,
              publish_result::already_exists);
    EXPECT_EQ(dir.read_text("B.BAK"), theirs);
    EXPECT_TRUE(temporaries(dir).empty());
}

int no_such_rename(const char*, const char*)
{
    errno = EINVAL;  // a file system without RENAME_NOREPLACE
    return -1;
}
int no_links(const char*, const char*)
{
    errno = EPERM;  // FAT
    return -1;
}

// Takes away one means of publishing after another, so each row reaches the next fallback. Each is
// tried twice, on a free name and on one taken at the last moment, since a fallback that published
// but could also replace would pass the first half alone.
TEST(CreateNewFile, EveryWayOfPublishingRefusesATakenName)
{
    struct way_case {
        const char* what;
        file_ops ops;
    };
    const way_case ways[] = {
        {"a rename that refuses to replace", {}},
        {"a second name, where that rename is missing", {.rename_noreplace = no_such_rename}},
        {"an exclusive claim of the name, where links are missing too",
         {.rename_noreplace = no_such_rename, .link = no_links}},
    };
    for (const way_case& w : ways) {
        SCOPED_TRACE(w.what);
        temp_dir dir;
        file_ops free_ops = w.ops;
        {
            // The inner block ends this guard before the raced one is made, as two of them must
            // not overlap.
            const ops_guard guard(free_ops);
            EXPECT_EQ(create_new_file(name_policy::dos, dir.path("A.BAK").c_str(), [](FILE* f) { return writes(f, "copy"); }).status,
                      publish_result::written);
        }
        EXPECT_EQ(dir.read_text("A.BAK"), "copy");
        // Starts from the same missing calls as the free attempt and adds the race, so both go
        // through the same way of publishing.
        file_ops raced_ops = w.ops;
        raced_ops.before_publish = someone_takes_the_name;
        {
            const ops_guard guard(raced_ops);
            EXPECT_EQ(create_new_file(name_policy::dos, dir.path("B.BAK").c_str(), [](FILE* f) { return writes(f, "copy"); }).status,
                      publish_result::already_exists);
        }
        EXPECT_EQ(dir.read_text("B.BAK"), theirs);
        // An exact listing also catches a leftover second name or temporary file from the attempt
        // that lost.
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.BAK", "B.BAK"})) << "nothing else is left";
    }
}

TEST(FileLock, ASecondLockOnTheSameFileFindsItInUse)
{
    temp_dir dir;
    dir.write_text("T.CIF", "old");
    {
        const file_lock first(name_policy::dos, dir.path("T.CIF").c_str());
        EXPECT_FALSE(first.in_use());
        // Both locks belong to this one process, and the second must still be refused. The other
        // spelling of the name must lead to the same lock.
        const file_lock second(name_policy::dos, dir.path("t.cif").c_str());
        EXPECT_TRUE(second.in_use());
        EXPECT_EQ(second.error().what, "the file is in use by another run");
        // Replaced while locked: the next run locks the new file, not the old one.
        ASSERT_EQ(replace_file(name_policy::dos, dir.path("T.CIF").c_str(), [](FILE* f) { return writes(f, "new"); }).ok(), true);
        // The first lock is still held here, but on the old file, which no longer has the name.
        // The new file is locked by nobody, so this one succeeds.
        const file_lock after(name_policy::dos, dir.path("T.CIF").c_str());
        EXPECT_FALSE(after.in_use());
    }
    // The locks above ended with their block, so the name can be locked again.
    const file_lock again(name_policy::dos, dir.path("T.CIF").c_str());
    EXPECT_FALSE(again.in_use());
}

// Counts the calls of the hook below, which replaces the file on the first one only. A test that
// uses it must set this back to 0 first.
int replaced_count = 0;

// Another run puts its new file in place just as this one opens the old one.
void another_run_replaces(const char* path)
{
    // The first call sees 0 and goes on, the second sees 1 and returns, leaving the count at 2.
    // Replacing the file on each call would make every new try at the lock stale as well.
    if (replaced_count++ > 0)
        return;
    // Written under another name and then renamed, so the target's name passes to a different file
    // in one step, where writing in place would keep the same file and test nothing.
    const std::string temp = std::string(path) + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    std::fputs("their update", f);
    std::fclose(f);
    std::rename(temp.c_str(), path);
}

// A lock on the replaced file would guard something no other run can open by name. The lock must
// notice that the name now holds another file and try again.
TEST(FileLock, TheLockIsOnTheFileTheNameHoldsNotOneReplacedMeanwhile)
{
    temp_dir dir;
    dir.write_text("T.CIF", "old");
    replaced_count = 0;
    file_ops ops;
    ops.before_lock = another_run_replaces;
    set_file_ops(&ops);
    const file_lock lock(name_policy::dos, dir.path("T.CIF").c_str());
    // Cleared before the second lock, so that one runs without the hook and the count stays that
    // of the first.
    set_file_ops(nullptr);
    EXPECT_FALSE(lock.in_use());
    EXPECT_EQ(replaced_count, 2) << "opened again after the file was replaced";
    EXPECT_EQ(dir.read_text("T.CIF"), "their update");
    // What it holds is the file there now: a second lock on it finds it in use.
    const file_lock second(name_policy::dos, dir.path("T.CIF").c_str());
    EXPECT_TRUE(second.in_use());
}

TEST(FileLock, AFreeNameLockedIsPublishedOnlyWhileStillFree)
{
    temp_dir dir;
    {
        const file_lock lock(name_policy::dos, dir.path("NEW.CIF").c_str());
        EXPECT_FALSE(lock.in_use());
        // Written without asking for the lock, which does not stop a program that ignores it.
        dir.write_text("NEW.CIF", "another run's");
        // The name was free when it was locked, so replace_file may only create it here. Replacing
        // would destroy a file this run never saw.
        const file_outcome replaced =
            replace_file(name_policy::dos, dir.path("NEW.CIF").c_str(), [](FILE* f) { return writes(f, "ours"); });
        EXPECT_FALSE(replaced.ok());
        EXPECT_EQ(replaced.error.what, "another run created the file meanwhile");
        EXPECT_EQ(dir.read_text("NEW.CIF"), "another run's");
    }
    {
        // The same steps with nobody interfering: holding the lock on a free name must not keep
        // its own run from creating it.
        const file_lock lock(name_policy::dos, dir.path("FRESH.CIF").c_str());
        EXPECT_EQ(replace_file(name_policy::dos, dir.path("FRESH.CIF").c_str(), [](FILE* f) { return writes(f, "ours"); }).ok(), true);
        EXPECT_EQ(dir.read_text("FRESH.CIF"), "ours");
    }
    // Without the lock the name is replaced as always.
    EXPECT_EQ(replace_file(name_policy::dos, dir.path("NEW.CIF").c_str(), [](FILE* f) { return writes(f, "ours"); }).ok(), true);
    EXPECT_EQ(dir.read_text("NEW.CIF"), "ours");
    EXPECT_TRUE(temporaries(dir).empty());
}

// Runs the exit hooks from inside the writer, the moment at which a half-written temporary file
// exists, and expects them to remove it although its stream is still open.
TEST(Temporaries, TheFatalReportsExitHooksRemoveTheFileBeingWritten)
{
    temp_dir dir;
    dir.write_text("T.CIF", "old");
    EXPECT_EQ(replace_file(name_policy::dos, dir.path("T.CIF").c_str(),
                           [&](FILE* f) {
                               writes(f, "half");
                               EXPECT_EQ(temporaries(dir).size(), 1u);
                               run_exit_hooks();  // as the fatal report does before it ends the run
                               EXPECT_TRUE(temporaries(dir).empty());
                               // The temporary file has lost its name by now, so the writer
                               // reports failure and T.CIF must keep its old bytes.
                               return FALSE;
                           }).ok(),
              false);
    EXPECT_EQ(dir.read_text("T.CIF"), "old");
    EXPECT_TRUE(temporaries(dir).empty());
}

// Sets the name's times (a link's own) to an hour before now: before the run.
void age(const std::string& path)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // An hour is far enough back that the file counts as older than this run. Without it a
    // leftover would look like one written since the run began, which must stay.
    now.tv_sec -= 3600;
    const timespec times[2] = {now, now};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(Temporaries, AKilledRunsTemporaryFileGoesWithTheNextWriteIntoItsFolder)
{
    temp_dir dir;
    dir.write_text("T.CIF", "old");
    dir.write_text("outside", "kept");
    struct temporary_case {
        const char* what;
        const char* name;
        std::function<void(const std::string&)> make;
        bool removed;
    };
    // Set by the row that locks its file. It must stay open until the replacement is done, because
    // closing it would drop the lock and make that file look abandoned.
    int held = -1;  // a live writer's lock, as another run holds it
    // The first row is removable: old, unlocked, a regular file, and named with six characters
    // after the prefix. Every other row differs from it in one respect and must be kept: a lock, a
    // recent time, a link, a folder, or a name with eight characters instead of six.
    const temporary_case cases[] = {
        {"left by a killed run", ".fenview-aB3xY9",
         [&](const std::string& p) {
             dir.write_text(fs::path(p).filename(), "half");
             age(p);
         },
         true},
        {"another run's, still locked by it", ".fenview-live01",
         [&](const std::string& p) {
             dir.write_text(fs::path(p).filename(), "half");
             age(p);
             held = open(p.c_str(), O_RDONLY | O_CLOEXEC);
             ASSERT_GE(held, 0);
             ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
         },
         false},
        {"written since the run began", ".fenview-new001",
         [&](const std::string& p) { dir.write_text(fs::path(p).filename(), "half"); }, false},
        {"a link", ".fenview-link01",
         [&](const std::string& p) {
             // The link leads to a file outside the pattern, whose text is checked at the end in
             // case the cleaning followed it.
             ASSERT_EQ(symlink(dir.path("outside").c_str(), p.c_str()), 0);
             age(p);
         },
         false},
        {"a folder", ".fenview-dir001",
         [&](const std::string& p) {
             fs::create_directory(p);
             age(p);
         },
         false},
        {"no name mkostemp gives", ".fenview-toolong1",
         [&](const std::string& p) {
             dir.write_text(fs::path(p).filename(), "mine");
             age(p);
         },
         false},
    };
    for (const temporary_case& c : cases)
        c.make(dir.path(c.name));
    ASSERT_TRUE(replace_file(name_policy::exact, dir.path("T.CIF").c_str(), [&](FILE* f) {
                    // The run's own temporary file is locked while it is written.
                    const std::vector<std::string> now = temporaries(dir);
                    for (const std::string& n : now) {
                        // A name that is in no row can only be the temporary file of the
                        // replacement now running.
                        if (std::none_of(std::begin(cases), std::end(cases),
                                         [&](const temporary_case& c) { return n == c.name; })) {
                            // The file is opened anew because flock locks belong to an open file
                            // description: a second opening conflicts with the first even within
                            // one process. LOCK_NB makes the attempt fail at once where it would
                            // otherwise wait for this very run.
                            const int fd = open(dir.path(n).c_str(), O_RDONLY | O_CLOEXEC);
                            EXPECT_GE(fd, 0);
                            EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << n << " is not locked";
                            close(fd);
                        }
                    }
                    return writes(f, "new");
                }).ok());
    close(held);
    for (const temporary_case& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st {};
        // lstat looks at the name itself, so a link counts as present whatever it leads to, and a
        // failure means the name is gone.
        EXPECT_EQ(lstat(dir.path(c.name).c_str(), &st) != 0, c.removed);
    }
    EXPECT_EQ(dir.read_text("T.CIF"), "new");
    EXPECT_EQ(dir.read_text("outside"), "kept");
    // Of the six rows one is removed, which leaves five. A sixth name would be this run's own
    // temporary file.
    EXPECT_EQ(temporaries(dir).size(), std::size(cases) - 1) << "the run's own temporary file is gone";
}

TEST(DiagnosticFile, IsNeverOpenedThroughALinkNorEmptiedFirst)
{
    temp_dir dir;
    dir.write_text("precious.txt", "keep");
    ASSERT_EQ(symlink("precious.txt", dir.path("texerr.txt").c_str()), 0);
    // Opening through the link in a mode that empties the file would wipe precious.txt before a
    // single byte was written, so the call must give null and leave the text alone.
    EXPECT_EQ(dos_fopen_write(dir.path("texerr.txt").c_str(), "wt"), nullptr);
    EXPECT_EQ(dir.read_text("precious.txt"), "keep");
    // The screen snapshots too.
    ASSERT_EQ(symlink("precious.txt", dir.path("screen-0001.png").c_str()), 0);
    EXPECT_EQ(fopen_write_no_link(dir.path("screen-0001.png").c_str(), "wb"), nullptr);
    EXPECT_EQ(dir.read_text("precious.txt"), "keep");

    // The old text is longer than the new on purpose: if it were not emptied, the file would read
    // "newolder and longer report".
    dir.write_text("report.txt", "an older and longer report");
    FILE* f = dos_fopen_write(dir.path("report.txt").c_str(), "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(dir.read_text("report.txt"), "new");
}

}  // namespace
