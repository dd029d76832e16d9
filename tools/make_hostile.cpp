// Makes the hostile input files: one per input class that broke other decoders of
// these formats and one per failure row of each reader, in folders named after the
// fuzz target that replays them.
//
//   make_hostile OUT_DIR           the large files (made at build time, not kept)
//   make_hostile OUT_DIR --small   the small files (kept in tests/regress/)
//
// Each file is named after what is wrong with it; tests/unit/hostile_files_test.cpp
// says what each must give. The bytes are laid out here by hand, not with the
// program's own writers, so a fault in a writer cannot hide the same fault in a reader.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct bytes {
    std::vector<uint8_t> v;
    bytes& u8(unsigned x) { v.push_back(static_cast<uint8_t>(x)); return *this; }
    bytes& u16(unsigned x) { u8(x & 0xFF); return u8((x >> 8) & 0xFF); }
    bytes& u32(uint32_t x) { u16(x & 0xFFFF); return u16(x >> 16); }
    bytes& fill(size_t n, unsigned x) { v.insert(v.end(), n, static_cast<uint8_t>(x)); return *this; }
    bytes& text(const char* s) { v.insert(v.end(), s, s + std::strlen(s)); return *this; }
    bytes& add(const bytes& b) { v.insert(v.end(), b.v.begin(), b.v.end()); return *this; }
    bytes& pad_to(size_t pos, unsigned x = 0) { if (v.size() < pos) fill(pos - v.size(), x); return *this; }
    bytes& cut_to(size_t n) { if (v.size() > n) v.resize(n); return *this; }
    // Bytes that vary and do not repeat every 256.
    bytes& pattern(size_t n, unsigned seed)
    {
        uint32_t s = seed * 2654435761u + 1;
        for (size_t i = 0; i < n; ++i) {
            s = s * 1103515245u + 12345u;
            u8((s >> 16) & 0xFF);
        }
        return *this;
    }
};

std::filesystem::path out_root;
int written = 0;

void put(const char* target, const char* name, const bytes& b)
{
    const std::filesystem::path folder = out_root / target;
    std::filesystem::create_directories(folder);
    std::ofstream f(folder / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.v.data()), static_cast<std::streamsize>(b.v.size()));
    if (!f) {
        std::fprintf(stderr, "make_hostile: cannot write %s/%s\n", target, name);
        std::exit(1);
    }
    ++written;
}

// ---- IMG / CIF -----------------------------------------------------------------
// A record header: x offset, y offset, width, height, the unused word, the size field.
bytes record(unsigned w, unsigned h, unsigned size, int x = 0, int y = 0)
{
    bytes b;
    b.u16(static_cast<unsigned>(x)).u16(static_cast<unsigned>(y)).u16(w).u16(h).u16(0).u16(size);
    return b;
}

void picture_files_small()
{
    const char* t = "fuzz_load_fenpic";
    put(t, "empty_file", {});
    put(t, "header_cut_inside_size_field", record(2, 2, 4).cut_to(11));
    put(t, "header_cut_inside_width", record(2, 2, 4).cut_to(5));
    put(t, "exactly_10_trailing_bytes", record(2, 2, 4).pattern(4, 1).fill(10, 0xEE));
    put(t, "exactly_11_trailing_bytes", record(2, 2, 4).pattern(4, 1).fill(11, 0xEE));
    put(t, "too_wide_341", record(341, 1, 341));
    put(t, "too_high_221", record(1, 221, 221));
    put(t, "too_many_pixels_300x217", record(300, 217, 300 * 217 & 0xFFFF));
    // The product of the header's sizes is 66000; its low 16 bits (464) look harmless.
    put(t, "size_product_wraps_16_bits", record(300, 220, 66000 & 0xFFFF));
    put(t, "size_field_65535_for_1x1", record(1, 1, 65535).u8(9));
    put(t, "size_field_smaller_than_picture", record(10, 10, 5).pattern(5, 2));
    put(t, "size_field_larger_than_picture", record(2, 2, 10).pattern(10, 3));
    put(t, "pixels_cut_short", record(4, 4, 16).pattern(3, 4));
    put(t, "zero_by_zero_picture", record(0, 0, 0).add(record(1, 1, 1).u8(7)));
    // Compressed CIF pictures: the size field differs from width x height.
    put(t, "rle_run_crosses_end_of_picture",
        record(2, 2, 0).fill(64, 0xAB).u8(0xFF).u8(0x07).add(record(1, 1, 1)).u8(0x33));
    put(t, "rle_stream_cut_inside_a_run", record(10, 10, 1).fill(64, 0).u8(0xA5));
    put(t, "rle_cut_inside_skipped_block", record(10, 10, 1).fill(20, 0));
    put(t, "rle_value_bytes_at_code_boundaries",
        record(8, 1, 1).fill(64, 0).u8(0xA1).u8(0xA2).u8(0xA1).u8(0xA3).u8(0xC0).u8(0x00).u8(0xFF));
    put(t, "rle_picture_of_340x220", record(340, 220, 7).fill(64, 0).u8(0xFF).u8(1));
    {
        bytes b;
        for (int i = 0; i < 150; ++i)
            b.add(record(1, 1, 1, i, -i)).u8(static_cast<unsigned>(i));
        put(t, "cif_of_150_records", b);
    }
    put(t, "negative_offsets", record(3, 1, 3, -32768, -1).pattern(3, 5));
}

