// What fenpix could not read is said, and what it will refuse costs little: a
// folder the walk cannot list is named on standard error and the run fails, a
// deep tree is walked whole however few descriptors the run may open, and a
// picture too large for its place is refused from its header alone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// `count` copies of one small IMG file, one a folder, each folder inside the last.
std::string make_deep_tree(const temp_dir& dir, int count)
{
    const std::vector<uint8_t> img = {0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 4, 0, 1, 2, 3, 4};
    std::string folder = "game";
    for (int i = 0; i < count; ++i) {
        dir.write(folder + "/P" + std::to_string(i) + ".IMG", img);
        folder += "/d" + std::to_string(i);
    }
    return folder;
}

size_t lines_naming(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

TEST(FenpixWalk, ADeepTreeIsWalkedWholeUnderFewDescriptors)
{
    temp_dir dir;
    make_deep_tree(dir, 51);
    const auto r = run_prepared(
        [] {
            const rlimit few{24, 24};  // room for the sanitizers; the old walk needed one a folder
            return setrlimit(RLIMIT_NOFILE, &few) == 0;
        },
        dir.root(), {"ls", "game"}, "", FENPIX_BINARY);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 0) << r->err;
    EXPECT_EQ(lines_naming(r->out, ".IMG"), 51u) << r->out << r->err;
}

TEST(FenpixWalk, AFolderThatCannotBeListedIsNamedAndFailsTheRun)
{
    temp_dir dir;
    make_deep_tree(dir, 4);
    dir.write("game/closed/HIDDEN.IMG", {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 7});
    ASSERT_EQ(chmod(dir.path("game/closed").c_str(), 0), 0);
    // The whole tree readable for the user the run becomes, but the closed folder.
    for (const std::string& p : {dir.root(), dir.path("game"), dir.path("game/d0"), dir.path("game/d0/d1"),
                                 dir.path("game/d0/d1/d2")})
        chmod(p.c_str(), 0755);
    const auto r = run_prepared(
        [] { return geteuid() != 0 || become_nobody(); }, dir.root(), {"ls", "game"}, "", FENPIX_BINARY);
    chmod(dir.path("game/closed").c_str(), 0755);
    if (!r)
        GTEST_SKIP() << "the run cannot give up root here, and root lists every folder";
    EXPECT_EQ(r->status, 1) << r->out << r->err;
    EXPECT_NE(r->err.find("game/closed"), std::string::npos) << r->err;
    EXPECT_EQ(lines_naming(r->out, ".IMG"), 4u) << "the other folders are still walked\n" << r->out;
}

// A PNG that says 4000 x 4000 in its header and holds nothing after it: decoding
// it would fail with the decoder's words, so the size's words show it was never
// decoded.
TEST(FenpixImport, APictureTooLargeForItsPlaceIsRefusedFromItsHeader)
{
    temp_dir dir;
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
    const std::vector<uint8_t> before = dir.read("game/SAMPLE.CIF");
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x0F, 0xA0, 0, 0, 0x0F, 0xA0, 8, 3, 0, 0, 0, 0, 0, 0, 0};
    dir.write("big.png", png);
    run_options f;
    f.binary = FENPIX_BINARY;
    f.font_in_folder = false;
    const run_result r = run_fenview(dir.root(), {"import", "big.png", "game/SAMPLE.CIF", "--at", "1"}, f);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("at most 340 pixels wide"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF"), before);
}

}  // namespace
