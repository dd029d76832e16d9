// fenpix import on several threads says what it says on one, in the same order,
// and leaves the game files as one thread does.
#include <gtest/gtest.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using files_map = std::map<std::string, std::vector<uint8_t>>;

// Every file under the folder, by its path there.
files_map tree_of(const std::string& folder)
{
    files_map files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = file_bytes(entry.path().string());
    return files;
}

// The folder made to hold exactly `files` again.
void put_back(const temp_dir& dir, const std::string& folder, const files_map& files)
{
    fs::remove_all(dir.path(folder));
    for (const auto& [name, bytes] : files)
        dir.write(folder + "/" + name, bytes);
}

TEST(FenpixImportJobs, EveryThreadCountSaysTheSameInTheSameOrder)
{
    temp_dir dir;
    dir.write("game/MAP.PAL", flows::palette_bytes());
    constexpr int cif_files = 12;
    for (int f = 0; f < cif_files; ++f) {
        std::vector<flows::picture> pics;
        for (int p = 0; p < 3; ++p)
            pics.push_back(flows::make_picture(8, 8, static_cast<unsigned>(10 * f + p)));
        dir.write("game/SET" + std::to_string(f + 10) + ".CIF", flows::picture_file(pics));
    }
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "edit"}).status, 0);
    // Edits: a picture of another file over some, one removed, one of another size.
    for (int f = 0; f < cif_files; f += 2)
        fs::copy_file(dir.path("edit/SET" + std::to_string(f + 11) + ".CIF-02.png"),
                      dir.path("edit/SET" + std::to_string(f + 10) + ".CIF-01.png"),
                      fs::copy_options::overwrite_existing);
    fs::remove(dir.path("edit/SET13.CIF-03.png"));
    const files_map game = tree_of(dir.path("game"));
    const files_map edit = tree_of(dir.path("edit"));
    const std::vector<uint8_t> sized = flows::pcx_file(4, 4, flows::pixels(16, 3));

    struct run_case {
        const char* what;
        bool refused;  // a picture of another size is in the folder
    };
    const run_case cases[] = {{"one picture is refused: nothing written", true}, {"every edit written", false}};
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<run_result> runs;
        files_map after;
        for (const char* jobs : {"1", "3", "16"}) {
            SCOPED_TRACE(std::string("--jobs ") + jobs);
            put_back(dir, "game", game);
            put_back(dir, "edit", edit);
            if (c.refused) {
                fs::remove(dir.path("edit/SET15.CIF-02.png"));
                dir.write("edit/SET15.CIF-02.pcx", sized);
                fs::remove(dir.path("edit/SET17.CIF-01.png"));
                dir.write("edit/SET17.CIF-01.png", {1, 2, 3});
            }
            runs.push_back(fenpix(dir, {"import", "edit", "--jobs", jobs}));
            EXPECT_EQ(runs.back().status, c.refused ? 1 : 0) << runs.back().err;
            if (runs.size() == 1)
                after = tree_of(dir.path("game"));
            else
                EXPECT_EQ(tree_of(dir.path("game")), after);
            EXPECT_EQ(runs.back().out, runs.front().out);
            EXPECT_EQ(runs.back().err, runs.front().err);
        }
        if (c.refused) {
            EXPECT_EQ(after, game) << runs.front().err;
            EXPECT_NE(runs.front().err.find("nothing written"), std::string::npos) << runs.front().err;
        } else {
            EXPECT_NE(after, game);
            EXPECT_NE(runs.front().out.find("SET13.CIF-03.png is not in the folder"), std::string::npos)
                << runs.front().out;
        }
    }
}

}  // namespace
