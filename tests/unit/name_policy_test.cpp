// The files layer under the two name policies: names looked up, backups named and
// made, whole files read, outputs replaced in place of a link, and every failure
// told in what the call returns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The content callback of most tests here. Its result is what tells replace_file whether the new
// content was written in full.
boolean writes(FILE* f, const std::string& text)
{
    return file_write(f, text.data(), text.size());
}

TEST(NamePolicy, DosFindsAnyCaseAndBackslashesExactFindsTheNameAsTyped)
{
    temp_dir dir;
    dir.write_text("game/SAMPLE.CIF", "x");
    dir.write_text("odd\\name.cif", "y");  // a backslash in a Linux name
    struct lookup_case {
        const char* what;
        const char* name;    // under the folder
        const char* dos;     // what dos finds ("" for nothing)
        const char* exact;   // what exact finds
    };
    // The name with a backslash of its own is the reverse of the others: dos reads the backslash
    // as a separator and looks for a folder odd, which does not exist, while exact finds the file.
    const lookup_case cases[] = {
        {"the exact name", "game/SAMPLE.CIF", "game/SAMPLE.CIF", "game/SAMPLE.CIF"},
        {"another case of the file", "game/sample.cif", "game/SAMPLE.CIF", ""},
        {"another case of the folder", "GAME/SAMPLE.CIF", "game/SAMPLE.CIF", ""},
        {"a backslash as separator", "game\\SAMPLE.CIF", "game/SAMPLE.CIF", ""},
        {"a backslash as a byte of the name", "odd\\name.cif", "", "odd\\name.cif"},
        {"a free name", "game/OTHER.CIF", "", ""},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir.path(c.name);
        // An empty expectation stays empty and is not joined to the folder, since finding nothing
        // is told by an empty string and not by a path.
        const std::string dos = *c.dos ? dir.path(c.dos) : "";
        const std::string exact = *c.exact ? dir.path(c.exact) : "";
        EXPECT_EQ(find_existing(name_policy::dos, name.c_str()), dos);
        EXPECT_EQ(find_existing(name_policy::exact, name.c_str()), exact);
        // The two lookups must agree: a name is taken exactly when something is found for it.
        EXPECT_EQ(name_taken(name_policy::dos, name.c_str()), !dos.empty());
        EXPECT_EQ(name_taken(name_policy::exact, name.c_str()), !exact.empty());
    }
    // A new name: dos looks the folders up, exact takes it as it is.
    EXPECT_EQ(path_for_new(name_policy::dos, dir.path("GAME/NEW.CIF").c_str()), dir.path("game/NEW.CIF"));
    // No folder GAME exists here; the exact policy does not look and hands the name back
    // unchanged.
    EXPECT_EQ(path_for_new(name_policy::exact, dir.path("GAME/NEW.CIF").c_str()), dir.path("GAME/NEW.CIF"));
}

TEST(NamePolicy, ExactNeverWritesOrLocksAnotherCaseOfTheName)
{
    temp_dir dir;
    dir.write_text("SAMPLE.CIF", "six pictures");
    {
        // Both locks are held together until the end of the block, and are released before the
        // files are replaced below.
        const file_lock lock(name_policy::exact, dir.path("sample.cif").c_str());
        EXPECT_FALSE(lock.in_use());
        const file_lock other(name_policy::exact, dir.path("SAMPLE.CIF").c_str());
        EXPECT_FALSE(other.in_use()) << "the lock on sample.cif is no lock on SAMPLE.CIF";
    }
    ASSERT_TRUE(replace_file(name_policy::exact, dir.path("sample.cif").c_str(), [](FILE* f) {
                    return writes(f, "one picture");
                }).ok());
    EXPECT_EQ(dir.read_text("SAMPLE.CIF"), "six pictures");
    EXPECT_EQ(dir.read_text("sample.cif"), "one picture");
    // dos would have taken the other name.
    ASSERT_TRUE(replace_file(name_policy::dos, dir.path("Sample.Cif").c_str(), [](FILE* f) {
                    return writes(f, "by dos");
                }).ok());
    EXPECT_EQ(dir.read_text("SAMPLE.CIF"), "by dos");
}

// Plays another program that creates the file between the writing of the new content and its
// publication. The mode "wx" creates the file only if the name is free, so an existing file is
// never overwritten by this step.
void someone_takes_the_name(const char* target)
{
    FILE* f = std::fopen(target, "wx");
    if (f) {
        std::fputs("theirs", f);
        std::fclose(f);
    }
}