void picture_files_large()
{
    const char* t = "fuzz_load_fenpic";
    put(t, "full_screen_64000", bytes{}.pattern(64000, 10));
    put(t, "full_screen_64768_with_palette", bytes{}.pattern(64000, 11).pattern(768, 12));
    // A general-form file that happens to be 64000 bytes long: under a name with .IMG
    // it is a full-screen picture, otherwise one record of 63988 pixels.
    put(t, "general_form_of_64000_bytes", record(316, 202, 63832).pattern(63832, 13).pad_to(64000, 0));
    put(t, "picture_of_65000_pixels", record(325, 200, 65000).pattern(65000, 14));
}

// ---- PCX -----------------------------------------------------------------------
// The 128-byte header: window x0, y0 to x1, y1 and bytes per line.
bytes pcx_header(int x0, int y0, int x1, int y1, int bytes_per_line)
{
    bytes b;
    b.u8(10).u8(5).u8(1).u8(8);
    b.u16(static_cast<unsigned>(x0)).u16(static_cast<unsigned>(y0));
    b.u16(static_cast<unsigned>(x1)).u16(static_cast<unsigned>(y1));
    b.u16(360).u16(360).fill(48, 0).u8(0).u8(1);
    b.u16(static_cast<unsigned>(bytes_per_line)).u16(1).u16(1024).u16(768).fill(54, 0);
    return b;
}

bytes pcx_palette()
{
    bytes b;
    b.u8(0x0C);
    for (unsigned i = 0; i < 256; ++i)
        b.u8(i).u8(255 - i).u8(i * 7);
    return b;
}

