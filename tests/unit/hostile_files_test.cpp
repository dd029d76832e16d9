// Every hostile file of tests/regress/ (and the large ones made at build time by
// tools/make_hostile) with the outcome it must give: the reader's designed result
// and error code, or the fatal report it must end with. The fuzz targets replay
// the same files; here each one's outcome is pinned down, and a file without an
// expectation fails the suite.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <optional>
#include "display/font.h"
#include "display/xlib.h"
#include "driver/config.h"
#include "driver/with_flags.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "pictures/palette.h"
#include "driver/pcx_files.h"
#include "pictures/pcx.h"
#include "platform/process/exit_hooks.h"
#include "platform/process/heap.h"
#include "support/picture_array.h"
#include "support/temp_dir.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "util/genutil.h"
#include "pictures/limits.h"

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

// The fatal report's last lines: "BUG: msg", the detail line, three newlines.
std::string bug_lines(const std::string& msg, const std::string& detail)
{
    return "BUG: " + msg + "\n    " + detail + "\n\n\n";
}

// For the death tests: the child writes the file into a folder of its own and
// works there. bug ends it without running destructors, so the folder goes with
// the exit hooks; the report goes to standard error, where the death test reads it.
std::string child_folder;
void remove_child_folder()
{
    std::error_code ec;
    fs::remove_all(child_folder, ec);
}

template <class Action>
void in_child_folder(const std::vector<uint8_t>& file, const char* name, Action action)
{
    auto* dir = new temp_dir;
    child_folder = dir->root();
    add_exit_hook(remove_child_folder);
    dir->write(name, file);
    if (chdir(dir->root().c_str()) != 0)
        std::_Exit(90);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    action();
    remove_child_folder();
    std::_Exit(7);  // the action came back: no fatal report
}

// ---- IMG and CIF files -------------------------------------------------------------

struct picture_case {
    const char* file;
    const char* name;             // as the driver passes it: ".CIF" in it makes it a CIF file
    boolean result;               // of an ordinary run, or of a conversion run where it is fatal
    int16_t count;
    const char* too_large;        // detail of the fatal report of an ordinary run, or null
    uint16_t width, height;       // of the first picture, when the result is TRUE
    int32_t image_size;
    std::vector<uint8_t> pixels;  // the first pixels of the first picture, when given
    boolean sets_palette = FALSE;
};

