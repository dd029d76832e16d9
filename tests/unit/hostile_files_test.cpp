// Every hostile file of tests/regress/ (and the large ones made at build time by
// tools/make_hostile) with the outcome it must give: the reader's designed result
// and error code, or the fatal report it must end with. The fuzz targets replay
// the same files; here each one's outcome is pinned down, and a file without an
// expectation fails the suite.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "platform/heap.h"
#include "support/temp_dir.h"
#include "support/texture_builder.h"
#include "textures/texture.h"
#include "util/genutil.h"

namespace {

namespace fs = std::filesystem;

// The committed files first, then the generated ones.
std::string hostile_path(const std::string& target, const std::string& name)
{
    for (const char* root : {FENVIEW_REGRESS_DIR, FENVIEW_HOSTILE_DIR}) {
        const fs::path p = fs::path(root) / target / name;
        if (fs::is_regular_file(p))
            return p.string();
    }
    return {};
}

std::vector<uint8_t> hostile_bytes(const std::string& target, const std::string& name)
{
    const std::string path = hostile_path(target, name);
    if (path.empty()) {
        ADD_FAILURE() << "no hostile file " << target << "/" << name;
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names of the files kept for a target, committed and generated.
std::set<std::string> files_of(const std::string& target)
{
    std::set<std::string> names;
    for (const char* root : {FENVIEW_REGRESS_DIR, FENVIEW_HOSTILE_DIR}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::path(root) / target, ec))
            if (e.is_regular_file())
                names.insert(e.path().filename().string());
    }
    return names;
}

// ---- Texture files ------------------------------------------------------------------

struct texture_case {
    const char* file;
    boolean result;
    uint16_t err;          // err_code after FALSE
    int16_t count;         // entries read
    int picture_lines;     // "Reading Texture Picture Header" lines in texerr.txt
};

const texture_case texture_cases[] = {
    {"type_word_0x0080", FALSE, ERR_INVALID_FILE_TYPE, 0, 0},
    {"type_word_cut_short", FALSE, ERR_READ_PAST_EOF, 0, 0},
    {"description_cut_short", FALSE, ERR_READ_PAST_EOF, 0, 0},
    {"table_entry_cut_short", FALSE, ERR_READ_PAST_EOF, 0, 0},
    {"table_ends_with_the_file", FALSE, ERR_READ_PAST_EOF, 1, 0},
    {"picture_header_cut_short", FALSE, ERR_READ_PAST_EOF, 1, 1},
    {"picture_header_past_end_of_file", FALSE, ERR_READ_PAST_EOF, 2, 2},
    {"picture_header_at_offset_4_giga", FALSE, ERR_READ_PAST_EOF, 2, 2},
    {"pixel_block_cut_short", FALSE, ERR_READ_PAST_EOF, 1, 1},
    // Refused before anything is allocated: the block is larger than the file.
    {"block_of_1_9_gigabytes_claimed", FALSE, ERR_READ_PAST_EOF, 1, 1},
    // A stored width above 16,383 does not fit the width field once multiplied by 4.
    {"stored_width_over_16383", FALSE, ERR_OVERFLOW, 1, 1},
    {"stored_width_and_height_65535", FALSE, ERR_OVERFLOW, 1, 1},
    {"group_of_11", FALSE, ERR_OVERFLOW, 11, 0},
    {"fifty_one_groups", FALSE, ERR_OVERFLOW, 51, 0},
    {"table_of_101_entries", TRUE, 0, 100, 100},
    {"two_entries_one_header", TRUE, 0, 2, 2},
    {"shared_group_height_6", TRUE, 0, 2, 2},
    {"trailing_block_of_1_byte", TRUE, 0, 1, 1},
    {"width_zero_in_shared_group", TRUE, 0, 2, 2},
    {"picture_header_inside_the_table", TRUE, 0, 1, 1},
    {"pixels_over_the_table", TRUE, 0, 1, 1},
    {"pixels_over_another_header", TRUE, 0, 2, 2},
};

int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(HostileFiles, TextureFilesGiveTheirDesignedResult)
{
    for (const texture_case& c : texture_cases) {
        SCOPED_TRACE(c.file);
        texture_work_folder folder;
        folder.dir().write("TEXTURE.210", hostile_bytes("fuzz_load_texture", c.file));
        const long free_before = farcoreleft();

        TEXTURE_TYPE texture;
        texture.init();
        int16_t count = 0;
        err_code = 4;
        EXPECT_EQ(load_texture("TEXTURE.210", &texture, &count), c.result);
        if (!c.result) {
            EXPECT_EQ(err_code, c.err);
        }
        EXPECT_EQ(count, c.count);
        const std::string report = folder.dir().read_text("texerr.txt");
        EXPECT_EQ(count_of(report, "Reading Texture Picture Header:"), c.picture_lines);
        if (c.err == ERR_INVALID_FILE_TYPE && !c.result) {
            EXPECT_EQ(report, "Invalid Texture File Type = 0x0080 (  128)\n");
        }
        if (c.result) {
            for (int i = 0; i < count; ++i) {
                const TEXTURE_PIC* pic = texture.pics[i];
                ASSERT_NE(pic, nullptr);
                EXPECT_GE(static_cast<uint64_t>(pic->image_size), uint64_t{pic->width} * pic->height);
                EXPECT_TRUE(pic->image_size == 0 || pic->buffer != nullptr);
            }
        }
        texture.destroy();
        EXPECT_EQ(farcoreleft(), free_before) << "everything the load took is given back";
        EXPECT_NE(farheapcheck(), -1);
    }
}

// The names in a table of cases.
template <class Case, size_t N>
std::set<std::string> names_in(const Case (&cases)[N])
{
    std::set<std::string> names;
    for (const Case& c : cases)
        names.insert(c.file);
    return names;
}

TEST(HostileFiles, EveryKeptFileHasAnExpectedOutcome)
{
    const std::map<std::string, std::set<std::string>> listed = {
        {"fuzz_load_texture", names_in(texture_cases)},
    };
    for (const auto& [target, names] : listed) {
        SCOPED_TRACE(target);
        const std::set<std::string> kept = files_of(target);
        EXPECT_FALSE(kept.empty()) << "the hostile files are missing";
        for (const std::string& name : kept)
            EXPECT_TRUE(names.count(name)) << name << " has no expected outcome";
        for (const std::string& name : names)
            EXPECT_TRUE(kept.count(name)) << name << " is expected but not kept";
    }
}

}  // namespace