void pcx_files_small()
{
    const char* t = "fuzz_load_pcx";
    put(t, "inverted_window_x", pcx_header(10, 0, 9, 9, 10).fill(20, 1));
    put(t, "inverted_window_y", pcx_header(0, 5, 9, 4, 10).fill(20, 1));
    put(t, "window_of_65536_columns", pcx_header(-32768, 0, 32767, 0, 0).u8(0xC1).u8(3));
    put(t, "window_of_65536_rows", pcx_header(0, -32768, 0, 32767, 1).u8(0xC1).u8(3));
    put(t, "window_of_4_giga_pixels", pcx_header(-32768, -32768, 32767, 32767, 0).u8(0xC1).u8(3));
    put(t, "window_just_over_the_pixel_limit", pcx_header(0, 0, 4095, 4096, 4096).u8(0xC1).u8(3));
    put(t, "bytes_per_line_zero", pcx_header(0, 0, 2, 1, 0).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6));
    put(t, "bytes_per_line_smaller_than_width", pcx_header(0, 0, 3, 1, 2).u8(0xC8).u8(9));
    put(t, "bytes_per_line_negative", pcx_header(0, 0, 1, 1, 0x8000).u8(1).u8(2).u8(3).u8(4));
    // Width 5, lines of 6: the padding byte bare in row one, inside a run in row two.
    put(t, "odd_width_padding_bare_and_in_run",
        pcx_header(0, 0, 4, 1, 6).u8(1).u8(2).u8(3).u8(4).u8(5).u8(0).u8(0xC6).u8(7).add(pcx_palette()));
    put(t, "padding_of_3_as_one_run",
        pcx_header(0, 0, 4, 1, 8).u8(1).u8(2).u8(3).u8(4).u8(5).u8(0xC3).u8(0).u8(0xC5).u8(6).u8(0xC3).u8(0));
    put(t, "run_crosses_end_of_row", pcx_header(0, 0, 2, 2, 4).u8(0xFF).u8(8));
    put(t, "run_past_last_pixel", pcx_header(0, 0, 1, 0, 2).u8(0xFF).u8(4).add(pcx_palette()));
    put(t, "bytes_per_line_32767", pcx_header(0, 0, 1, 2, 32767).u8(1).u8(2).u8(0xFF).u8(0));
    put(t, "end_of_file_inside_run", pcx_header(0, 0, 9, 9, 10).u8(0xC5).u8(1).u8(0xC9));
    put(t, "end_of_file_inside_header", pcx_header(0, 0, 9, 9, 10).cut_to(40));
    put(t, "header_only", pcx_header(0, 0, 7, 7, 8));
    put(t, "empty_file", {});
    put(t, "code_0xC0_makes_nothing", pcx_header(0, 0, 1, 0, 2).u8(0xC0).u8(5).u8(0xC0).u8(6).u8(1).u8(2));
    put(t, "window_from_10_0_to_19_9", pcx_header(10, 0, 19, 9, 10).u8(0xFF).u8(3).u8(0xE5).u8(3).add(pcx_palette()));
    put(t, "one_by_one", pcx_header(0, 0, 0, 0, 1).u8(0xC1).u8(0xC7));
    // What the reader refuses: no ZSoft marker, pictures of other depths.
    {
        bytes b = pcx_header(0, 0, 1, 0, 2);
        b.v[0] = 0;
        put(t, "first_byte_0", b.u8(0xC2).u8(4));
    }
    {
        bytes b = pcx_header(0, 0, 1, 0, 2);
        b.v[3] = 1;
        b.v[65] = 4;
        put(t, "planes_4_bits_1", b.u8(0xC2).u8(4));
    }
    {
        bytes b = pcx_header(0, 0, 1, 0, 2);
        b.v[65] = 3;
        put(t, "planes_3_bits_8", b.u8(0xC2).u8(4).u8(0xC2).u8(5).u8(0xC2).u8(6));
    }
    {
        // Encoding 0: bare bytes, a code above 0xC0 is a pixel like any other.
        bytes b = pcx_header(0, 0, 1, 0, 2);
        b.v[2] = 0;
        put(t, "bare_bytes_encoding_0", b.u8(0xC2).u8(4));
    }
}

void pcx_files_large()
{
    const char* t = "fuzz_load_pcx";
    // 320 x 200 of bare pixels below 0xC0, lines padded to 322 with bare bytes.
    bytes b = pcx_header(0, 0, 319, 199, 322);
    bytes px;
    px.pattern(64000, 20);
    for (int row = 0; row < 200; ++row) {
        for (int col = 0; col < 320; ++col)
            b.u8(px.v[static_cast<size_t>(row * 320 + col)] % 0xC0);  // NOLINT(bugprone-misplaced-widening-cast): below 64000
        b.u8(0x55).u8(0x66);
    }
    put(t, "full_screen_with_padding", b.add(pcx_palette()));
}

// ---- Texture files ---------------------------------------------------------------
struct texture_file {
    bytes b;
    explicit texture_file(unsigned type = 0x0210, const char* description = "HOSTILE TEXTURE FILE    ")
    {
        b.u16(type);
        b.v.insert(b.v.end(), description, description + 24);
    }
    texture_file& entry(uint32_t offset, unsigned type1 = 0x0101, unsigned type2 = 0x0202)
    {
        b.u16(type1).u32(offset).u16(type2).fill(12, 0xE1);
        return *this;
    }
    // An entry whose last 12 bytes are given.
    texture_file& entry_with(uint32_t offset, const bytes& extra)
    {
        b.u16(0x0101).u32(offset).u16(0x0202).add(extra).pad_to(b.v.size() + 12 - extra.v.size(), 0);
        return *this;
    }
    texture_file& picture(uint32_t at, unsigned stored_width, unsigned stored_height)
    {
        b.pad_to(at, 0xCC).cut_to(at);
        b.u16(0).u16(0).u16(stored_width).u16(stored_height).fill(20, 0x5A);
        return *this;
    }
    texture_file& pixels(size_t n, unsigned seed)
    {
        b.pattern(n, seed);
        return *this;
    }
};

