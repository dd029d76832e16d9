// Writes that cannot lose a user's file, through the real program: a file system
// that is full, a folder the program may not write in, and runs killed in the
// middle of a conversion. Afterwards every target and every backup is whole (the
// old bytes or the new, never a part), a backup is byte for byte the old file,
// and after a failure the program saw no temporary file is left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"
#include "textures/texture.h"

using namespace flows;

namespace {

namespace fs = std::filesystem;

// The names in a folder that are the files layer's temporary files.
std::vector<std::string> temporaries(const std::vector<std::string>& names)
{
    std::vector<std::string> temps;
    for (const std::string& n : names)
        if (n.rfind(".fenview-", 0) == 0)
            temps.push_back(n);
    return temps;
}

// The fixtures of a conversion into a CIF or texture file, in `folder`.
struct conversion_fixture {
    std::vector<uint8_t> target;  // the file to convert into
    std::vector<uint8_t> pcx;
    const char* name;
};

// A CIF file of `count` pictures of w x h, and a PCX picture of the same size.
conversion_fixture cif_fixture(int count, uint16_t w, uint16_t h)
{
    std::vector<picture> pics;
    for (int i = 0; i < count; ++i)
        pics.push_back(make_picture(w, h, static_cast<unsigned>(10 + i)));
    return {picture_file(pics), pcx_file(w, h, pixels(size_t{w} * h, 99)), "T.CIF"};
}

// A texture file of three pictures of 8 x 2, and a PCX picture of that size.
conversion_fixture texture_fixture()
{
    return {texture_file("WALLS", three_texture_pictures(), {9, 8, 7}), pcx_file(8, 2, pixels(16, 99)), "T.210"};
}

// Writes the fixture and the palette and font beside it; false when anything failed.
bool write_fixture(const std::string& folder, const conversion_fixture& f)
{
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* out = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!out)
            return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        return std::fclose(out) == 0 && written;
    };
    std::error_code ec;
    fs::copy_file(built_font_path(), folder + "/smalthin.fnt", fs::copy_options::overwrite_existing, ec);
    return put(f.name, f.target) && put("PIC.PCX", f.pcx) && put("MAP.PAL", palette_bytes()) && !ec;
}

// ---- A full file system ----------------------------------------------------------------
//
// The run happens in a child process with a mount namespace of its own, on a small
// tmpfs that the child mounts there and fills up; the child copies what is left on
// it (and the transcript) into a folder of the ordinary file system for the test.

constexpr int no_tmpfs = 77;
const char* const filler_name = "FILLER";

