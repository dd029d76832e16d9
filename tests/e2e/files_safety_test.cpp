// What a conversion does to the files around it, through the real program: a
// name taken by a file that cannot be read, links and hard links, a backup that
// appears while it is written, two runs on one file, a run ended by a signal or
// a size limit, the owner, mode, ACL and attributes of a replaced file, a file
// the user may not write, and a file system that cannot store modes. In every
// case nothing the user had is lost and no temporary file stays behind.
//
// Where the moment matters, the run happens in a forked child that calls the
// program's run() with the files layer's seam installed; elsewhere the built
// program runs, as the user nobody where permissions are the point.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "driver/run.h"
#include "flows_fixtures.h"
#include "platform/process/exit_hooks.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"

using namespace flows;

namespace {

namespace fs = std::filesystem;

// The ids are given as numbers, so no look-up in the user database is needed; they also go into
// the ACL entries and the owner checks below.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// ---- Fixtures ------------------------------------------------------------------------------

// A CIF file of six pictures of 20 x 10, a PCX picture of that size, the palette and the font.
std::vector<uint8_t> six_pictures()
{
    std::vector<picture> pics;
    for (unsigned i = 0; i < 6; ++i)
        pics.push_back(make_picture(20, 10, 10 + i));
    return picture_file(pics);
}

// An empty target leaves out only the CIF file, for tests that put a link, a texture file or
// nothing at that name. The picture, the palette and the font are put there in every case.
void put_fixture(const std::string& folder, const std::string& target = "T.CIF")
{
    fs::create_directories(folder);
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        // In the lambda ASSERT leaves only the lambda, so one file that cannot be made does not
        // keep the others from being tried.
        ASSERT_NE(f, nullptr) << name;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    if (!target.empty())
        put(target, six_pictures());
    // The picture has 20 x 10 = 200 pixels, the size of the pictures in T.CIF, so it can take the
    // place of one of them.
    put("PIC.PCX", pcx_file(20, 10, pixels(200, 99)));
    put("MAP.PAL", palette_bytes());
    fs::copy_file(built_font_path(), folder + "/smalthin.fnt", fs::copy_options::overwrite_existing);
}

std::vector<std::string> temporaries_in(const std::string& folder)
{
    std::vector<std::string> temps;
    // The files layer's temporary files are told by the start of their names. An empty result
    // after a run means that each was either put in place or removed.
    for (const std::string& n : names_in(folder))
        if (n.rfind(".fenview-", 0) == 0)
            temps.push_back(n);
    return temps;
}

// The keys that go with these arguments answer the conversion question first and the backup
// question second: "yn" converts without a backup, "yy" with one. Further keys are there for
// questions that a test expects not to be asked.
const std::vector<std::string> convert_args = {"T.CIF", "/N", "/B:PIC.PCX", "/S:2"};

// T.CIF after position 2 took the PCX picture, as a run in a plain folder makes it.
std::vector<uint8_t> converted_at(const std::string& position)
{
    // The expected bytes come from the program itself, run where nothing disturbs it, so the tests
    // compare a disturbed run with a quiet one and need no stored file. Each call gets a fresh
    // folder, or a second call would convert a file already converted.
    temp_dir plain;
    put_fixture(plain.root());
    const run_result r = run_fenview(plain.root(), {"T.CIF", "/N", "/B:PIC.PCX", "/S:" + position}, with_keys("yn"));
    EXPECT_NE(r.out.find("successfully written!"), std::string::npos) << r.out;
    return plain.read("T.CIF");
}

// ---- Runs ----------------------------------------------------------------------------------

// A folder of `work` that the user nobody owns, with the fixture in it.
std::string nobody_folder(const temp_dir& work)
{
    // The user nobody must be able to pass through the temporary folder to reach "mine" below it.
    chmod(work.root().c_str(), 0755);
    const std::string folder = work.path("mine");
    put_fixture(folder);
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_EQ(chown(e.path().c_str(), nobody, nogroup), 0) << e.path();
    // The folder itself has to belong to nobody too, since a run makes its temporary files and
    // backups in it and renames them there.
    EXPECT_EQ(chown(folder.c_str(), nobody, nogroup), 0) << folder;
    return folder;
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would end only the helper, and the test would go on to use an empty result.
#define SKIP_UNLESS_RUN(r)                                                                            \
    if (!(r))                                                                                         \
    GTEST_SKIP() << "the program could not be run as the user nobody here (as root the test drops " \
                    "its privileges, which needs root and a temporary folder all users may enter)"

// When the pipes cannot be set up, the result stays at status -1 and signal 0. No run that really
// ended gives this pair, so a check on the status or the signal fails.
struct seamed_run {
    int status = -1;  // exit status, -1 when a signal ended it
    int signal = 0;
    std::string out;  // standard output and standard error together
};

// The program's run() in a forked child of this test, `before` called first (it
// installs the seam); keys on standard input from a pipe.
seamed_run run_with_seam(const std::string& folder, const std::vector<std::string>& args, const std::string& keys,
                         const std::function<void()>& before)
{
    seamed_run result;
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return result;
    // The keys are written before there is a reader, so they must fit into the pipe's buffer; the
    // few bytes the tests send do.
    if (write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        return result;
    // This is closed before the fork so that the child holds no write end of its own input. It
    // then sees the end of input after the last key, where it would otherwise wait for ever.
    close(in[1]);
    // Text still in the stdio buffers would be copied by the fork and written twice, once by the
    // test and once by the child into the pipe.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Errors go into the same pipe as the output, so their order is kept, and the tests look
        // for warnings in out as well.
        dup2(out[1], 2);
        close(in[0]);
        close(out[0]);
        close(out[1]);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT leaves no core file in the folder
        // The child must never return into the test framework, which would run the rest of the
        // tests a second time. Each way out of this block is therefore _exit or the end by a
        // signal.
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("FENVIEW_SCREEN", "none", 1);
        unsetenv("FENVIEW_HEAP_LIMIT");
        // The seam is installed after the fork, so it changes the child alone: the test process,
        // and the next child forked from it, keep the real file operations.
        before();
        std::vector<std::string> strings{"fenview"};
        strings.insert(strings.end(), args.begin(), args.end());
        // argv points into the strings, so nothing may be added to that vector from here on. The
        // null pointer at the end is what C programs expect after the last argument.
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        static run_state state;
        const int status = run(static_cast<int>(strings.size()), argv.data(), state);
        // _exit runs no exit handlers and flushes no stdio buffers, so both are done by hand: the
        // hooks first, since they may still print, then the flush.
        run_exit_hooks();
        std::fflush(nullptr);
        _exit(status);
    }
    close(in[0]);
    // As long as the parent holds a write end, the read below never meets the end of the output,
    // even after the child is gone.
    close(out[1]);
    // Reading comes before waiting. A child that fills the pipe stops until someone reads, and a
    // parent already in waitpid would then wait for ever.
    result.out = read_to_end(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

// Hits do not overlap here, as the search goes on behind the last one. The part must not be empty:
// the position would then never move, and the loop would not end.
size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// ---- A name that is taken is not a name that can be read -------------------------------------

TEST(TakenNames, ATargetThatCannotBeReadIsNeitherReplacedNorTakenForMissing)
{
    struct taken_case {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        std::string shows;
    };
    const taken_case cases[] = {
        {"a conversion is refused before any question", convert_args, "yyyy",
         "\nCannot convert into T.CIF: the file could not be read, so it is left as it is.\n"},
        {"a view says it could not be loaded, not that it is missing", {"T.CIF", "/N"}, "\r",
         "BUG: Could not load image!"},
    };
    for (const taken_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir work;
        const std::string folder = nobody_folder(work);
        // The user may write the file but not read it, so trying to open it for reading fails
        // although the name is taken. The test tells this apart from a missing file, for which a
        // conversion would make a new one.
        chmod((folder + "/T.CIF").c_str(), 0200);  // its owner may write it, not read it
        const std::vector<std::string> before = names_in(folder);
        const auto r = run_prepared(become_nobody, folder, c.args, c.keys);
        SKIP_UNLESS_RUN(r);
        expect_in_order(r->out, {c.shows});
        // There are four "y" waiting on the input, so a question, had one been asked, would have
        // been answered with yes. That none appears shows that the refusal comes first.
        EXPECT_EQ(r->out.find("[y/n]?"), std::string::npos) << r->out;
        EXPECT_EQ(r->out.find("not found"), std::string::npos) << r->out;
        EXPECT_EQ(file_bytes(folder + "/T.CIF"), six_pictures()) << "all six pictures are still there";
        EXPECT_EQ(names_in(folder), before) << "no backup, no temporary file";
    }
}

TEST(TakenNames, AnExportOntoAFolderSaysItIsAFolder)
{
    temp_dir dir;
    put_fixture(dir.root());
    fs::create_directories(dir.path("OUT1.PCX"));  // the first picture's export name
    // The first "y" accepts the export of picture 1, the second the overwriting of OUT1.PCX. The
    // program sees that the name is taken, but not that it is a folder until it opens it.
    const run_result r = run_fenview(dir.root(), {"T.CIF", "/N", "/B:OUT.PCX"}, with_keys("yy"));
    EXPECT_EQ(r.status, exit_fatal);
    expect_in_order(r.out, {"File OUT1.PCX already exists. Overwrite? [y/n]?",
                            "System Error Code = Is a directory (21)", "BUG: Could not open file!\n    wb - 'OUT1.PCX'"});
    EXPECT_TRUE(fs::is_empty(dir.path("OUT1.PCX")));
}

// ---- Links ---------------------------------------------------------------------------------

TEST(Links, AConversionThroughALinkReplacesTheFileItPointsToAndKeepsTheLink)
{
    temp_dir work;
    put_fixture(work.path("game"));
    put_fixture(work.path("here"), "");
    // The text of a link is resolved from the folder the link is in, so "../game" leads from here
    // to game, whatever the current folder is.
    ASSERT_EQ(symlink("../game/T.CIF", work.path("here/T.CIF").c_str()), 0);

    const run_result r = run_fenview(work.path("here"), convert_args, with_keys("yy"));
    expect_in_order(r.out, {"\nBackup T.BAK successfully written.", "\nImage File T.CIF successfully written!\n"});
    EXPECT_TRUE(fs::is_symlink(work.path("here/T.CIF"))) << "the link stays";
    EXPECT_EQ(fs::read_symlink(work.path("here/T.CIF")), "../game/T.CIF");
    // Had the new file simply been renamed onto T.CIF in here, it would have replaced the link,
    // and the file in game would still hold the old pictures.
    EXPECT_EQ(work.read("game/T.CIF"), converted_at("2")) << "the file it points to has the new picture";
    EXPECT_FALSE(fs::is_symlink(work.path("here/T.BAK")));
    EXPECT_EQ(work.read("here/T.BAK"), six_pictures()) << "the backup goes where its name says";
    EXPECT_FALSE(work.exists("game/T.BAK"));
    // Both folders are checked, because the name given lies in one and the file replaced in the
    // other.
    EXPECT_TRUE(temporaries_in(work.path("here")).empty());
    EXPECT_TRUE(temporaries_in(work.path("game")).empty());
}

TEST(Links, ALinkToNothingIsRefusedAndLeftAsItIs)
{
    struct dangling_case {
        const char* what;
        std::vector<std::string> args;
        std::string shows;
    };
    const dangling_case cases[] = {
        {"the conversion's target", convert_args,
         "\nCannot convert into T.CIF: it is a link to a file that does not exist, so it is left as it is.\n"},
    };
    for (const dangling_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // The fixture leaves the name T.CIF free, so that the link can take it.
        put_fixture(dir.root(), "");
        ASSERT_EQ(symlink("gone.cif", dir.path("T.CIF").c_str()), 0);
        const std::vector<std::string> before = names_in(dir.root());
        const run_result r = run_fenview(dir.root(), c.args, with_keys("yyy"));
        // The refusal does not stop the run: the closing report still comes, and the failure shows
        // in the exit status.
        expect_in_order(r.out, {c.shows, "Comparing Initial/Final"});
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_TRUE(fs::is_symlink(dir.path("T.CIF")));
        EXPECT_EQ(names_in(dir.root()), before) << "nothing created: not the link's file, no backup";
    }
}

TEST(Links, TheTextureReportIsNeverWrittenThroughALink)
{
    temp_dir dir;
    put_fixture(dir.root(), "");
    dir.write("T.210", texture_file("WALLS", three_texture_pictures(), {9, 8, 7}));
    dir.write_text("precious.txt", "keep me");
    ASSERT_EQ(symlink("precious.txt", dir.path("texerr.txt").c_str()), 0);

    // Each Enter moves past one of the three pictures.
    const run_result r = run_fenview(dir.root(), {"T.210", "/N"}, with_keys("\r\r\r"));
    // Reaching picture 3 of 3 shows that the link cost only the report; otherwise an early end of
    // the run could also explain why precious.txt is unchanged.
    EXPECT_NE(r.out.find("T.210 #3 of 3"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read_text("precious.txt"), "keep me") << "neither emptied nor written";
    EXPECT_TRUE(fs::is_symlink(dir.path("texerr.txt")));

    // A report that is a plain file is written as always.
    fs::remove(dir.path("texerr.txt"));
    // The remove above takes away the link and not the file behind it, so this write makes a plain
    // file of that name and does not go through to precious.txt.
    dir.write_text("texerr.txt", "an older report that is much longer than the new one ...................");
    run_fenview(dir.root(), {"T.210", "/N"}, with_keys("\r\r\r"));
    EXPECT_EQ(dir.read_text("texerr.txt").find("older report"), std::string::npos);
    EXPECT_NE(dir.read_text("texerr.txt").find("FOUND THT"), std::string::npos) << dir.read_text("texerr.txt");
}

TEST(HardLinks, TheNameConvertedIntoGetsTheNewPictureAndTheOtherNamesKeepTheOld)
{
    temp_dir dir;
    put_fixture(dir.root());
    // Both names now stand for one file. A conversion puts a new file under the name T.CIF instead
    // of writing into the old one, so the two names part, which is what the warning announces.
    ASSERT_EQ(link(dir.path("T.CIF").c_str(), dir.path("OTHER.CIF").c_str()), 0);

    const run_result r = run_fenview(dir.root(), convert_args, with_keys("yn"));
    // Comparing the whole of standard error shows that nothing but this one warning was printed.
    EXPECT_EQ(r.err, "\nWarning: T.CIF has 2 names; this name gets the new file, the other names keep the old one.\n");
    EXPECT_NE(r.out.find("\nImage File T.CIF successfully written!\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("T.CIF"), converted_at("2"));
    EXPECT_EQ(dir.read("OTHER.CIF"), six_pictures());
}

// ---- The backup ----------------------------------------------------------------------------

const std::vector<uint8_t> their_backup = {'t', 'h', 'e', 'i', 'r', 's'};

// Another run's backup, made between the check that the name is free and the publish.
void another_backup_appears(const char* target)
{
    const std::string name(target);
    // The seam is called for each file about to be put in place, with its path; only the one
    // ending in T.BAK is of interest here. The length is tested first because size() - 5 would
    // wrap round for a shorter name.
    if (name.size() < 5 || name.compare(name.size() - 5, 5, "T.BAK") != 0)
        return;
    // O_EXCL creates the file only if the name is still free, so this never overwrites a backup
    // that is already there.
    const int fd = open(target, O_WRONLY | O_CREAT | O_EXCL, 0644);
    // The "!" in front of write makes the result count as used; a plain cast to void does not
    // quiet GCC's warning about an ignored result.
    if (fd >= 0) {
        (void)!write(fd, their_backup.data(), their_backup.size());
        close(fd);
    }
}

TEST(BackupRace, ABackupThatAppearsWhileItIsWrittenIsNeverReplaced)
{
    temp_dir dir;
    put_fixture(dir.root());
    // The third "y" is there for a question after the failed backup: whatever it answers, T.CIF
    // must stay as it was.
    const seamed_run r = run_with_seam(dir.root(), convert_args, "yyy", [] {
        // The files layer gets the address of ops and uses it while run() is at work, after this
        // lambda has returned, so ops has to be static.
        static file_ops ops;
        ops.before_publish = another_backup_appears;
        set_file_ops(&ops);
    });
    EXPECT_NE(r.out.find("T.BAK already exists"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Backup T.BAK successfully written."), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("T.BAK"), their_backup) << "the other run's backup is kept";
    EXPECT_EQ(dir.read("T.CIF"), six_pictures()) << "and without a backup of its own the file is not replaced";
    EXPECT_TRUE(temporaries_in(dir.root()).empty());
}

// ---- Two runs on one file ------------------------------------------------------------------

TEST(TargetLock, ASecondRunFindsTheFileInUseAndWritesNothing)
{
    struct lock_case {
        const char* what;
        const char* target;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> pcx;
    };
    // The texture file takes its own picture of 8 x 2 = 16 pixels, where the CIF file takes one of
    // 20 x 10. Both kinds of file have to respect the lock.
    const lock_case cases[] = {
        {"a CIF file", "T.CIF", six_pictures(), pcx_file(20, 10, pixels(200, 99))},
        {"a texture file", "T.210", texture_file("WALLS", three_texture_pictures(), {9, 8, 7}),
         pcx_file(8, 2, pixels(16, 99))},
    };
    for (const lock_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        put_fixture(dir.root(), "");
        dir.write(c.target, c.bytes);
        dir.write("PIC.PCX", c.pcx);
        const std::vector<std::string> before = names_in(dir.root());
        // The other run: it holds the file from before it reads it until it is replaced.
        const int other = open(dir.path(c.target).c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        // flock locks belong to the open file, not to the process or the user, so the lock held
        // here does shut out the program that opens T.CIF for itself. It works on a descriptor
        // opened for reading only.
        ASSERT_EQ(flock(other, LOCK_EX), 0);

        const run_result r = run_fenview(dir.root(), {c.target, "/N", "/B:PIC.PCX", "/S:1"}, with_keys("yyy"));
        close(other);
        EXPECT_NE(r.out.find(std::string("\nCannot convert into ") + c.target +
                             ": the file is in use by another run; nothing is written.\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("[y/n]?"), std::string::npos) << "no question is asked";
        EXPECT_EQ(r.status, exit_failed);
        EXPECT_EQ(dir.read(c.target), c.bytes);
        // The names are compared as a whole, so any file the refused run had left would show,
        // whatever it is called.
        EXPECT_EQ(names_in(dir.root()), before) << "no backup, no report, no temporary file";
    }
}

// The second run, started while the first is about to put its file in place.
std::string second_folder;
// The transcript is the name of a file, because second_run_starts works in the forked child:
// whatever it stored in a variable there would be lost to the test.
std::string second_transcript;
// The seam passes on nothing but the target's path, so the rest of what the second run needs
// stands in these variables. A test must set them before run_with_seam, since the child sees the
// values as they are at the fork.
std::vector<std::string> second_args = {"T.CIF", "/N", "/B:PIC.PCX", "/S:3"};
std::string second_keys = "yn";

void second_run_starts(const char* target)
{
    const std::string name(target);
    // Other files being put in place, such as a backup, do not start the second run.
    if (name.size() < 5 || name.compare(name.size() - 5, 5, "T.CIF") != 0)
        return;
    // This call returns only when the second run has ended, while the first stands still just
    // before its publish. The two therefore overlap the same way every time, with no waiting and
    // no luck with the timing.
    const run_result r = run_fenview(second_folder, second_args, with_keys(second_keys));
    FILE* f = std::fopen(second_transcript.c_str(), "wb");
    if (f) {
        std::fwrite(r.out.data(), 1, r.out.size(), f);
        std::fclose(f);
    }
}

TEST(TargetLock, TwoConversionsOfOneFileAtOnceLoseNoUpdate)
{
    temp_dir dir;
    // The transcript goes into a folder of its own, so that it is not among the files the runs
    // work on.
    temp_dir side;
    put_fixture(dir.root());
    second_folder = dir.root();
    second_transcript = side.path("second");

    // The first run converts position 2; as it publishes, the second tries position 3.
    const seamed_run first = run_with_seam(dir.root(), convert_args, "yn", [] {
        static file_ops ops;
        ops.before_publish = second_run_starts;
        set_file_ops(&ops);
    });
    EXPECT_NE(first.out.find("\nImage File T.CIF successfully written!\n"), std::string::npos) << first.out;
    const std::string second = side.read_text("second");
    EXPECT_NE(second.find("the file is in use by another run; nothing is written."), std::string::npos) << second;
    EXPECT_EQ(dir.read("T.CIF"), converted_at("2")) << "the first run's picture is in";

    // Told the file was in use, the user runs again: both pictures are in the file.
    const run_result again = run_fenview(dir.root(), {"T.CIF", "/N", "/B:PIC.PCX", "/S:3"}, with_keys("yn"));
    EXPECT_NE(again.out.find("successfully written!"), std::string::npos) << again.out;
    // What both conversions together should give is made by doing them one after the other in a
    // folder of its own. Had either update been lost, position 2 or 3 would differ.
    temp_dir plain;
    put_fixture(plain.root());
    run_fenview(plain.root(), convert_args, with_keys("yn"));
    run_fenview(plain.root(), {"T.CIF", "/N", "/B:PIC.PCX", "/S:3"}, with_keys("yn"));
    EXPECT_EQ(dir.read("T.CIF"), plain.read("T.CIF"));
    EXPECT_TRUE(temporaries_in(dir.root()).empty());
}

// A file that does not exist yet cannot be locked, so here both runs get as far as publishing. The
// later one must notice that the name has been taken in the meantime, and give way.
TEST(TargetLock, TwoConversionsIntoANewFileAtOnceReplaceNothing)
{
    temp_dir dir;
    temp_dir side;
    put_fixture(dir.root(), "");
    // The two runs use different pixel values, 99 and 42, so the bytes of T.CIF tell whose file it
    // is.
    dir.write("OTHER.PCX", pcx_file(20, 10, pixels(200, 42)));
    second_folder = dir.root();
    second_transcript = side.path("second");
    second_args = {"T.CIF", "/N", "/B:OTHER.PCX", "/S:1"};
    // One key is enough: with no old file there is no backup question.
    second_keys = "y";

    // The first run creates T.CIF; as it publishes, the second creates T.CIF from another picture.
    const seamed_run first = run_with_seam(dir.root(), {"T.CIF", "/N", "/B:PIC.PCX", "/S:1"}, "y", [] {
        static file_ops ops;
        ops.before_publish = second_run_starts;
        set_file_ops(&ops);
    });
    const std::string second = side.read_text("second");
    EXPECT_NE(second.find("\nImage File T.CIF successfully written!\n"), std::string::npos) << second;
    expect_in_order(first.out,
                    {"\nImage File T.CIF WAS NOT successfully written!\nanother run created the file meanwhile\n"});
    // The first run had a picture to write and could not, so it ends as a failure although a file
    // T.CIF is there.
    EXPECT_EQ(first.status, exit_failed);
    temp_dir plain;
    put_fixture(plain.root(), "");
    plain.write("OTHER.PCX", pcx_file(20, 10, pixels(200, 42)));
    run_fenview(plain.root(), {"T.CIF", "/N", "/B:OTHER.PCX", "/S:1"}, with_keys("y"));
    EXPECT_EQ(dir.read("T.CIF"), plain.read("T.CIF")) << "the second run's file is not replaced";
    EXPECT_TRUE(temporaries_in(dir.root()).empty());
}

// ---- Ways out in the middle of a write -----------------------------------------------------

int signal_to_raise = 0;
// This becomes true only in the forked child. The copy in the test process stays false, so each
// further run of the loop raises its signal again.
bool raised = false;

// The first write of the new file: the run is ended right there.
size_t write_then_signal(const void* data, size_t size, size_t count, FILE* f)
{
    // The signal is raised once, before any byte goes out: by then the temporary file is already
    // open and has to be removed on the way out.
    if (!raised) {
        raised = true;
        raise(signal_to_raise);
    }
    return std::fwrite(data, size, count, f);
}

// Stands for the terminal's handler: it must still run, and the run still end by the signal.
void earlier_handler(int sig)
{
    (void)!write(STDOUT_FILENO, "[terminal put back]", 19);
    // The default action is put back first; otherwise the raise would only lead into this handler
    // again, and the run would not end by the signal. The message above goes out through write(),
    // because stdio may not be used in a signal handler; 19 is its length.
    signal(sig, SIG_DFL);
    raise(sig);
}

TEST(EndedByASignal, TheTemporaryFileGoesAndTheTargetIsWhole)
{
    // Each signal is tried with and without an earlier handler, eight runs in all, each in its own
    // folder and its own child.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (const bool with_earlier_handler : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (with_earlier_handler ? ", after the terminal's handler" : ""));
            temp_dir dir;
            put_fixture(dir.root());
            const std::vector<std::string> before = names_in(dir.root());
            signal_to_raise = sig;
            const seamed_run r = run_with_seam(dir.root(), convert_args, "yn", [&] {
                // This handler is in place before run() begins. The program's own handler must
                // therefore remember it and pass the signal on after removing the temporary file.
                if (with_earlier_handler)
                    signal(sig, earlier_handler);
                static file_ops ops;
                ops.write = write_then_signal;
                set_file_ops(&ops);
            });
            // The run must really end by the signal, not exit with a number, so that a shell sees
            // it and makes 128 + 2 = 130 out of SIGINT.
            EXPECT_EQ(r.signal, sig) << "the run ends as the signal asks (130 for Ctrl-C)\n" << r.out;
            EXPECT_EQ(names_in(dir.root()), before) << "no temporary file is left";
            EXPECT_EQ(dir.read("T.CIF"), six_pictures());
            // Comparing with the flag checks both ways: the text must be there with the handler,
            // and must not be there without it.
            EXPECT_EQ(r.out.find("[terminal put back]") != std::string::npos, with_earlier_handler) << r.out;
        }
    }
}

// A signal that comes while the system writes to a regular file is acted on only
// when that write returns. The seam holds Ctrl-C back for the length of each write,
// as the system does, and notes how many bytes went out before the run ended.
std::string bytes_out_file;
size_t bytes_out = 0;

size_t write_while_interrupted(const void* data, size_t size, size_t count, FILE* f)
{
    sigset_t interrupt;
    sigset_t saved;
    sigemptyset(&interrupt);
    // While SIGINT is blocked, a raise only marks it as pending; nothing happens until the old
    // mask is put back at the end.
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &saved);
    // bytes_out is 0 only before the first piece, so there is one Ctrl-C per run, not one per
    // piece.
    if (bytes_out == 0)
        raise(SIGINT);  // Ctrl-C, as the first write of the new file begins
    const size_t written = std::fwrite(data, size, count, f);
    // fwrite returns the number of items, so it takes the item size to make bytes of it.
    bytes_out += written * size;
    // The total is written to a file after each piece because the child is about to end and its
    // variables with it. O_TRUNC keeps the digits of an earlier total from staying behind.
    const std::string text = std::to_string(bytes_out);
    const int fd = open(bytes_out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        (void)!write(fd, text.data(), text.size());
        close(fd);
    }
    // The pending Ctrl-C is delivered here, before sigprocmask returns. The note of the bytes must
    // come before this line, or the run would end without leaving it.
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    return written;
}

TEST(EndedByASignal, CtrlCInALargeWriteEndsTheRunWithoutWaitingForTheRest)
{
    temp_dir dir;
    temp_dir side;
    put_fixture(dir.root(), "");
    // This is 8 x 1024 x 1024 = 8,388,608 bytes, far more than one piece of the write should hold.
    constexpr size_t tail_bytes = size_t{8} << 20;
    const std::vector<uint8_t> texture = texture_file("WALLS", three_texture_pictures(), pixels(tail_bytes, 5));
    dir.write("T.210", texture);
    dir.write("PIC.PCX", pcx_file(8, 2, pixels(16, 99)));
    bytes_out_file = side.path("bytes_out");

    const seamed_run r = run_with_seam(dir.root(), {"T.210", "/N", "/B:PIC.PCX", "/S:1"}, "yn", [] {
        static file_ops ops;
        ops.write = write_while_interrupted;
        set_file_ops(&ops);
    });
    EXPECT_EQ(r.signal, SIGINT) << r.out;
    // The "0" in front turns empty text into the number 0, so that the check below fails with a
    // value instead of stoul throwing. Before other digits it changes nothing: "0512" is read as
    // 512.
    const size_t out = std::stoul("0" + side.read_text("bytes_out"));
    EXPECT_GT(out, 0u);
    // The limit is 2,097,152 bytes. A file written in one call would count more than 8 million and
    // fail, while the exact size of a piece stays open.
    EXPECT_LE(out, tail_bytes / 4) << "the file goes out in pieces, and Ctrl-C is acted on after the first";
    EXPECT_EQ(dir.read("T.210"), texture);
    EXPECT_TRUE(temporaries_in(dir.root()).empty());
}

TEST(FileSizeLimit, AWriteOverTheLimitIsReportedAndTheTargetKept)
{
    temp_dir dir;
    put_fixture(dir.root());
    const std::vector<std::string> before = names_in(dir.root());
    const auto r = run_prepared(
        [] {
            // The limit of 512 bytes is set in the child's own process before the program starts,
            // so the test can still write files of any size.
            const rlimit limit{512, 512};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        dir.root(), convert_args, "yy");
    ASSERT_TRUE(r);
    // By default, going over the limit sends SIGXFSZ, which kills the process. Only when that
    // signal is held off does the write fail with "File too large", so that the program can clean
    // up and report it.
    EXPECT_EQ(r->signal, 0) << "not killed by SIGXFSZ";
    EXPECT_EQ(r->status, exit_failed);
    expect_in_order(r->out, {"\nError: Could not create backup T.BAK. Continue [y/n]?", "\nFile too large"});
    EXPECT_EQ(dir.read("T.CIF"), six_pictures());
    EXPECT_EQ(names_in(dir.root()), before);

    const auto no_backup = run_prepared(
        [] {
            const rlimit limit{512, 512};
            return setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        dir.root(), convert_args, "yn");
    // This run declines the backup, so the limit is met by the new T.CIF itself and not by its
    // backup.
    ASSERT_TRUE(no_backup);
    expect_in_order(no_backup->out, {"\nImage File T.CIF WAS NOT successfully written!\nFile too large\n"});
    EXPECT_EQ(dir.read("T.CIF"), six_pictures());
    EXPECT_EQ(names_in(dir.root()), before);
}

// ---- What the file was, it stays -----------------------------------------------------------

// An ACL in the form of its extended attribute: the owner rw, nobody r, the group
// `group` (4 read, 0 nothing), the mask r, others nothing (the mode then reads 0640
// whatever the group may do).
std::vector<uint8_t> acl_bytes(unsigned group = 4)
{
    // After the version come five entries of a tag, the rights and an id, 8 bytes each, 44 bytes
    // in all. 0xFFFFFFFF stands where an entry has no id. The system accepts the entries only in
    // this order, and wants a mask as soon as a user is named.
    byte_builder b;
    b.u32(2);                          // the version
    b.u16(0x01).u16(6).u32(0xFFFFFFFF);  // the owner
    b.u16(0x02).u16(4).u32(nobody);      // the user nobody
    b.u16(0x04).u16(group).u32(0xFFFFFFFF);  // the group
    b.u16(0x10).u16(4).u32(0xFFFFFFFF);  // the mask
    b.u16(0x20).u16(0).u32(0xFFFFFFFF);  // others
    return b.bytes;
}

std::vector<uint8_t> attribute(const std::string& path, const char* name)
{
    // A size of 0 asks only for the length of the value, so that the buffer can be made to fit. An
    // attribute that is missing, one that is empty and one that changed between the two calls all
    // give an empty result.
    const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0)
        return {};
    std::vector<uint8_t> value(static_cast<size_t>(size));
    if (getxattr(path.c_str(), name, value.data(), value.size()) != size)
        return {};
    return value;
}

// ---- A write that fails is no success ---------------------------------------------------

size_t write_to_full_disk(const void*, size_t, size_t, FILE*)
{
    // The reason must be in errno, since the program's message takes its text from there.
    // Returning 0 items is how fwrite reports that nothing was written.
    errno = ENOSPC;
    return 0;
}

// `fenview T.CIF /B:NEW.PCX /S:2 && rm NEW.PCX` must keep the picture when the
// write fails: the run still ends with its closing report, and with the failure's
// status. Declining writes nothing and is no failure.
TEST(FailedWrites, TheRunThatGoesOnToItsClosingReportFails)
{
    struct status_case {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        std::string shows;
        int status;
    };
    // The export answers "y" six times and is checked on NEW6.PCX, the last one: a failed picture
    // must not keep the run from trying the rest. The seam fails every write, so the three
    // declining cases can end with exit_done only if they write nothing.
    const status_case cases[] = {
        {"the conversion's write", convert_args, "yn",
         "\nImage File T.CIF WAS NOT successfully written!\nNo space left on device\n", exit_failed},
        {"an export's write", {"T.CIF", "/N", "/B:NEW.PCX"}, "yyyyyy",
         "\nCould not write NEW6.PCX! Any earlier file of that name is unchanged.\nNo space left on device",
         exit_failed},
        {"N at the conversion question", convert_args, "n", "(Position #2) [y/n]?", exit_done},
        {"Esc at the backup question", convert_args, "y\x1b", "Make Backup? [y/n]?", exit_done},
        {"N at every export question", {"T.CIF", "/N", "/B:NEW.PCX"}, "nnnnnn", "NEW6.PCX [y/n]?", exit_done},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        put_fixture(dir.root());
        const std::vector<std::string> before = names_in(dir.root());
        const seamed_run r = run_with_seam(dir.root(), c.args, c.keys, [] {
            static file_ops ops;
            ops.write = write_to_full_disk;
            set_file_ops(&ops);
        });
        expect_in_order(r.out, {c.shows, "Comparing Initial/Final"});
        EXPECT_EQ(r.out.find("BUG:"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(dir.read("T.CIF"), six_pictures());
        EXPECT_EQ(names_in(dir.root()), before) << "nothing new, no temporary file";
    }
}

TEST(WhatItWas, OwnerGroupModeAclAndAttributesStayAndTheBackupIsAsPrivate)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root";
    struct kept_case {
        const char* what;
        mode_t mode;
        std::vector<uint8_t> acl;  // empty: none
    };
    // In the last case the mode reads 0640 because its middle digit shows the mask, but the ACL
    // gives the group nothing. A backup made from the mode alone would let the group read what it
    // may not read in T.CIF.
    const kept_case cases[] = {
        {"a file with an ACL and an attribute", 0640, acl_bytes()},
        {"a private file", 0600, {}},
        {"a private file that one other user may read", 0640, acl_bytes(0)},
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        put_fixture(dir.root());
        const std::string target = dir.path("T.CIF");
        ASSERT_EQ(chown(target.c_str(), nobody, nogroup), 0);
        // The mode is set before the ACL: a chmod on a file with an ACL changes its mask, so the
        // other order could alter the entries under test.
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        const std::string origin = "the game folder";
        if (setxattr(target.c_str(), "user.origin", origin.data(), origin.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no extended attributes";
        if (!c.acl.empty() &&
            setxattr(target.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no ACLs";
        // The ACL is read back from the file rather than taken from c.acl, so the comparison is
        // with what the system really stored; for a file without one this is empty.
        const std::vector<uint8_t> acl = attribute(target, "system.posix_acl_access");

        const run_result r = run_fenview(dir.root(), convert_args, with_keys("yy"));
        expect_in_order(r.out, {"\nBackup T.BAK successfully written.", "\nImage File T.CIF successfully written!\n"});
        // Run as root, everything can be kept, so there must be no warning.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.read("T.CIF"), converted_at("2"));
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody);
        EXPECT_EQ(st.st_gid, nogroup);
        // st_mode also holds the type of the file; the mask 07777 leaves only the permission bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        const std::vector<uint8_t> kept_origin = attribute(target, "user.origin");
        EXPECT_EQ(std::string(kept_origin.begin(), kept_origin.end()), origin);
        EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);

        struct stat backup {};
        ASSERT_EQ(stat(dir.path("T.BAK").c_str(), &backup), 0);
        EXPECT_EQ(backup.st_uid, nobody);
        EXPECT_EQ(backup.st_gid, nogroup);
        EXPECT_EQ(backup.st_mode & 07777, c.mode) << "no wider than the file it copies";
        EXPECT_EQ(attribute(dir.path("T.BAK"), "system.posix_acl_access"), acl)
            << "the file's group may read the backup only if it may read the file";
        EXPECT_EQ(dir.read("T.BAK"), six_pictures());
    }
}

TEST(WhatItWas, AFileTheUserMayNotWriteIsNotReplaced)
{
    struct refused_case {
        const char* what;
        uid_t owner;
        mode_t mode;
    };
    // In both cases the folder belongs to the user, so the system would allow a new file to be
    // renamed over T.CIF. Only a check of the file's own rights can refuse this.
    const refused_case cases[] = {
        {"the user's own read-only file", nobody, 0444},
        {"another user's file in the user's folder", 0, 0644},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir work;
        const std::string folder = nobody_folder(work);
        ASSERT_EQ(chown((folder + "/T.CIF").c_str(), c.owner, c.owner == 0 ? 0 : nogroup), 0);
        chmod((folder + "/T.CIF").c_str(), c.mode);
        const std::vector<std::string> before = names_in(folder);
        const auto r = run_prepared(become_nobody, folder, convert_args, "yyyy");
        SKIP_UNLESS_RUN(r);
        expect_in_order(r->out, {"\nCannot convert into T.CIF: Permission denied.\n"});
        EXPECT_EQ(r->out.find("[y/n]?"), std::string::npos) << "refused before any question";
        EXPECT_EQ(file_bytes(folder + "/T.CIF"), six_pictures());
        struct stat st {};
        ASSERT_EQ(stat((folder + "/T.CIF").c_str(), &st), 0);
        // A new file put in its place by the user nobody would belong to nobody, so in the second
        // case the owner shows that the old file is still there.
        EXPECT_EQ(st.st_uid, c.owner) << "the file is the one that was there";
        EXPECT_EQ(names_in(folder), before);
    }
}

// The user nobody, also in one group that can share files (users).
gid_t shared_group = 0;

bool become_nobody_in_shared_group()
{
    // The function passed to run_prepared takes no arguments, so the group has to reach it through
    // the variable above.
    return become_nobody_in({shared_group});
}

// What the user may not give a file is dropped, and only that: the warning names it.
TEST(WhatItWas, AnOwnerOrGroupTheUserMayNotGiveIsTheOnlyThingDropped)
{
    const group* users = getgrnam("users");
    if (geteuid() != 0 || !users)
        GTEST_SKIP() << "needs root and a group 'users' to share the file through";
    // The number is copied out at once, because getgrnam returns a pointer to storage that a later
    // call may overwrite.
    shared_group = users->gr_gid;
    struct owner_case {
        const char* what;
        uid_t owner;
        gid_t group;
        gid_t group_after;
        const char* warning;
    };
    // A user without privileges may give a file to a group he is in, but to no other group and to
    // no other owner. In the first case the owner is therefore lost and the group kept; in the
    // second the file ends up with the user's own group, nogroup.
    const owner_case cases[] = {
        // The owner cannot be given away, but the group can be kept, so the group may still write it.
        {"another user's file, writable through a group the user is in", 0, shared_group, shared_group,
         "could not keep its owner ("},
        {"the user's own file of a group the user is not in", nobody, 0, nogroup, "could not keep its group ("},
    };
    for (const owner_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir work;
        const std::string folder = nobody_folder(work);
        const std::string target = folder + "/T.CIF";
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), 0664), 0);

        const auto r = run_prepared(become_nobody_in_shared_group, folder, convert_args, "yn");
        SKIP_UNLESS_RUN(r);
        expect_in_order(r->out, {"\nImage File T.CIF successfully written!\n"});
        EXPECT_EQ(file_bytes(target), converted_at("2"));
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, c.group_after);
        // The mode must survive whole although the owner or the group did not.
        EXPECT_EQ(st.st_mode & 07777, 0664u);
        EXPECT_NE(r->err.find(c.warning), std::string::npos) << r->err;
    }
}

// ---- A file system without modes -----------------------------------------------------------

int not_implemented_fd(int, mode_t)
{
    errno = ENOSYS;
    return -1;
}
int not_implemented_owner(int, uid_t, gid_t)
{
    errno = ENOSYS;
    return -1;
}
int not_supported_attribute(int, const char*, const void*, size_t)
{
    errno = ENOTSUP;
    return -1;
}

TEST(FileSystemWithoutModes, TheWriteGoesOnWithOneWarningPerFile)
{
    temp_dir dir;
    put_fixture(dir.root());
    const std::string origin = "x";
    // The attribute is set with the real call, before the seam makes setxattr fail in the child.
    // Where the file system under the test keeps none, the run has nothing to lose, and the check
    // that depends on it is left out.
    const bool has_attribute =
        setxattr(dir.path("T.CIF").c_str(), "user.origin", origin.data(), origin.size(), 0) == 0;
    const seamed_run r = run_with_seam(dir.root(), convert_args, "yy", [] {
        static file_ops ops;
        ops.chmod = not_implemented_fd;
        ops.chown = not_implemented_owner;
        ops.setxattr = not_supported_attribute;
        set_file_ops(&ops);
    });
    expect_in_order(r.out, {"\nBackup T.BAK successfully written.", "\nImage File T.CIF successfully written!\n"});
    // The count must be exactly 1: several calls fail for each file, but they are gathered into a
    // single warning. It is looked for in out, as run_with_seam puts standard error there too.
    EXPECT_EQ(count_of(r.out, "Warning: T.BAK: the file system could not keep its mode (Function not implemented)"),
              1u)
        << r.out;
    // The text stops before the list of what was lost, since that depends on whether the attribute
    // could be set.
    EXPECT_EQ(count_of(r.out, "Warning: T.CIF: the file system could not keep its "), 1u) << r.out;
    if (has_attribute) {
        EXPECT_NE(r.out.find("Warning: T.CIF: the file system could not keep its extended attributes and mode"),
                  std::string::npos)
            << r.out;
    }
    // Losing the mode must cost nothing else: the new picture is in T.CIF and the old file is
    // whole in T.BAK.
    EXPECT_EQ(dir.read("T.CIF"), converted_at("2"));
    EXPECT_EQ(dir.read("T.BAK"), six_pictures());
    EXPECT_TRUE(temporaries_in(dir.root()).empty());
}

}  // namespace