std::vector<uint8_t> repeated(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

const picture_case picture_cases[] = {
    {"empty_file", "HOSTILE.IMG", FALSE, 0, nullptr, 0, 0, 0, {}},
    {"header_cut_inside_width", "HOSTILE.IMG", FALSE, 0, nullptr, 0, 0, 0, {}},
    {"header_cut_inside_size_field", "HOSTILE.CIF", FALSE, 0, nullptr, 0, 0, 0, {}},
    {"exactly_10_trailing_bytes", "HOSTILE.IMG", TRUE, 1, nullptr, 2, 2, 4, {}},
    {"exactly_11_trailing_bytes", "HOSTILE.IMG", FALSE, 1, nullptr, 2, 2, 4, {}},
    {"too_wide_341", "HOSTILE.IMG", FALSE, 0, "HOSTILE.IMG - (341 x 1)", 0, 0, 0, {}},
    {"too_high_221", "HOSTILE.CIF", FALSE, 0, "HOSTILE.CIF - (1 x 221)", 0, 0, 0, {}},
    {"too_many_pixels_300x217", "HOSTILE.IMG", FALSE, 0, "HOSTILE.IMG - (300 x 217)", 0, 0, 0, {}},
    // 300 x 220 is 66000 pixels: too many when the size comes from the product (a
    // compressed CIF picture), while an IMG record holds what its size field says.
    {"size_product_wraps_16_bits", "HOSTILE.CIF", FALSE, 0, "HOSTILE.CIF - (300 x 220)", 0, 0, 0, {}},
    {"size_product_wraps_16_bits", "HOSTILE.IMG", TRUE, 1, nullptr, 300, 220, 464, {}},
    {"size_field_65535_for_1x1", "HOSTILE.IMG", FALSE, 0, "HOSTILE.IMG - (1 x 1)", 0, 0, 0, {}},
    {"size_field_65535_for_1x1", "HOSTILE.CIF", TRUE, 1, nullptr, 1, 1, 1, {255}},
    // The buffer still covers width x height for the display; the rest is 0.
    {"size_field_smaller_than_picture", "HOSTILE.IMG", TRUE, 1, nullptr, 10, 10, 5, {}},
    {"size_field_larger_than_picture", "HOSTILE.IMG", TRUE, 1, nullptr, 2, 2, 10, {}},
    {"pixels_cut_short", "HOSTILE.IMG", TRUE, 1, nullptr, 4, 4, 16, {}},
    {"zero_by_zero_picture", "HOSTILE.IMG", TRUE, 2, nullptr, 0, 0, 0, {}},
    {"negative_offsets", "HOSTILE.IMG", TRUE, 1, nullptr, 3, 1, 3, {}},
    {"rle_run_crosses_end_of_picture", "HOSTILE.CIF", TRUE, 2, nullptr, 2, 2, 4, {7, 7, 7, 7}},
    {"rle_stream_cut_inside_a_run", "HOSTILE.CIF", TRUE, 1, nullptr, 10, 10, 100, repeated(100, 255)},
    {"rle_cut_inside_skipped_block", "HOSTILE.CIF", TRUE, 1, nullptr, 10, 10, 100, repeated(100, 255)},
    {"rle_value_bytes_at_code_boundaries", "HOSTILE.CIF", TRUE, 1, nullptr, 8, 1, 8,
     {0xA1, 0xA1, 0xC0, 0xC0, 0x00, 0xFF, 0xFF, 0xFF}},
    {"rle_picture_of_340x220", "HOSTILE.CIF", FALSE, 0, "HOSTILE.CIF - (340 x 220)", 0, 0, 0, {}},
    {"cif_of_150_records", "HOSTILE.CIF", TRUE, 100, nullptr, 1, 1, 1, {0}},
    // Made at build time.
    {"full_screen_64000", "HOSTILE.IMG", TRUE, 1, nullptr, 320, 200, 64000, {}},
    {"full_screen_64768_with_palette", "HOSTILE.IMG", TRUE, 1, nullptr, 320, 200, 64000, {}, TRUE},
    {"general_form_of_64000_bytes", "HOSTILE.IMG", TRUE, 1, nullptr, 320, 200, 64000, {}},
    {"general_form_of_64000_bytes", "HOSTILE.CIF", TRUE, 14, nullptr, 316, 202, 63832, {}},
    {"picture_of_65000_pixels", "HOSTILE.IMG", TRUE, 1, nullptr, 325, 200, 65000, {}},
};

struct loaded_pictures : picture_array {
    run_settings& flags;
    uint8_t pal[pal_buffer_bytes] = {};
    boolean result = FALSE;

    explicit loaded_pictures(run_settings& settings) : flags(settings) {}

    void load(const char* name)
    {
        flags.is_cif = as_boolean(std::string(name).find(".CIF") != std::string::npos);
        flags.pal_loaded = FALSE;
        result = load_fenpic(flags, name, pic, &count, pal);
    }
};

TEST(HostileFiles, PictureFilesGiveTheirDesignedResult)
{
    for (const picture_case& c : picture_cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + c.name);
        const std::vector<uint8_t> bytes = hostile_bytes("fuzz_load_fenpic", c.file);
        work_folder folder;
        folder.dir().write(c.name, bytes);
        const long free_before = farcoreleft();

        for (const boolean conversion : {FALSE, TRUE}) {
            if (c.too_large && !conversion)
                continue;  // fatal: the death test below
            SCOPED_TRACE(conversion ? "conversion run" : "ordinary run");
            run_settings flags;
            flags.convert_pcx = conversion;
            loaded_pictures run(flags);
            run.load(c.name);
            EXPECT_EQ(run.result, c.result);
            EXPECT_EQ(run.count, c.count);
            for (int i = run.count; i < max_pictures; ++i)
                EXPECT_EQ(run.pic[i].buffer, nullptr) << "record " << i << " was not completed";
            EXPECT_EQ(flags.pal_loaded, c.sets_palette);
            if (run.count < 1 || c.width == 0)
                continue;
            const FEN_PICTURE& first = run.pic[0];
            EXPECT_EQ(first.width, c.width);
            EXPECT_EQ(first.height, c.height);
            EXPECT_EQ(first.image_size, c.image_size);
            ASSERT_NE(first.buffer, nullptr);
            const std::vector<uint8_t> got(first.buffer, first.buffer + std::min(c.pixels.size(), static_cast<size_t>(c.image_size)));
            if (!c.pixels.empty()) {
                EXPECT_EQ(got, c.pixels);
            }
            // Whatever consumers read lies inside the block: width x height for the
            // display, image_size for the writers; what the size field did not fill is 0.
            const size_t drawn = size_t{first.width} * first.height;
            for (size_t k = static_cast<size_t>(first.image_size); k < drawn; ++k)
                ASSERT_EQ(first.buffer[k], 0) << "pixel " << k;
        }
        EXPECT_EQ(farcoreleft(), free_before);
        EXPECT_NE(farheapcheck(), -1);
    }
}