// Fills the file system of `folder` to the last byte.
void fill_up(const std::string& folder)
{
    const int fd = open((folder + "/" + filler_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    while (write(fd, block, 1) > 0) {
    }
    close(fd);
}

struct disk_run {
    bool skipped = false;
    std::string out;                 // the transcript
    std::vector<std::string> names;  // what is on the disk afterwards, the filler left out
    std::string copies;              // folder holding a copy of each of those files
};

disk_run on_full_disk(const temp_dir& work, const conversion_fixture& fixture, const std::vector<std::string>& args,
                      const std::string& keys, const std::function<void(const std::string&)>& more = {})
{
    const std::string disk = work.path("disk");
    const std::string copies = work.path("after");
    fs::create_directories(disk);
    fs::create_directories(copies);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Here in the child: no test macros, only an exit status.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
            _exit(no_tmpfs);
        if (!write_fixture(disk, fixture))
            _exit(78);
        if (more)
            more(disk);
        fill_up(disk);
        run_options options;
        options.keys = keys;
        options.font_in_folder = false;
        const run_result r = run_fenview(disk, args, options);
        std::string names;
        for (const std::string& n : names_in(disk)) {
            if (n == filler_name)
                continue;
            names += n + "\n";
            std::error_code ec;
            fs::copy_file(disk + "/" + n, copies + "/" + n, ec);
        }
        FILE* f = std::fopen((copies + "/.transcript").c_str(), "wb");
        std::fwrite(r.out.data(), 1, r.out.size(), f);
        std::fclose(f);
        f = std::fopen((copies + "/.names").c_str(), "wb");
        std::fwrite(names.data(), 1, names.size(), f);
        std::fclose(f);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    disk_run run;
    if (WIFEXITED(status) && WEXITSTATUS(status) == no_tmpfs) {
        run.skipped = true;
        return run;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const std::vector<uint8_t> out = file_bytes(copies + "/.transcript");
    run.out.assign(out.begin(), out.end());
    const std::vector<uint8_t> names = file_bytes(copies + "/.names");
    std::string list(names.begin(), names.end());
    for (size_t at = 0, nl; (nl = list.find('\n', at)) != std::string::npos; at = nl + 1)
        run.names.push_back(list.substr(at, nl - at));
    run.copies = copies;
    return run;
}

#define SKIP_WITHOUT_TMPFS(run)                                                                         \
    if ((run).skipped)                                                                                  \
    GTEST_SKIP() << "a small tmpfs could not be mounted (this needs root and a mount namespace of its " \
                    "own); the full file system is not tested here"

struct full_disk_case {
    const char* what;
    bool texture;
    std::string keys;
    std::vector<std::string> texts;  // in this order in the transcript
};

TEST(FullDisk, AConversionThatCannotBeWrittenLeavesTargetAndDiskAsTheyWere)
{
    const full_disk_case cases[] = {
        {"no backup asked for", false, "yn",
         {"\nOverwriting file T.CIF...", "\nImage File T.CIF WAS NOT successfully written!\nNo space left on device\n"}},
        {"the backup fails and the user stops", false, "yyn",
         {"\nError: Could not create backup T.BAK. Continue [y/n]?\nNo space left on device"}},
        {"the backup fails and the user goes on", false, "yyy",
         {"\nError: Could not create backup T.BAK. Continue [y/n]?\nNo space left on device",
          "\nBackup T.BAK was not created!",
          "\nImage File T.CIF WAS NOT successfully written!\nNo space left on device\n"}},
        {"a texture file", true, "yyy",
         {"\nError: Could not create backup T.BAK. Continue [y/n]?\nNo space left on device",
          "\nBackup T.BAK was not created!",
          "\nTexture File T.210 WAS NOT successfully written!\nNo space left on device\n"}},
    };
    for (const full_disk_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir work;
        const conversion_fixture fixture = c.texture ? texture_fixture() : cif_fixture(3, 60, 50);
        const disk_run run = on_full_disk(work, fixture, {fixture.name, "/N", "/B:PIC.PCX", "/S:2"}, c.keys);
        SKIP_WITHOUT_TMPFS(run);
        expect_in_order(run.out, c.texts);
        EXPECT_EQ(file_bytes(run.copies + "/" + fixture.name), fixture.target) << "the target is as it was";
        EXPECT_TRUE(temporaries(run.names).empty()) << "a temporary file was left behind";
        std::set<std::string> want{fixture.name, "PIC.PCX", "MAP.PAL", "smalthin.fnt"};
        if (c.texture)
            want.insert("texerr.txt");
        EXPECT_EQ(std::set<std::string>(run.names.begin(), run.names.end()), want) << "no backup, nothing else";
    }
}

TEST(FullDisk, AnExportThatCannotBeWrittenKeepsAnEarlierFileOfThatName)
{
    temp_dir work;
    const conversion_fixture fixture = cif_fixture(2, 60, 50);
    const std::vector<uint8_t> earlier = {1, 2, 3, 4, 5};
    // Picture 1 goes to a new file, picture 2 over an earlier file the user agrees to replace.
    const disk_run run = on_full_disk(work, fixture, {"T.CIF", "/N", "/B:OUT.PCX"}, "yyy\r",
                                      [&](const std::string& disk) {
                                          FILE* f = std::fopen((disk + "/OUT2.PCX").c_str(), "wb");
                                          std::fwrite(earlier.data(), 1, earlier.size(), f);
                                          std::fclose(f);
                                      });
    SKIP_WITHOUT_TMPFS(run);
    expect_in_order(run.out, {"Convert image T.CIF to OUT1.PCX [y/n]?",
                              "\nCould not write OUT1.PCX! Any earlier file of that name is unchanged.\nNo space left on device",
                              "Convert image T.CIF to OUT2.PCX [y/n]?", "already exists. Overwrite? [y/n]?",
                              "\nCould not write OUT2.PCX! Any earlier file of that name is unchanged.\nNo space left on device"});
    EXPECT_EQ(file_bytes(run.copies + "/OUT2.PCX"), earlier);
    EXPECT_EQ(std::set<std::string>(run.names.begin(), run.names.end()),
              (std::set<std::string>{"T.CIF", "PIC.PCX", "MAP.PAL", "smalthin.fnt", "OUT2.PCX"}));
}

// ---- A folder without write permission -----------------------------------------------------
//
// Root writes anywhere, so as root the program runs as the user nobody (a child drops
// its privileges first); where that cannot be done the test is skipped.

constexpr uid_t nobody = 65534;

struct locked_run {
    bool skipped = false;
    run_result r;
};

locked_run in_locked_folder(const temp_dir& work, const std::string& folder, const std::vector<std::string>& args,
                            const std::string& keys)
{
    locked_run run;
    chmod(work.root().c_str(), 0755);
    chmod(folder.c_str(), 0555);
    // Skipped where the folder is writable after all, or the program cannot be run.
    const std::optional<run_result> r = run_prepared(
        [&] { return become_nobody() && access(folder.c_str(), W_OK) != 0; }, folder, args, keys);
    chmod(folder.c_str(), 0755);
    if (!r) {
        run.skipped = true;
        return run;
    }
    run.r = *r;
    return run;
}

#define SKIP_WITHOUT_LOCK(run)                                                                      \
    if ((run).skipped)                                                                              \
    GTEST_SKIP() << "the program could not be run without write permission (as root it runs as " \
                    "nobody, which needs a temporary folder all users may enter)"

TEST(LockedFolder, AConversionIsRefusedAndNothingChanges)
{
    temp_dir work;
    const std::string folder = work.path("locked");
    fs::create_directories(folder);
    const conversion_fixture fixture = cif_fixture(3, 20, 10);
    ASSERT_TRUE(write_fixture(folder, fixture));
    // The user's own file, in a folder the user may not write in.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((folder + "/T.CIF").c_str(), nobody, nobody), 0);
    }
    const std::vector<std::string> before = names_in(folder);

    const locked_run run = in_locked_folder(work, folder, {"T.CIF", "/N", "/B:PIC.PCX", "/S:2"}, "yyy");
    SKIP_WITHOUT_LOCK(run);
    // The new file would be made beside the old one: refused before any question,
    // as a file the user may not write is.
    expect_in_order(run.r.out, {"\nCannot convert into T.CIF: Permission denied.\n"});
    EXPECT_EQ(run.r.out.find("[y/n]?"), std::string::npos) << run.r.out;
    EXPECT_EQ(run.r.status, exit_failed);
    EXPECT_EQ(file_bytes(folder + "/T.CIF"), fixture.target);
    EXPECT_EQ(names_in(folder), before) << "no backup and no temporary file";
}

TEST(LockedFolder, AnExportThatCannotBeCreatedEndsWithTheReport)
{
    temp_dir work;
    const std::string folder = work.path("locked");
    fs::create_directories(folder);
    ASSERT_TRUE(write_fixture(folder, cif_fixture(1, 20, 10)));
    const std::vector<std::string> before = names_in(folder);

    const locked_run run = in_locked_folder(work, folder, {"T.CIF", "/N", "/B:OUT.PCX"}, "y");
    SKIP_WITHOUT_LOCK(run);
    EXPECT_EQ(run.r.status, exit_fatal);
    const std::string tail = "BUG: Could not open file!\n    wb - 'OUT.PCX'\n\n\n";
    EXPECT_TRUE(run.r.out.size() >= tail.size() && run.r.out.compare(run.r.out.size() - tail.size(), tail.size(), tail) == 0)
        << run.r.out;
    EXPECT_EQ(names_in(folder), before);
}

// ---- Runs killed in the middle of a write --------------------------------------------------

// Starts the program in `folder` with the keys on its standard input; its output goes nowhere.
pid_t start_fenview(const std::string& folder, const std::vector<std::string>& args, const std::string& keys)
{
    int in[2];
    if (pipe(in) != 0)
        return -1;
    if (write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        return -1;
    close(in[1]);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("FENVIEW_SCREEN", "none", 1);
        unsetenv("FENVIEW_HEAP_LIMIT");
        std::vector<std::string> argv_strings{FENVIEW_BINARY};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : argv_strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    return pid;
}

TEST(KilledRun, TargetAndBackupAreWholeWhereverTheRunIsKilled)
{
    // 40 pictures of 65000 pixels: the backup and the new file are 2.6 MB each.
    const conversion_fixture fixture = cif_fixture(40, 325, 200);
    const std::vector<std::string> args = {"T.CIF", "/N", "/B:PIC.PCX", "/S:1"};
    const std::string keys = "yy";  // convert, and make a backup

    // One run to its end: what the files must be afterwards, and how long it takes.
    temp_dir whole;
    ASSERT_TRUE(write_fixture(whole.root(), fixture));
    const auto started = std::chrono::steady_clock::now();
    const pid_t first = start_fenview(whole.root(), args, keys);
    ASSERT_GT(first, 0);
    int status = 0;
    waitpid(first, &status, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exit_done) << status;
    const std::vector<uint8_t> converted = file_bytes(whole.path("T.CIF"));
    ASSERT_NE(converted, fixture.target);
    ASSERT_EQ(file_bytes(whole.path("T.BAK")), fixture.target) << "the backup is byte for byte the old file";
    EXPECT_TRUE(temporaries(names_in(whole.root())).empty());

    // Kills at moments spread over that time, from a fixed seed so the choices repeat:
    // a third anywhere in the run, a third once the backup's temporary file is there,
    // a third once the backup is in place and the target is being written.
    std::mt19937 random(20250601);
    const long long span_us = std::chrono::duration_cast<std::chrono::microseconds>(took).count() + 1;
    std::uniform_int_distribution<long long> anywhere(0, span_us), soon(0, span_us / 3);
    int old_target = 0, new_target = 0, with_backup = 0, inside_a_write = 0, finished = 0;
    for (int attempt = 0; attempt < 30; ++attempt) {
        temp_dir dir;
        ASSERT_TRUE(write_fixture(dir.root(), fixture));
        const int when = attempt % 3;
        const long long delay = when == 0 ? anywhere(random) : soon(random);
        SCOPED_TRACE("attempt " + std::to_string(attempt) + ", killed " + std::to_string(delay) + " us after " +
                     (when == 0 ? "the start" : when == 1 ? "the first temporary file" : "the backup"));
        const pid_t pid = start_fenview(dir.root(), args, keys);
        ASSERT_GT(pid, 0);
        bool reaped = false;
        if (when > 0) {
            // Waits for the moment, twice as long as the whole run took at most.
            const auto deadline = std::chrono::steady_clock::now() + took * 2;
            while (std::chrono::steady_clock::now() < deadline) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    reaped = true;  // it ended before the moment came
                    break;
                }
                const std::vector<std::string> names = names_in(dir.root());
                if (when == 1 ? !temporaries(names).empty() : fs::exists(dir.path("T.BAK")))
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        if (!reaped) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        const bool ran_to_end = WIFEXITED(status);
        finished += ran_to_end;

        const std::vector<uint8_t> target = file_bytes(dir.path("T.CIF"));
        EXPECT_TRUE(target == fixture.target || target == converted) << "the target is whole, old or new";
        old_target += target == fixture.target;
        new_target += target == converted;
        if (fs::exists(dir.path("T.BAK"))) {
            EXPECT_EQ(file_bytes(dir.path("T.BAK")), fixture.target) << "a backup is the whole old file";
            ++with_backup;
        } else {
            EXPECT_EQ(target, fixture.target) << "the target is replaced only after its backup";
        }
        const bool temporary_left = !temporaries(names_in(dir.root())).empty();
        inside_a_write += temporary_left;
        if (ran_to_end) {
            EXPECT_FALSE(temporary_left) << "a run that ended leaves no temporary file";
        }
    }
    std::printf("killed runs: %d left the old target, %d the new one; %d had their backup; %d were killed "
                "inside a write; %d ended first\n",
                old_target, new_target, with_backup, inside_a_write, finished);
}

// ---- Allocation failure at every site ------------------------------------------------------
//
// FENVIEW_HEAP_LIMIT is stepped across each allocation of a run: one byte short of
// what the run holds once a block is taken, that block's allocation fails and the
// run gives its report (or the reader its FALSE); at exactly that much it succeeds
// and the run goes on to the next block. Runs that reach the closing report have
// given back every byte: its two figures agree.

struct site {
    const char* what;
    long bytes;         // the block taken here
    std::string shows;  // what the run shows when it cannot be had
};

std::string no_memory(const std::string& detail)
{
    return "BUG: Could not allocate memory for pointer!\n    " + detail + "\n\n\n";
}

std::string closing_report(long limit)
{
    return "\nComparing Initial/Final Available Memory: " + std::to_string(limit) + " / " + std::to_string(limit) +
           " bytes\nfarheapcheck() returns ";
}

struct sweep_case {
    const char* what;
    std::function<void(const temp_dir&)> fixture;
    std::vector<std::string> args;
    std::string keys;
    std::vector<site> sites;  // in the order the run takes them; all are held to the last
    std::string success;      // shown when every block could be had
};

// Runs the case under `limit`; `shows` must be in the transcript, and when it is the
// fatal report, with the memory still free when the block was asked for.
void run_under(const sweep_case& c, long limit, const std::string& shows, long free_then)
{
    temp_dir dir;
    c.fixture(dir);
    run_options options;
    options.keys = c.keys;
    options.env["FENVIEW_HEAP_LIMIT"] = std::to_string(limit);
    const run_result r = run_fenview(dir.root(), c.args, options);
    EXPECT_NE(r.out.find(shows), std::string::npos) << r.out;
    if (shows.rfind("BUG: ", 0) == 0) {
        EXPECT_NE(r.out.find("   farcoreleft = " + std::to_string(free_then) + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, exit_fatal);
        return;
    }
    // A run that reaches its closing report has given everything back; short of
    // success (a refused conversion, a backup or a file not written) it still fails.
    EXPECT_NE(r.out.find(closing_report(limit) + "Heap OK\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, shows == c.success ? exit_done : exit_failed);
}

void sweep(const sweep_case& c)
{
    long held = 0;  // what the run holds when it asks for site k
    for (size_t k = 0; k < c.sites.size(); ++k) {
        const site& s = c.sites[k];
        const long needed = held + s.bytes;
        {
            SCOPED_TRACE(std::string(c.what) + ": one byte short for " + s.what);
            run_under(c, needed - 1, s.shows, needed - 1 - held);
        }
        {
            SCOPED_TRACE(std::string(c.what) + ": just room for " + s.what);
            run_under(c, needed, k + 1 < c.sites.size() ? c.sites[k + 1].shows : c.success, 0);
        }
        held = needed;
    }
}

// The blocks of loading the three-picture texture file, in order.
std::vector<site> texture_sites()
{
    const long header = sizeof(TEXTURE_HEADER);
    const long record = sizeof(TEXTURE_PIC);
    std::vector<site> sites;
    for (int i = 0; i < 3; ++i)
        sites.push_back({"a table entry", header, no_memory("load_texture() - texture->header (20)")});
    for (int i = 0; i < 3; ++i)
        sites.push_back({"a picture record", record,
                         no_memory("load_texture() - texture->pics[" + std::to_string(i) + "] (" +
                                   std::to_string(record) + ")")});
    for (int i = 0; i < 3; ++i)
        sites.push_back({"a pixel block", 17,
                         no_memory("load_texture() - texture->pics[" + std::to_string(i) + "]->buffer (17)")});
    sites.push_back({"the trailing block", 3, no_memory("load_texture() - texture->extra_file (3)")});
    return sites;
}

std::vector<site> joined(std::vector<site> a, const std::vector<site>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const char* const cannot_read_cif = "\nCannot convert into T.CIF: the file could not be read, so it is left as it is.\n";

TEST(AllocationSweep, EveryBlockOfAViewRun)
{
    const std::vector<picture> pics = {make_picture(10, 10, 1), make_picture(7, 3, 2), make_picture(50, 40, 3)};
    sweep({"a CIF file",
           [&](const temp_dir& dir) {
               dir.write("T.CIF", picture_file(pics));
               dir.write("MAP.PAL", palette_bytes());
           },
           {"T.CIF", "/N"},
           "\r\r\r",
           {{"the palette", 800, no_memory("main() - *pal (800)")},
            {"the font", 800, no_memory("main() - *smalthin (800)")},
            {"picture 1", 101, no_memory("load_fenpic() - pic->buffer (100)")},
            {"picture 2", 22, no_memory("load_fenpic() - pic->buffer (21)")},
            {"picture 3", 2001, no_memory("load_fenpic() - pic->buffer (2000)")}},
           "T.CIF #3 of 3 - 50 x 40"});
}

TEST(AllocationSweep, TheFullScreenPictures)
{
    for (const size_t size : {size_t{64000}, size_t{64768}}) {
        sweep({size == 64000 ? "a 64000-byte IMG file" : "a 64768-byte IMG file",
               [&](const temp_dir& dir) {
                   dir.write("F.IMG", pixels(size, 5));
                   dir.write("MAP.PAL", palette_bytes());
               },
               {"F.IMG", "/N"},
               "\r",
               {{"the palette", 800, no_memory("main() - *pal (800)")},
                {"the font", 800, no_memory("main() - *smalthin (800)")},
                {"the picture", 64001,
                 no_memory(size == 64000 ? "load_fenpic(64kb) - pic->buffer (64000)"
                                         : "load_fenpic(64768b) - pic->buffer (64000)")}},
               "F.IMG - 320 x 200"});
    }
}

TEST(AllocationSweep, EveryRecordOfATextureFile)
{
    sweep({"a texture file",
           [](const temp_dir& dir) {
               dir.write("T.210", texture_file("WALLS", three_texture_pictures(), {9, 8, 7}));
               dir.write("MAP.PAL", palette_bytes());
           },
           {"T.210", "/N"},
           "\r\r\r",
           joined({{"the palette", 800, no_memory("main() - *pal (800)")},
                   {"the font", 800, no_memory("main() - *smalthin (800)")}},
                  texture_sites()),
           "T.210 #3 of 3 - 8 x 2"});
}

TEST(AllocationSweep, EveryBlockOfAConversion)
{
    const std::vector<picture> pics = {make_picture(10, 10, 1), make_picture(7, 3, 2)};
    const picture pcx = {0, 0, 7, 3, pixels(21, 99)};
    // Position 2, a backup, and no to going on when the backup cannot be made.
    sweep({"into a CIF file",
           [&](const temp_dir& dir) {
               dir.write("T.CIF", picture_file(pics));
               dir.write("PIC.PCX", pcx_file(pcx.width, pcx.height, pcx.px));
               dir.write("MAP.PAL", palette_bytes());
           },
           {"T.CIF", "/N", "/B:PIC.PCX", "/S:2"},
           "yyn",
           {{"the PCX picture", 22, no_memory("load_pcx() - image->buffer (22)")},
            {"the palette", 800, no_memory("main() - *pal (800)")},
            {"the font", 800, no_memory("main() - *smalthin (800)")},
            {"picture 1", 101, cannot_read_cif},
            {"picture 2", 22, cannot_read_cif},
            {"the backup's copy buffer", 65536, "\nError: Could not create backup T.BAK. Continue [y/n]?"}},
           "\nImage File T.CIF successfully written!\n"});

    // No backup: the texture writer streams the new file through one piece, here the whole file.
    const std::vector<uint8_t> texture = texture_file("WALLS", three_texture_pictures(), {9, 8, 7});
    const picture tile = {0, 0, 8, 2, pixels(16, 98)};
    sweep({"into a texture file",
           [&](const temp_dir& dir) {
               dir.write("T.210", texture);
               dir.write("PIC.PCX", pcx_file(tile.width, tile.height, tile.px));
               dir.write("MAP.PAL", palette_bytes());
           },
           {"T.210", "/N", "/B:PIC.PCX", "/S:2"},
           "yn",
           joined(joined({{"the PCX picture", 17, no_memory("load_pcx() - image->buffer (17)")},
                          {"the palette", 800, no_memory("main() - *pal (800)")},
                          {"the font", 800, no_memory("main() - *smalthin (800)")}},
                         texture_sites()),
                  {{"the new file", static_cast<long>(texture.size()),
                    "\nTexture File T.210 WAS NOT successfully written!\n"}}),
           "\nTexture File T.210 successfully written!\n"});
}

}  // namespace