void texture_files_small()
{
    const char* t = "fuzz_load_texture";
    put(t, "type_word_0x0080", texture_file(0x0080).entry(46).picture(46, 1, 1).pixels(4, 1).b);
    put(t, "description_cut_short", texture_file().b.cut_to(20));
    put(t, "type_word_cut_short", bytes{}.u8(0x10));
    put(t, "table_entry_cut_short", texture_file().entry(86).b.cut_to(40));
    put(t, "table_ends_with_the_file", texture_file().entry(86).b);
    put(t, "picture_header_cut_short", texture_file().entry(46).picture(46, 1, 1).b.cut_to(60));
    put(t, "picture_header_past_end_of_file", texture_file().entry(66).entry(5000).picture(66, 1, 1).pixels(4, 1).b);
    put(t, "picture_header_at_offset_4_giga",
        texture_file().entry(66).entry(0xFFFFFFFF).picture(66, 1, 1).pixels(4, 1).b);
    put(t, "pixel_block_cut_short", texture_file().entry(46).picture(46, 4, 4).pixels(63, 2).b);
    put(t, "block_of_1_9_gigabytes_claimed", texture_file().entry(46).picture(46, 16000, 30000).pixels(10, 3).b);
    put(t, "stored_width_over_16383", texture_file().entry(46).picture(46, 16384, 1).pixels(64, 4).b);
    put(t, "stored_width_and_height_65535", texture_file().entry(46).picture(46, 0xFFFF, 0xFFFF).b);
    {
        // Eleven headers 28 bytes apart: a group may hold only ten.
        texture_file f;
        for (int i = 0; i < 11; ++i)
            f.entry(246 + 28 * static_cast<uint32_t>(i));
        for (int i = 0; i < 11; ++i)
            f.picture(246 + 28 * static_cast<uint32_t>(i), 1, 4);
        put(t, "group_of_11", f.pixels(44, 5).b);
    }
    {
        // 51 pictures more than 280 bytes apart: the group table has 50 rows.
        texture_file f;
        const uint32_t first = 26 + 20 * 51;
        for (uint32_t i = 0; i < 51; ++i)
            f.entry(first + 300 * i);
        for (uint32_t i = 0; i < 51; ++i)
            f.picture(first + 300 * i, 1, 1).pixels(4, i);
        put(t, "fifty_one_groups", f.b);
    }
    {
        // Entry 0 points past 101 entries: only 100 are read. Ten pictures share each
        // header, and the ten headers lie 400 bytes apart: ten groups of ten.
        texture_file f;
        const uint32_t first = 26 + 20 * 101;
        for (uint32_t i = 0; i < 101; ++i)
            f.entry(first + 400 * (i / 10 % 10));
        for (uint32_t g = 0; g < 10; ++g)
            f.picture(first + 400 * g, 1, 4).pixels(40, 20 + g);
        put(t, "table_of_101_entries", f.b);
    }
    put(t, "two_entries_one_header", texture_file().entry(66).entry(66).picture(66, 2, 4).pixels(16, 7).b);
    put(t, "shared_group_height_6",
        texture_file().entry(66).entry(94).picture(66, 4, 8).picture(94, 4, 6).pixels(32 + 24, 8).b);
    put(t, "trailing_block_of_1_byte", texture_file().entry(46).picture(46, 1, 2).pixels(8, 9).b.u8(0x77));
    put(t, "width_zero_in_shared_group", texture_file().entry(66).entry(94).picture(66, 0, 7).picture(94, 1, 4).pixels(4, 10).b);
    // Regions that overlap. Entry 0's picture header at 30 lies over the entry itself:
    // its width and height are the entry's last bytes (stored 1 x 2).
    put(t, "picture_header_inside_the_table",
        texture_file().entry_with(30, bytes{}.u16(1).u16(2)).b.pad_to(80, 0x11));
    // A picture header at 0 is the file header: the description holds y, width 2 and
    // height 3, so its 24 pixel bytes from 28 run over the table entry.
    {
        const char description[25] = {0, 0, 2, 0, 3, 0, 'O', 'V', 'E', 'R', ' ', 'T', 'H', 'E', ' ',
                                      'T', 'A', 'B', 'L', 'E', ' ', ' ', ' ', ' ', 0};
        put(t, "pixels_over_the_table", texture_file(0, description).entry(0).b.pad_to(60, 0x22));
    }
    // Offsets 14 apart are no neighbours: two groups, the first one's pixels lying in
    // the second picture's header.
    {
        texture_file f;
        f.entry(66).entry(80).picture(66, 1, 2).b.cut_to(80);
        f.b.u16(0).u16(0).u16(1).u16(2).fill(20, 0x5A).pattern(16, 11);
        put(t, "pixels_over_another_header", f.b);
    }
}