TEST(HostileFilesDeath, PicturesTooLargeEndAnOrdinaryRunWithTheirReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const picture_case& c : picture_cases) {
        if (!c.too_large)
            continue;
        SCOPED_TRACE(std::string(c.file) + " as " + c.name);
        const std::vector<uint8_t> bytes = hostile_bytes("fuzz_load_fenpic", c.file);
        EXPECT_EXIT(in_child_folder(bytes, c.name,
                                    [&] {
                                        run_settings flags;
                                        loaded_pictures run(flags);
                                        run.load(c.name);
                                    }),
                    ::testing::ExitedWithCode(fatal_exit_status),
                    ::testing::HasSubstr(bug_lines("Image is too large to be displayed...I think", c.too_large)));
    }
}

// ---- PCX files ---------------------------------------------------------------------

struct pcx_case {
    const char* file;
    const char* fatal;            // the report's message, or null
    const char* detail;
    int width, height;
    std::vector<uint8_t> pixels;  // every pixel, when given
};

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const char* const no_picture = "PCX file describes no picture!";
const char* const too_large = "PCX picture is too large!";

const pcx_case pcx_cases[] = {
    {"inverted_window_x", no_picture, "HOSTILE.PCX - window (10, 0) to (9, 9)", 0, 0, {}},
    {"inverted_window_y", no_picture, "HOSTILE.PCX - window (0, 5) to (9, 4)", 0, 0, {}},
    {"window_of_65536_columns", too_large, "HOSTILE.PCX - (65536 x 1)", 0, 0, {}},
    {"window_of_65536_rows", too_large, "HOSTILE.PCX - (1 x 65536)", 0, 0, {}},
    {"window_of_4_giga_pixels", too_large, "HOSTILE.PCX - (65536 x 65536)", 0, 0, {}},
    {"window_just_over_the_pixel_limit", too_large, "HOSTILE.PCX - (4096 x 4097)", 0, 0, {}},
    {"bytes_per_line_zero", nullptr, nullptr, 3, 2, {1, 2, 3, 4, 5, 6}},
    {"bytes_per_line_smaller_than_width", nullptr, nullptr, 4, 2, repeated(8, 9)},
    {"bytes_per_line_negative", nullptr, nullptr, 2, 2, {1, 2, 3, 4}},
    {"odd_width_padding_bare_and_in_run", nullptr, nullptr, 5, 2, {1, 2, 3, 4, 5, 7, 7, 7, 7, 7}},
    {"padding_of_3_as_one_run", nullptr, nullptr, 5, 2, {1, 2, 3, 4, 5, 6, 6, 6, 6, 6}},
    {"run_crosses_end_of_row", nullptr, nullptr, 3, 3, repeated(9, 8)},
    {"run_past_last_pixel", nullptr, nullptr, 2, 1, {4, 4}},
    {"bytes_per_line_32767", nullptr, nullptr, 2, 3, {1, 2, 255, 255, 255, 255}},
    {"end_of_file_inside_run", nullptr, nullptr, 10, 10, joined({repeated(5, 1), repeated(95, 255)})},
    {"end_of_file_inside_header", "HOSTILE.PCX is cut short: 40 bytes, fewer than the 128 of a PCX header",
     nullptr, 0, 0, {}},
    {"header_only", nullptr, nullptr, 8, 8, repeated(64, 255)},
    {"empty_file", "HOSTILE.PCX is empty; it holds no picture", nullptr, 0, 0, {}},
    {"code_0xC0_makes_nothing", nullptr, nullptr, 2, 1, {1, 2}},
    {"window_from_10_0_to_19_9", nullptr, nullptr, 10, 10, repeated(100, 3)},
    {"one_by_one", nullptr, nullptr, 1, 1, {0xC7}},
    {"first_byte_0", "HOSTILE.PCX is not a PCX picture: its first byte is 0, not 10", nullptr, 0, 0, {}},
    {"planes_4_bits_1", "HOSTILE.PCX is a 16-colour picture; pictures are written with 256 colours",
     "Save it with 256 colours first (ImageMagick: -type palette -alpha off).", 0, 0, {}},
    {"planes_3_bits_8", "HOSTILE.PCX is a 24-bit picture; pictures are written with 256 colours",
     "Save it with 256 colours first (ImageMagick: -type palette -alpha off).", 0, 0, {}},
    {"bare_bytes_encoding_0", nullptr, nullptr, 2, 1, {0xC2, 4}},
    {"full_screen_with_padding", nullptr, nullptr, 320, 200, {}},  // pixels checked below
};