TEST(NamePolicy, AFreeNameIsPublishedOnlyWhileStillFree)
{
    // As on a file system that ignores case, where a new name can turn out taken.
    for (const name_policy policy : {name_policy::dos, name_policy::exact}) {
        SCOPED_TRACE(policy == name_policy::dos ? "dos" : "exact");
        temp_dir dir;
        file_ops ops;
        ops.before_publish = someone_takes_the_name;
        set_file_ops(&ops);
        const file_outcome written =
            replace_file(policy, dir.path("NEW.CIF").c_str(), [](FILE* f) { return writes(f, "ours"); });
        // The hooks are process-wide and point to a local object, so they are taken back before
        // that object goes out of scope.
        set_file_ops(nullptr);
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(written.error.code, EEXIST);
        EXPECT_EQ(dir.read_text("NEW.CIF"), "theirs");
        // The name is the only entry, so the refused content has left no temporary file behind.
        EXPECT_EQ(dir.list(), std::vector<std::string>{"NEW.CIF"});
    }
}

TEST(BackupNames, EachNamingAsItSays)
{
    struct naming_case {
        const char* file;
        name_policy policy;
        backup_naming naming;
        const char* backup;
    };
    // What counts as an extension depends on the policy. In game.d\NOEXT, dos sees a folder with a
    // dot and a file without one, and so adds .BAK; exact sees a single name whose last dot starts
    // the extension d\NOEXT, and replaces that. None of these files exists: the backup name is
    // worked out from the text alone.
    const naming_case cases[] = {
        {"game/SAMPLE.CIF", name_policy::dos, backup_naming::extension_replaced, "game/SAMPLE.BAK"},
        {"TEXTURE.210", name_policy::dos, backup_naming::extension_replaced, "TEXTURE.BAK"},
        {"game.d/NOEXT", name_policy::dos, backup_naming::extension_replaced, "game.d/NOEXT.BAK"},
        {"game.d\\NOEXT", name_policy::dos, backup_naming::extension_replaced, "game.d\\NOEXT.BAK"},
        {"game.d\\NOEXT", name_policy::exact, backup_naming::extension_replaced, "game.BAK"},
        {"game/SAMPLE.CIF", name_policy::exact, backup_naming::bak_added, "game/SAMPLE.CIF.bak"},
        {"TEXTURE.210", name_policy::exact, backup_naming::bak_added, "TEXTURE.210.bak"},
    };
    for (const naming_case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(backup_name_of(c.policy, c.file, c.naming), c.backup);
    }
}

TEST(Backups, ANameThatHoldsNoCopyOfTheFileIsNoBackup)
{
    struct there_case {
        const char* what;
        std::function<void(const temp_dir&)> make;  // puts something under A.CIF.bak
        backup_status status;
        std::string reason;
    };
    // A backup that exists is accepted without comparing its content, even through a link. What
    // cannot be a copy, such as a dangling link, a folder, or an empty file beside a full one, is
    // told apart with a reason, so the caller does not go on believing that a backup is there.
    const there_case cases[] = {
        {"nothing", [](const temp_dir&) {}, backup_status::made, ""},
        {"an older backup", [](const temp_dir& dir) { dir.write_text("A.CIF.bak", "older"); },
         backup_status::already_exists, ""},
        {"a link to an older backup",
         [](const temp_dir& dir) {
             dir.write_text("older", "older");
             // The target is relative to the folder of the link, so it names the file older
             // written just above.
             ASSERT_EQ(symlink("older", dir.path("A.CIF.bak").c_str()), 0);
         },
         backup_status::already_exists, ""},
        {"a link to nothing",
         [](const temp_dir& dir) { ASSERT_EQ(symlink("gone", dir.path("A.CIF.bak").c_str()), 0); },
         backup_status::not_a_copy, "it is a link to a file that does not exist"},
        {"a folder", [](const temp_dir& dir) { fs::create_directory(dir.path("A.CIF.bak")); },
         backup_status::not_a_copy, "it is a folder"},
        {"an empty file", [](const temp_dir& dir) { dir.write_text("A.CIF.bak", ""); }, backup_status::not_a_copy,
         "it is empty, and the file is not"},
        {"another case of the name (exact: another file)",
         [](const temp_dir& dir) { dir.write_text("A.CIF.BAK", "unrelated"); }, backup_status::made, ""},
    };
    for (const there_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write_text("A.CIF", "the file");
        c.make(dir);
        const backup_outcome made =
            back_up_file(name_policy::exact, dir.path("A.CIF").c_str(), backup_naming::bak_added);
        EXPECT_EQ(made.status, c.status);
        EXPECT_EQ(made.error.what, c.reason);
        if (c.status == backup_status::made) {
            EXPECT_EQ(dir.read_text("A.CIF.bak"), "the file");
        }
        // Checked in each case, as no outcome of a backup may change the file itself.
        EXPECT_EQ(dir.read_text("A.CIF"), "the file");
    }
    // An empty file's backup may be empty.
    temp_dir dir;
    dir.write_text("E.CIF", "");
    dir.write_text("E.CIF.bak", "");
    EXPECT_EQ(back_up_file(name_policy::exact, dir.path("E.CIF").c_str(), backup_naming::bak_added).status,
              backup_status::already_exists);
    // dos finds the other case: taken.
    dir.write_text("B.CIF", "b");
    dir.write_text("B.BAK", "b");
    EXPECT_EQ(back_up_file(name_policy::dos, dir.path("b.cif").c_str(), backup_naming::extension_replaced).status,
              backup_status::already_exists);
}

