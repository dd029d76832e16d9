// fenpix import cut off, run twice at once, or refused: the game files hold every
// edit or none of them, an interrupted import is finished by running it again, and
// the temporary files of a killed run go with the next write into their folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using files_map = std::map<std::string, std::vector<uint8_t>>;

// Runs fenpix to its end in `folder` and hands back its exit status and captured output. Paths in
// `args` are taken from that folder, so the tests can say "game" and "edit". start_fenpix is the
// counterpart for runs that have to be killed or run side by side.
run_result fenpix(const std::string& folder, const std::vector<std::string>& args)
{
    run_options o;
    o.binary = FENPIX_BINARY;
    o.font_in_folder = false;
    return run_fenview(folder, args, o);
}

// The game: MAP.PAL and `files` CIF files F01.CIF, ... of `pictures` pictures of
// `side` x `side` pixels each.
struct game_shape {
    int files = 4;
    int pictures = 2;
    uint16_t side = 8;
};

// Takes an index from 0 and gives a name counted from 1 with two digits: 0 becomes F01.CIF, 8
// becomes F09.CIF and 9 becomes F10.CIF. Up to 99 files the order by name is therefore the order
// by number.
std::string file_name(int f)
{
    return (f < 9 ? "F0" : "F") + std::to_string(f + 1) + ".CIF";
}