TEST(HostileFiles, PcxFilesGiveTheirDesignedPicture)
{
    for (const pcx_case& c : pcx_cases) {
        if (c.fatal)
            continue;
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = hostile_bytes("fuzz_load_pcx", c.file);
        work_folder folder;
        folder.dir().write("HOSTILE.PCX", bytes);
        const long free_before = farcoreleft();
        PCX_PICTURE pcx;
        EXPECT_EQ(load_pcx("HOSTILE.PCX", &pcx), TRUE);
        EXPECT_EQ(pcx.header.width, c.width);
        EXPECT_EQ(pcx.header.height, c.height);
        ASSERT_NE(pcx.buffer, nullptr);
        const size_t pixels = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
        const std::vector<uint8_t> got(pcx.buffer, pcx.buffer + pixels);
        if (!c.pixels.empty()) {
            EXPECT_EQ(got, c.pixels);
        } else {
            // Bare bytes, each line padded by two bytes that are dropped.
            for (size_t row = 0; row < 200; ++row)
                for (size_t col = 0; col < 320; ++col)
                    ASSERT_EQ(got[row * 320 + col], bytes[128 + row * 322 + col]) << row << ", " << col;
        }
        heap_free(pcx.buffer);
        EXPECT_EQ(farcoreleft(), free_before);
    }
}

TEST(HostileFilesDeath, PcxFilesRefusedEndTheRunWithTheirReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const pcx_case& c : pcx_cases) {
        if (!c.fatal)
            continue;
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = hostile_bytes("fuzz_load_pcx", c.file);
        EXPECT_EXIT(in_child_folder(bytes, "HOSTILE.PCX",
                                    [] {
                                        PCX_PICTURE pcx;
                                        load_pcx("HOSTILE.PCX", &pcx);
                                    }),
                    ::testing::ExitedWithCode(fatal_exit_status),
                    ::testing::HasSubstr(c.detail ? bug_lines(c.fatal, c.detail) : "BUG: " + std::string(c.fatal) + "\n\n\n\n"));
    }
}

// ---- Palette files -------------------------------------------------------------------

struct palette_case {
    const char* file;
    size_t from;    // the first palette byte in the file
    size_t filled;  // palette bytes taken; the rest of the buffer is left alone
};

const palette_case palette_cases[] = {
    {"empty_file", 0, 0},
    {"100_bytes", 0, 100},
    {"768_bytes", 0, 768},
    {"775_bytes", 0, 768},
    {"776_bytes_with_header", 8, 768},
    {"777_bytes", 0, 768},
    {"all_bytes_255", 0, 768},
};

TEST(HostileFiles, PaletteFilesFillWhatTheyHold)
{
    for (const palette_case& c : palette_cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = hostile_bytes("fuzz_load_fenpal", c.file);
        work_folder folder;
        folder.dir().write("MAP.PAL", bytes);
        std::vector<uint8_t> pal(pal_buffer_bytes, 0x77);
        run_settings flags;
        load_fenpal(flags, "MAP.PAL", pal.data());
        EXPECT_EQ(flags.pal_loaded, TRUE);
        std::vector<uint8_t> want(pal_buffer_bytes, 0x77);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(c.from), c.filled, want.begin());
        EXPECT_EQ(pal, want);
    }
}

TEST(HostileFilesDeath, APaletteThatCannotBeOpenedEndsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Missing, and a folder where the palette should be.
    for (const char* name : {"NOPE.PAL", "FOLDER.PAL"}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(in_child_folder({}, "OTHER.PAL",
                                    [&] {
                                        fs::create_directory("FOLDER.PAL");
                                        uint8_t pal[pal_buffer_bytes];
                                        run_settings flags;
                                        load_fenpal(flags, name, pal);
                                    }),
                    ::testing::ExitedWithCode(fatal_exit_status),
                    ::testing::HasSubstr(bug_lines("Could not open file!", std::string("rb - '") + name + "'")));
    }
}

// ---- Font files ----------------------------------------------------------------------

struct font_case {
    const char* file;
    const char* text;  // drawn at (1, 100)
    int ink;           // pixels it sets; -1 when not counted
};