// Stands in for fwrite on a full disk: it reports no items written and leaves the reason in errno,
// where the caller has to pick it up.
size_t no_room(const void*, size_t, size_t, FILE*)
{
    errno = ENOSPC;
    return 0;
}

TEST(FileErrors, AFailingWritesReasonIsInWhatTheCallReturns)
{
    temp_dir dir;
    dir.write_text("A.CIF", "the file");
    file_ops ops;
    ops.write = no_room;
    set_file_ops(&ops);
    const file_outcome replaced =
        replace_file(name_policy::exact, dir.path("A.CIF").c_str(), [](FILE* f) { return writes(f, "new"); });
    // Made while the write still fails and before the first outcome is checked, so that outcome
    // must carry its own reason and cannot lean on errno.
    const backup_outcome backup = back_up_file(name_policy::exact, dir.path("A.CIF").c_str(), backup_naming::bak_added);
    set_file_ops(nullptr);
    EXPECT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error.code, ENOSPC);
    EXPECT_EQ(replaced.error.what, std::strerror(ENOSPC));
    EXPECT_EQ(backup.status, backup_status::failed);
    EXPECT_EQ(backup.error.what, std::strerror(ENOSPC));
    // Neither call may leave anything behind: no temporary file and no partly written backup,
    // which a later call could take for a real one.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"A.CIF"});
    // The next call starts from nothing: no reason left over from this one.
    EXPECT_TRUE(can_replace(name_policy::exact, dir.path("A.CIF").c_str()).error.what.empty());
}

TEST(ReplaceLinkItself, TheLinkIsReplacedAndWhatItPointsToIsUntouched)
{
    temp_dir dir;
    dir.write_text("victim.txt", "precious");
    fs::create_directory(dir.path("out"));
    // The target is resolved from the folder out, so it reaches victim.txt one level up. The
    // second link points to nothing, where following it would create a new file.
    ASSERT_EQ(symlink("../victim.txt", dir.path("out/X.png").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.path("out/Y.png").c_str()), 0);
    const replace_options outputs{.follow_links = false, .sync = false};
    for (const char* name : {"out/X.png", "out/Y.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(replace_file(name_policy::exact, dir.path(name).c_str(), [](FILE* f) { return writes(f, "png"); },
                                 outputs)
                        .ok());
        EXPECT_FALSE(fs::is_symlink(dir.path(name)));
        EXPECT_EQ(dir.read_text(name), "png");
    }
    EXPECT_EQ(dir.read_text("victim.txt"), "precious");
    // A file called nowhere would show up in this list if the dangling link had been followed, and
    // so would a leftover temporary file.
    EXPECT_EQ(dir.list("out"), (std::vector<std::string>{"X.png", "Y.png"}));
    // A folder in its place stays a folder.
    fs::create_directory(dir.path("out/Z.png"));
    EXPECT_FALSE(replace_file(name_policy::exact, dir.path("out/Z.png").c_str(), [](FILE* f) { return writes(f, "png"); },
                              outputs)
                     .ok());
    EXPECT_TRUE(fs::is_directory(dir.path("out/Z.png")));
}

TEST(ReadWholeFile, OnlyARegularFileOfAtMostTheSizeAskedIsRead)
{
    temp_dir dir;
    dir.write_text("A.CIF", "0123456789");
    fs::create_directory(dir.path("folder.cif"));
    ASSERT_EQ(mkfifo(dir.path("fifo.cif").c_str(), 0600), 0);
    struct read_case {
        const char* what;
        const char* name;
        name_policy policy;
        uint64_t most;
        int code;  // 0: read
    };
    // The file has ten bytes, so a limit of 10 just takes it and 9 refuses it. A FIFO gets the
    // same code as a folder, EISDIR.
    const read_case cases[] = {
        {"a file", "A.CIF", name_policy::exact, 10, 0},
        {"another case, dos", "a.cif", name_policy::dos, 10, 0},
        {"another case, exact", "a.cif", name_policy::exact, 10, ENOENT},
        {"larger than asked", "A.CIF", name_policy::exact, 9, EFBIG},
        {"a folder", "folder.cif", name_policy::exact, 10, EISDIR},
        {"a FIFO (never waited on)", "fifo.cif", name_policy::exact, 10, EISDIR},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand, so that the check below shows that a failed read empties the buffer
        // and leaves no old bytes in it.
        std::vector<uint8_t> bytes{1, 2, 3};
        uint64_t size = 0;
        const file_outcome read = read_whole_file(c.policy, dir.path(c.name).c_str(), c.most, bytes, &size);
        EXPECT_EQ(read.ok(), c.code == 0);
        EXPECT_EQ(read.error.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
        } else {
            EXPECT_TRUE(bytes.empty());
        }
        if (c.code == EFBIG) {
            // A file refused for its size still reports how large it is: 10 bytes against the 9
            // allowed.
            EXPECT_EQ(size, 10u);
        }
    }
}

}  // namespace