void make_game(const std::string& root, const game_shape& shape)
{
    fs::create_directories(root + "/game");
    // An ASSERT in this lambda leaves the lambda alone: the failure is recorded and the caller
    // goes on with the next file.
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((root + "/game/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
    };
    put("MAP.PAL", flows::palette_bytes());
    for (int f = 0; f < shape.files; ++f) {
        std::vector<flows::picture> pics;
        // Each picture gets its own seed while a file has no more than 10 of them: picture 2 of
        // F03.CIF (f = 2, p = 1) has seed 21. Shape and seeds fix the whole content, so two games
        // made with one shape can be compared byte for byte.
        for (int p = 0; p < shape.pictures; ++p)
            pics.push_back(flows::make_picture(shape.side, shape.side, static_cast<unsigned>(10 * f + p)));
        put(file_name(f), flows::picture_file(pics));
    }
}

// A PNG of `side` x `side` pixels drawn in the game palette, pixel i of index
// (seed + i) % 150: an edit the import takes index for index.
void write_png(const std::string& path, uint16_t side, unsigned seed)
{
    const std::vector<uint8_t> pal = flows::palette_bytes();
    std::vector<uint8_t> rgb;
    // size_t{side} makes the multiplication one of size_t. Two uint16_t values would be multiplied
    // as int, which overflows from a side of 46341 on.
    for (size_t i = 0; i < size_t{side} * side; ++i) {
        const size_t index = (seed + i) % 150;
        for (size_t k = 0; k < 3; ++k) {
            const uint8_t v = pal[index * 3 + k];
            // Widens a 6-bit palette value to 8 bits by repeating its top two bits at the bottom:
            // 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130. The colour then equals the one an
            // export writes for that index, which lets the import find it exactly.
            rgb.push_back(static_cast<uint8_t>((v << 2) | (v >> 4)));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow each other without padding, so `rgb`
    // must hold side * side * 3 bytes. The call returns 0 on failure and leaves the reason in
    // image.message.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0) << image.message;
}

// Exports the game into `edit` and edits every exported picture.
void export_and_edit(const std::string& root, const game_shape& shape, const std::string& edit, unsigned seed)
{
    ASSERT_EQ(fenpix(root, {"export", "game", "-o", edit}).status, 0);
    for (int f = 0; f < shape.files; ++f)
        for (int p = 0; p < shape.pictures; ++p) {
            // The exported name is the whole file name, a dash and the picture number from 1 in
            // two digits: f = 2, p = 0 gives edit/F03.CIF-01.png. The check below it makes sure
            // that the edit replaces an exported picture and does not add a stray file.
            const std::string png = root + "/" + edit + "/" + file_name(f) + (p < 9 ? "-0" : "-") + std::to_string(p + 1) + ".png";
            ASSERT_TRUE(fs::exists(png)) << png;
            // The step of 7 a file keeps the seeds of one edit apart while a file has at most 7
            // pictures. With seed 40, picture 2 of F02.CIF is drawn from seed 40 + 7 + 1 = 48.
            write_png(png, shape.side, seed + static_cast<unsigned>(7 * f + p));
        }
}

// Every file of the folder (none below it), by name.
files_map files_of(const std::string& folder)
{
    // Backups and temporary files are taken in as well, so comparing two of these maps also shows
    // a file that was added or removed. A folder is skipped, even one that has a backup's name.
    files_map files;
    for (const std::string& name : names_in(folder))
        if (fs::is_regular_file(folder + "/" + name))
            files[name] = file_bytes(folder + "/" + name);
    return files;
}

// Names in the folder that begin with the prefix of the program's temporary files; rfind with
// position 0 matches at the start of the name and nowhere else.
std::vector<std::string> temporaries(const std::string& folder)
{
    std::vector<std::string> temps;
    for (const std::string& n : names_in(folder))
        if (n.rfind(".fenview-", 0) == 0)
            temps.push_back(n);
    return temps;
}

// The game files after a whole import of that edit, from a run of its own.
files_map imported(const game_shape& shape, unsigned seed)
{
    temp_dir whole;
    make_game(whole.root(), shape);
    export_and_edit(whole.root(), shape, "edit", seed);
    // The status is checked with EXPECT because a gtest ASSERT cannot stand in a function that
    // returns a value.
    const run_result r = fenpix(whole.root(), {"import", "edit"});
    EXPECT_EQ(r.status, 0) << r.err;
    files_map after = files_of(whole.path("game"));
    // Backups are dropped so that the map has just the names the game had before the import;
    // expect_whole looks each of those up with at(). erase returns the following entry, which
    // keeps the iterator valid.
    for (auto it = after.begin(); it != after.end();)
        it = it->first.ends_with(".bak") ? after.erase(it) : std::next(it);
    return after;
}

// Starts fenpix in `folder`, its output into files beside `folder`.
pid_t start_fenpix(const std::string& folder, const std::vector<std::string>& args, const std::string& output)
{
    std::vector<std::string> argv{FENPIX_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    spawn_fds fds;
    // O_CLOEXEC closes these descriptors in the child at exec, so there the files stay open only
    // as its output streams.
    fds.out = open((output + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    fds.err = open((output + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = spawn(argv, folder, environment_with({{"FENVIEW_SCREEN", "none"}}), fds);
    // The parent gives up its own copies whether or not the start worked. The callers check the
    // pid and have to collect the process with waitpid.
    close(fds.out);
    close(fds.err);
    return pid;
}

// The game files as the whole import leaves them, or as they were: each one whole,
// each backup the whole old file. How many of them are new.
int expect_whole(const files_map& game, const files_map& before, const files_map& after)
{
    // Counts the files that differ from `before`. MAP.PAL is the same in `before` and `after`, so
    // it cannot add to the count, and the result lies between 0 and the number of CIF files.
    int written = 0;
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        // A file that is gone counts as empty, so it fails the check as neither old nor new
        // instead of throwing.
        const std::vector<uint8_t> now = game.count(name) ? game.at(name) : std::vector<uint8_t>{};
        EXPECT_TRUE(now == bytes || now == after.at(name)) << "the file is whole, old or new";
        written += now != bytes;
        // The order on disk is backup first, then the new file. A kill between the two leaves a
        // backup beside an old file, which is accepted; a new file without a backup is not.
        if (game.count(name + ".bak")) {
            EXPECT_EQ(game.at(name + ".bak"), bytes) << "a backup is the whole old file";
        } else if (name != "MAP.PAL") {
            EXPECT_EQ(now, bytes) << "the file is replaced only after its backup";
        }
    }
    return written;
}

}  // namespace

TEST(FenpixResume, PicturesAlreadyInTheGameAreImportedAndTheManifestBroughtUpToDate)
{
    // Three files of two pictures make the 6 that the summaries below must count.
    const game_shape shape{3, 2, 8};
    temp_dir dir;
    make_game(dir.root(), shape);
    export_and_edit(dir.root(), shape, "edit", 40);
    // Kept before the import, which rewrites the manifest. Putting it back later gives a game that
    // holds the edit beside a manifest that still describes the exported pictures.
    const std::vector<uint8_t> exported = dir.read("edit/fenpix.json");
    ASSERT_EQ(fenpix(dir.root(), {"import", "edit"}).status, 0);
    const files_map game = files_of(dir.path("game"));
    const std::vector<uint8_t> manifest = dir.read("edit/fenpix.json");
    // As a run cut off between writing the game files and the manifest leaves them.
    dir.write("edit/fenpix.json", exported);

    const run_result again = fenpix(dir.root(), {"import", "edit"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("game/F01.CIF picture 1: already imported\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("0 pictures written, 0 unchanged, 6 already imported\n"), std::string::npos) << again.out;
    EXPECT_EQ(again.err.find("changed in the game file"), std::string::npos) << again.err;
    EXPECT_EQ(files_of(dir.path("game")), game) << "nothing written into the game";
    EXPECT_EQ(dir.read("edit/fenpix.json"), manifest) << "the manifest says what the game holds";

    // With the manifest up to date the same pictures now count as unchanged, no longer as already
    // imported.
    const run_result third = fenpix(dir.root(), {"import", "edit"});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find("0 pictures written, 6 unchanged\n"), std::string::npos) << third.out;

    // An edit that is neither what was exported nor what the game holds now is
    // still a change the game's file had since the export.
    dir.write("edit/fenpix.json", exported);
    // The game holds this picture drawn from seed 40 + 7 = 47, the old manifest describes the one
    // first exported, and the folder now offers seed 99. All three differ, so the import must
    // refuse and leave both the game and the manifest alone.
    write_png(dir.path("edit/F02.CIF-01.png"), shape.side, 99);
    const run_result conflict = fenpix(dir.root(), {"import", "edit"});
    EXPECT_EQ(conflict.status, 1);
    EXPECT_NE(conflict.err.find("game/F02.CIF picture 1: changed in the game file since it was exported"),
              std::string::npos)
        << conflict.err;
    EXPECT_EQ(files_of(dir.path("game")), game);
    EXPECT_EQ(dir.read("edit/fenpix.json"), exported);
}

TEST(FenpixResume, AnImportKilledAfterItsFirstFileIsFinishedByTheNextRun)
{
    // A small first file, then large ones: the kill comes while they are written.
    const game_shape shape{5, 3, 160};
    // Made with the same shape and the same seed 3 as the edits below, so it is what each attempt
    // must end with.
    const files_map after = imported(shape, 3);
    int cut_short = 0;
    // The kill may come too late, so up to five attempts are made, each in a fresh folder. The
    // loop ends with the first import that was really cut short.
    for (int attempt = 0; attempt < 5 && cut_short == 0; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        temp_dir dir;
        make_game(dir.root(), shape);
        export_and_edit(dir.root(), shape, "edit", 3);
        const files_map before = files_of(dir.path("game"));
        const pid_t pid = start_fenpix(dir.root(), {"import", "edit"}, dir.path("run"));
        ASSERT_GT(pid, 0);
        // Polls without a pause, so that the kill follows as closely as it can on the first change
        // of F01.CIF. The limit of 20 seconds ends the wait if the import does nothing.
        const bool first_written = eventually(
            [&] { return file_bytes(dir.path("game/F01.CIF")) != before.at("F01.CIF"); }, std::chrono::seconds(20),
            std::chrono::milliseconds(0));
        // Killed and collected before first_written is asserted, so a failing attempt leaves no
        // process behind. If the import has already ended, its pid stays reserved until waitpid
        // and the signal hits nothing else. After waitpid the files no longer change.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(first_written);
        const int written = expect_whole(files_of(dir.path("game")), before, after);
        if (written == shape.files)
            continue;  // it finished first: nothing to resume
        ++cut_short;

        const run_result again = fenpix(dir.root(), {"import", "edit"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err.find("changed in the game file"), std::string::npos) << again.err;
        // Not const, since operator[] is used below: a file that is not there reads as empty and
        // fails the comparison.
        files_map game = files_of(dir.path("game"));
        for (const auto& [name, bytes] : after)
            EXPECT_EQ(game[name], bytes) << name << " holds every edit";
        // The files written before the kill already had a backup. The second run must keep it, as
        // a fresh copy would hold the edited file and lose the old one.
        for (int f = 0; f < shape.files; ++f)
            EXPECT_EQ(game[file_name(f) + ".bak"], before.at(file_name(f))) << "the backup is the file before any edit";
        EXPECT_TRUE(temporaries(dir.path("game")).empty());
        // The manifest must be complete too: 5 files of 3 pictures give 15 unchanged.
        const run_result third = fenpix(dir.root(), {"import", "edit"});
        EXPECT_NE(third.out.find("0 pictures written, 15 unchanged\n"), std::string::npos) << third.out;
    }
    EXPECT_EQ(cut_short, 1) << "no kill came before the import's end";
}

TEST(FenpixResume, KilledAnywhereAnImportLeavesWholeFilesAndTheNextRunFinishesIt)
{
    const game_shape shape{6, 2, 120};
    const files_map after = imported(shape, 11);
    // How long a whole import takes.
    temp_dir timing;
    make_game(timing.root(), shape);
    export_and_edit(timing.root(), shape, "edit", 11);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(fenpix(timing.root(), {"import", "edit"}).status, 0);
    // The measured time of a whole import, start of the program included, is the range from which
    // the moments of the kills are drawn.
    const long long span_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();

    // The seed is fixed, but the delays also depend on the measured span, so two runs need not
    // kill at the same moments. The trace therefore names the delay of each attempt.
    std::mt19937 random(20250721);
    std::uniform_int_distribution<long long> anywhere(0, span_us);
    int none = 0, some = 0, all = 0, temporaries_left = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        temp_dir dir;
        make_game(dir.root(), shape);
        export_and_edit(dir.root(), shape, "edit", 11);
        const files_map before = files_of(dir.path("game"));
        const long long delay = anywhere(random);
        SCOPED_TRACE("attempt " + std::to_string(attempt) + ", killed after " + std::to_string(delay) + " us");
        const pid_t pid = start_fenpix(dir.root(), {"import", "edit"}, dir.path("run"));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const int written = expect_whole(files_of(dir.path("game")), before, after);
        // Just one of the three counters goes up for each attempt. They are printed and not
        // asserted, because where a kill lands depends on the machine.
        none += written == 0;
        some += written > 0 && written < shape.files;
        all += written == shape.files;
        // Both folders are looked at, since the import writes the game files into one and the
        // manifest into the other.
        const bool left = !temporaries(dir.path("game")).empty() || !temporaries(dir.path("edit")).empty();
        temporaries_left += left;

        const run_result again = fenpix(dir.root(), {"import", "edit"});
        EXPECT_EQ(again.status, 0) << again.err;
        files_map game = files_of(dir.path("game"));
        for (const auto& [name, bytes] : after)
            EXPECT_EQ(game[name], bytes) << name << " holds every edit";
        // Temporary files are removed by a run that writes into their folder. If the killed import
        // had already replaced all six files, the second one writes nothing into the game, and a
        // leftover may stay there.
        if (written < shape.files) {
            EXPECT_TRUE(temporaries(dir.path("game")).empty()) << "the run that wrote there removed them";
        }
    }
    std::printf("killed imports: %d had written no file, %d some, %d all; %d left a temporary file\n", none, some,
                all, temporaries_left);
}

namespace {

// The refusals that must come before the first write, each set up in a fresh game
// whose first file is edited and would be written first.
struct refusal_case {
    const char* what;
    std::function<bool(const temp_dir&)> make;  // false: cannot be done here
    std::string says;
    bool as_nobody = false;  // root may write anything: the run is then the user nobody's
};

// Hands the whole tree to nobody, so that only what the case takes away is refused.
void give_to_nobody(const std::string& root)
{
    // lchown changes a link itself and not its target. The iterator does not visit the root
    // folder, which is why that one is handed over separately below.
    for (const auto& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
    ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
    chmod(root.c_str(), 0755);
}

}  // namespace

TEST(FenpixResume, AFileThatCannotBeWrittenIsRefusedBeforeAnythingIsWritten)
{
    // The descriptor that carries the lock in the second case. It has to outlive the set-up
    // function and stay open during the run, since closing it releases the lock.
    int held = -1;
    const refusal_case cases[] = {
        {"a read-only game file",
         [](const temp_dir& dir) { return chmod(dir.path("game/F03.CIF").c_str(), 0444) == 0; },
         "game/F03.CIF: cannot be rewritten (Permission denied)", true},
        {"a file another run has locked",
         [&](const temp_dir& dir) {
             held = open(dir.path("game/F03.CIF").c_str(), O_RDONLY | O_CLOEXEC);
             return held >= 0 && flock(held, LOCK_EX | LOCK_NB) == 0;
         },
         "game/F03.CIF: the file is in use by another run; left as it was"},
        {"a second entry through a hard link",
         [](const temp_dir& dir) {
             if (link(dir.path("game/F03.CIF").c_str(), dir.path("game/SAME.CIF").c_str()) != 0)
                 return false;
             // Copies the manifest's third entry, F03.CIF, and points the copy at the new hard
             // link. Two entries then lead to one file under different names, which comparing the
             // names would not show.
             nlohmann::json manifest = nlohmann::json::parse(dir.read_text("edit/fenpix.json"));
             nlohmann::json twice = manifest["files"][2];
             twice["source"] = dir.path("game/SAME.CIF");
             twice["source_relative"] = "../game/SAME.CIF";
             manifest["files"].push_back(twice);
             dir.write_text("edit/fenpix.json", manifest.dump());
             return true;
         },
         "game/SAME.CIF: the same file as game/F03.CIF, which the manifest names too"},
        {"a backup name that is a folder",
         [](const temp_dir& dir) { return fs::create_directory(dir.path("game/F03.CIF.bak")); },
         "game/F03.CIF.bak: the name is taken by no backup of game/F03.CIF (it is a folder)"},
    };
    // All four files are edited and the obstacle sits at the third. Checking each file just before
    // writing it would already have changed F01.CIF and F02.CIF.
    const game_shape shape{4, 2, 8};
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_game(dir.root(), shape);
        export_and_edit(dir.root(), shape, "edit", 5);
        ASSERT_TRUE(c.make(dir));
        // Taken after the set-up, so that the extra link or the changed manifest belongs to the
        // state that must be kept.
        const files_map game = files_of(dir.path("game"));
        const files_map edit = files_of(dir.path("edit"));
        run_result r;
        // Permissions do not stop root, so the read-only case needs another user there. Run by an
        // ordinary user, the test takes the plain way below.
        if (c.as_nobody && geteuid() == 0) {
            give_to_nobody(dir.root());
            const std::optional<run_result> as_nobody =
                run_prepared([] { return become_nobody(); }, dir.root(), {"import", "edit"}, "", FENPIX_BINARY);
            if (!as_nobody) {
                GTEST_SKIP() << "fenpix could not be run as the user nobody";
            }
            r = *as_nobody;
        } else {
            r = fenpix(dir.root(), {"import", "edit"});
        }
        // Releases the lock after the run and resets the descriptor, so that the next case does
        // not close it a second time.
        if (held >= 0) {
            close(held);
            held = -1;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("fenpix: nothing written\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
        EXPECT_EQ(files_of(dir.path("game")), game) << "no file written, no backup made";
        EXPECT_EQ(files_of(dir.path("edit")), edit) << "the manifest as it was";
        EXPECT_TRUE(temporaries(dir.path("game")).empty());
    }
}

TEST(FenpixResume, TwoImportsAtOnceWriteOneOfThemWholeAndNothingOfTheOther)
{
    const game_shape shape{6, 2, 64};
    // With 6 files of 2 pictures the seeds run from 20 to 56 for one edit and from 60 to 96 for
    // the other. No picture has the same seed in both, so a mixture of the two would show.
    const files_map of_a = imported(shape, 20), of_b = imported(shape, 60);
    int a_won = 0, b_won = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        temp_dir dir;
        make_game(dir.root(), shape);
        export_and_edit(dir.root(), shape, "a", 20);
        export_and_edit(dir.root(), shape, "b", 60);
        // The other import goes through the files the other way round: only the
        // order of the locks keeps the two from holding half each.
        nlohmann::json reversed = nlohmann::json::parse(dir.read_text("b/fenpix.json"));
        std::reverse(reversed["files"].begin(), reversed["files"].end());
        dir.write_text("b/fenpix.json", reversed.dump());
        const files_map before = files_of(dir.path("game"));
        // Read after the reversal, so the refused import's manifest is compared with what that
        // import was really given.
        const std::vector<uint8_t> manifest_a = dir.read("a/fenpix.json"), manifest_b = dir.read("b/fenpix.json");
        const pid_t a = start_fenpix(dir.root(), {"import", "a"}, dir.path("a-run"));
        const pid_t b = start_fenpix(dir.root(), {"import", "b"}, dir.path("b-run"));
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        int status_a = 0, status_b = 0;
        waitpid(a, &status_a, 0);
        waitpid(b, &status_b, 0);
        ASSERT_TRUE(WIFEXITED(status_a) && WIFEXITED(status_b));
        // This also holds if one import ends before the other begins: the later one then finds
        // pictures that are neither what it exported nor its own edits, and refuses.
        EXPECT_EQ(WEXITSTATUS(status_a) + WEXITSTATUS(status_b), 1) << "one completes, the other refuses";
        const bool a_first = WEXITSTATUS(status_a) == 0;
        a_won += a_first;
        b_won += !a_first;
        const std::string loser = a_first ? "b-run" : "a-run";
        EXPECT_NE(dir.read_text(loser + ".err").find("fenpix: nothing written\n"), std::string::npos)
            << dir.read_text(loser + ".err");
        const files_map& won = a_first ? of_a : of_b;
        files_map game = files_of(dir.path("game"));
        for (const auto& [name, bytes] : won)
            EXPECT_EQ(game[name], bytes) << name << ": every edit of the one that completed";
        // The backups must hold the files from before both imports, whichever of the two
        // completed.
        for (const auto& [name, bytes] : before)
            if (name != "MAP.PAL") {
                EXPECT_EQ(game[name + ".bak"], bytes);
            }
        EXPECT_EQ(dir.read(a_first ? "b/fenpix.json" : "a/fenpix.json"), a_first ? manifest_b : manifest_a);
    }
    std::printf("two imports at once: the first folder's completed %d times, the second's %d\n", a_won, b_won);
}

TEST(FenpixResume, AKilledRunsTemporaryFileGoesWithTheNextImportIntoItsFolderALiveOneStays)
{
    const game_shape shape{1, 1, 8};
    temp_dir dir;
    make_game(dir.root(), shape);
    export_and_edit(dir.root(), shape, "edit", 1);
    timespec hour_ago{};
    clock_gettime(CLOCK_REALTIME, &hour_ago);
    // Both files get the same age and content, so the lock is all that tells the abandoned one
    // from the one in use.
    hour_ago.tv_sec -= 3600;
    const timespec times[2] = {hour_ago, hour_ago};
    for (const char* name : {".fenview-Kil1ed", ".fenview-a1ive0"}) {
        dir.write_text(std::string("game/") + name, "half a texture");
        ASSERT_EQ(utimensat(AT_FDCWD, dir.path(std::string("game/") + name).c_str(), times, 0), 0);
    }
    // Another run still writing its temporary file holds its lock.
    const int live = open(dir.path("game/.fenview-a1ive0").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);
    const run_result r = fenpix(dir.root(), {"import", "edit"});
    close(live);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temporaries(dir.path("game")), std::vector<std::string>{".fenview-a1ive0"});
}