const font_case font_cases[] = {
    {"empty_file", "ABC", 0},
    {"shorter_than_its_header", "ABC", 0},
    {"header_only", "ABC", 0},
    {"zero_rows", "ABC", 0},
    // Codes 32 to 34 whole, 35 cut inside its rows: not drawn at all.
    {"glyphs_cut_inside_a_glyph", "\"#", 64},
    // 255 rows from y = 100: only the 140 rows on the screen are drawn; code 3's
    // glyph would end past the 800 bytes.
    {"255_rows_a_glyph", "\x01\x03", 140 * 8},
    // First code 255: code 255 is glyph 0, code 1 glyph 2 (two set bits a row).
    {"first_code_255_wraps", "\xFF\x01", 2 * 16},
    // An advance of 255 puts the second glyph at x = 256, the third off the screen.
    {"proportional_advance_255", "!!!", 2 * 56},
    {"proportional_advance_0", "!!!", 0},
    {"fixed_width_255", "ABC", 2 * 8},
    {"longer_than_800_bytes", "ABC", -1},
};

TEST(HostileFiles, FontFilesDrawOnlyWhatTheyHoldAndOnlyOnTheScreen)
{
    setenv("FENVIEW_SCREEN", "none", 1);
    for (const font_case& c : font_cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = hostile_bytes("fuzz_load_font", c.file);
        work_folder folder;
        folder.dir().write("smalthin.fnt", bytes);
        std::vector<uint8_t> font(font_buffer_bytes, 0);
        const font_load loaded = load_font_from(font.data(), nullptr);
        ASSERT_EQ(loaded.found, TRUE);
        EXPECT_EQ(loaded.bytes, std::min<size_t>(bytes.size(), font_buffer_bytes));

        ASSERT_GE(x_set_mode(3, 0), 0);
        x_text_init();
        x_register_userfont(font.data(), loaded.bytes);
        x_set_font(2);
        x_printf(1, 100, VisiblePageOffs, 9, "%s", c.text);
        int ink = 0;
        for (int i = 0; i < 360 * 240; ++i)
            ink += x_screen_pixels()[i] == 9;
        if (c.ink >= 0) {
            EXPECT_EQ(ink, c.ink);
        }
        x_text_mode();
        x_register_userfont(nullptr, 0); // the buffer goes with this case
    }
    unsetenv("FENVIEW_SCREEN");
}

// ---- Configuration files -------------------------------------------------------------

struct config_case {
    const char* file;
    std::string pal, img, pcx, bak;
};

const config_case config_cases[] = {
    {"empty_file", "", "", "", ""},
    {"only_comments", "", "", "", ""},
    {"blanks_only", "", "", "", ""},
    // Cut after 100 characters: the value is the 96 that fit; the rest of the line
    // is read as lines of its own, and the next real line still counts.
    {"line_of_300_characters", std::string(96, 'A'), "B\\", "", ""},
    {"value_of_96_characters", "", "", "", std::string(96, 'V')},
    {"key_of_100_characters", "", "", "P\\", ""},
    {"no_final_newline", "C:\\PALS\\", "", "", ""},
    {"dos_line_ends", "C:\\PALS\\", "C:\\PICS\\", "", ""},
    // A value ends at a NUL when it is used.
    {"nul_bytes_in_lines", "A", "", "", ""},
    {"end_stops_the_reading", "", "", "", ""},
    {"bytes_above_127", std::string(20, '\xE9'), "", "", ""},
    {"tabs_are_ordinary", "", "", "", ""},
};

TEST(HostileFiles, ConfigurationFilesSetOnlyWhatTheirLinesSay)
{
    for (const config_case& c : config_cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = hostile_bytes("fuzz_load_config", c.file);
        work_folder folder;
        folder.dir().write("fenview.cfg", bytes);
        run_settings flags;
        EXPECT_EQ(load_config("fenview.cfg", flags), TRUE);
        EXPECT_EQ(std::string(flags.pal_path), c.pal);
        EXPECT_EQ(std::string(flags.img_path), c.img);
        EXPECT_EQ(std::string(flags.pcx_path), c.pcx);
        EXPECT_EQ(std::string(flags.bak_path), c.bak);
    }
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
        work_folder folder;
        folder.dir().write("TEXTURE.210", hostile_bytes("fuzz_load_texture", c.file));
        const long free_before = farcoreleft();

        TEXTURE_TYPE texture;
        texture.init();
        int16_t count = 0;
        uint16_t err_code = 4;
        EXPECT_EQ(load_texture("TEXTURE.210", &texture, &count, &err_code), c.result);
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
        {"fuzz_load_fenpic", names_in(picture_cases)}, {"fuzz_load_pcx", names_in(pcx_cases)},
        {"fuzz_load_texture", names_in(texture_cases)}, {"fuzz_load_fenpal", names_in(palette_cases)},
        {"fuzz_load_font", names_in(font_cases)},       {"fuzz_load_config", names_in(config_cases)},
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