// ---- Palettes --------------------------------------------------------------------
void palette_files_small()
{
    const char* t = "fuzz_load_fenpal";
    put(t, "empty_file", {});
    put(t, "100_bytes", bytes{}.pattern(100, 30));
    put(t, "768_bytes", bytes{}.pattern(768, 31));
    put(t, "776_bytes_with_header", bytes{}.fill(8, 0xEE).pattern(768, 32));
    put(t, "777_bytes", bytes{}.pattern(777, 33));
    put(t, "775_bytes", bytes{}.pattern(775, 34));
    put(t, "all_bytes_255", bytes{}.fill(768, 255));
}

// ---- Fonts -----------------------------------------------------------------------
// The 4-byte header: first code, unused, rows, fixed width (0 proportional).
bytes font_header(unsigned first, unsigned rows, unsigned width)
{
    bytes b;
    b.u8(first).u8(0).u8(rows).u8(width);
    return b;
}

void font_files_small()
{
    const char* t = "fuzz_load_font";
    put(t, "empty_file", {});
    put(t, "shorter_than_its_header", bytes{}.u8(32).u8(0).u8(8));
    put(t, "header_only", font_header(32, 8, 8));
    put(t, "glyphs_cut_inside_a_glyph", font_header(32, 8, 6).fill(8 * 3 + 5, 0xFF));
    put(t, "255_rows_a_glyph", font_header(0, 255, 8).fill(796, 0xFF));
    put(t, "first_code_255_wraps", font_header(255, 8, 8).fill(796, 0x81));
    put(t, "proportional_advance_255", font_header(32, 7, 0).add(bytes{}.fill(7, 0xFF).u8(255)).fill(788, 0xFF));
    put(t, "proportional_advance_0", font_header(32, 7, 0).fill(796, 0x00));
    put(t, "fixed_width_255", font_header(32, 1, 255).fill(796, 0xFF));
    put(t, "longer_than_800_bytes", font_header(32, 8, 8).pattern(2000, 40));
    put(t, "zero_rows", font_header(32, 0, 8).fill(10, 0xFF));
}

// ---- Configuration ---------------------------------------------------------------
void config_files_small()
{
    const char* t = "fuzz_load_config";
    put(t, "empty_file", {});
    put(t, "only_comments", bytes{}.text("# pal C:\\PALS\\\n#img X\n"));
    put(t, "line_of_300_characters", bytes{}.text("pal ").fill(296, 'A').text("\nimg B\\\n"));
    put(t, "value_of_96_characters", bytes{}.text("bak ").fill(96, 'V').text("\n"));
    put(t, "key_of_100_characters", bytes{}.fill(100, 'k').text(" value\npcx P\\\n"));
    put(t, "no_final_newline", bytes{}.text("pal C:\\PALS\\"));
    put(t, "dos_line_ends", bytes{}.text("pal C:\\PALS\\\r\nimg C:\\PICS\\\r\n"));
    put(t, "nul_bytes_in_lines", bytes{}.text("pal A").u8(0).text("B\nimg ").u8(0).text("C\n"));
    put(t, "blanks_only", bytes{}.fill(150, ' ').text("\n  \n"));
    put(t, "end_stops_the_reading", bytes{}.text("end x\npal NOT\\\n"));
    put(t, "bytes_above_127", bytes{}.text("pal ").fill(20, 0xE9).text("\n").fill(10, 0xFF));
    put(t, "tabs_are_ordinary", bytes{}.text("pal\tX\nimg\tY Z\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_hostile OUT_DIR [--small]\n");
        return 2;
    }
    out_root = argv[1];
    const bool small = argc > 2 && std::strcmp(argv[2], "--small") == 0;
    std::filesystem::create_directories(out_root);
    if (small) {
        picture_files_small();
        pcx_files_small();
        texture_files_small();
        palette_files_small();
        font_files_small();
        config_files_small();
    } else {
        picture_files_large();
        pcx_files_large();
    }
    std::printf("make_hostile: %d files in %s\n", written, out_root.string().c_str());
    return 0;
}
