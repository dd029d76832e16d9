// fenpix sheet: every picture of a file on one indexed PNG in the game palette,
// in rows on a neutral grey, each with its number and size written underneath in
// the program's own font, and the palette as a 16 x 16 swatch at the foot.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include "display/font.h"
#include "fenpix/commands.h"
#include "fenpix/game_files.h"
#include "fenpix/output_files.h"
#include "fenpix/picture_bytes.h"
#include "pictures/png_codec.h"
#include "pictures/limits.h"

namespace {

constexpr int gap = 8;             // between cells and around the sheet
constexpr int least_sheet_width = 640;
constexpr int swatch_cell = 12;    // pixels a side of one palette colour

// The kit's user font: first code, height, then per code its rows (bit 0 the
// leftmost pixel) and its advance.
class sheet_font {
public:
    // The array starts zeroed and load_font fills it. A font shorter than the 4 bytes before the
    // first glyph counts as not loaded, so the code that reads bytes_[0] and bytes_[2] always has
    // real header bytes behind it.
    sheet_font()
    {
        const font_load font = load_font(bytes_.data());
        stored_ = font.bytes;
        loaded_ = font.found == TRUE && stored_ >= 4;
        places_tried_ = font.places_tried;
    }
    bool loaded() const { return loaded_; }
    // Where it was looked for without being found, each quoted.
    const std::string& places_tried() const { return places_tried_; }
    int height() const { return loaded_ ? bytes_[2] : 0; }

    // Adds up the same advances draw moves by. A character without a glyph adds 0 here and is
    // skipped there, so the measured width and the drawn text agree.
    int width_of(const std::string& text) const
    {
        int w = 0;
        for (char ch : text)
            w += advance(static_cast<uint8_t>(ch));
        return w;
    }

    // Draws `text` with its top left at (x, y) into a sheet `width` pixels wide.
    void draw(std::vector<uint8_t>& sheet, int width, int x, int y, const std::string& text, uint8_t colour) const
    {
        const int rows = height();
        // The height is worked out from the buffer, so `width` must be the non-zero width the
        // sheet was allocated with.
        const int sheet_height = static_cast<int>(sheet.size()) / width;
        for (char ch : text) {
            const size_t at = glyph_at(static_cast<uint8_t>(ch));
            if (at == 0)
                continue;
            for (int row = 0; row < rows; ++row) {
                const uint8_t bits = bytes_[at + static_cast<size_t>(row)];
                for (int bit = 0; bit < 8; ++bit) {
                    const int px = x + bit, py = y + row;
                    // Text is clipped pixel by pixel, so a label reaching past an edge is cut off
                    // and neither wraps into the next row nor writes outside the buffer.
                    if ((bits >> bit) & 1 && px >= 0 && px < width && py >= 0 && py < sheet_height)
                        sheet[static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)] = colour;
                }
            }
            x += advance(static_cast<uint8_t>(ch));
        }
    }

private:
    // Where the glyph of `code` starts, or 0 when the font has none.
    size_t glyph_at(uint8_t code) const
    {
        // Codes below the first one are turned away here, because the subtraction below would wrap
        // in a uint8_t. 0 can stand for "none" since the first glyph starts at byte 4.
        if (!loaded_ || code < bytes_[0])
            return 0;
        // Each glyph takes its rows plus one byte of advance. With first code 32 and height 8,
        // code 65 starts at 4 + 33 * 9 = 301, its rows are bytes 301 to 308 and its advance is
        // byte 309.
        const size_t at = 4 + size_t{static_cast<uint8_t>(code - bytes_[0])} * (size_t{bytes_[2]} + 1);
        // The advance is the glyph's last byte, so checking that it lies within the bytes stored
        // covers the rows too. A glyph cut short by the end of the file counts as missing.
        return at + bytes_[2] < stored_ ? at : 0;
    }
    int advance(uint8_t code) const
    {
        const size_t at = glyph_at(code);
        return at ? bytes_[at + bytes_[2]] : 0;
    }

    std::array<uint8_t, font_buffer_bytes> bytes_{};
    unsigned stored_ = 0;  // bytes the font file filled
    bool loaded_ = false;
    std::string places_tried_;
};

// A picture's place on the sheet, with x and y the top left of its frame. The pointer leads into
// the file's own list of pictures, which must stay unchanged until the sheet is drawn.
struct placed {
    const FEN_PICTURE* picture;
    int number;
    int x, y;
};

// Nothing is clipped here, unlike in draw: the caller must keep the rectangle inside the sheet.
void fill_rect(std::vector<uint8_t>& sheet, int width, int x, int y, int w, int h, uint8_t colour)
{
    for (int row = y; row < y + h; ++row)
        std::fill_n(sheet.begin() + static_cast<ptrdiff_t>(row) * width + x, w, colour);
}

}  // namespace

// Works in two passes: the first places every picture and so finds the height, the second
// allocates the sheet and draws. A missing font ends it before either, with only `error` set.
sheet_made make_sheet(const game_file& file, const vga_bytes& palette, const std::string& from)
{
    sheet_made made;
    const sheet_font font;
    if (!font.loaded()) {
        made.error = std::string("the font ") + font_file_name + " was not found; looked for: " + font.places_tried();
        return made;
    }
    std::array<rgb8, 256> colours;
    for (int i = 0; i < 256; ++i)
        colours[static_cast<size_t>(i)] = game_colour(palette, i);
    // The sheet has no colours beyond the game palette, so background, text and frames take the
    // entries nearest to grey, white and black.
    const uint8_t grey = nearest_game_colour({128, 128, 128}, palette).index;
    const uint8_t ink = nearest_game_colour({255, 255, 255}, palette).index;
    const uint8_t frame = nearest_game_colour({0, 0, 0}, palette).index;

    // Shelves: pictures left to right, a new row when the next would not fit.
    int widest = 16 * swatch_cell;
    const std::vector<FEN_PICTURE>& pictures = file.records.pictures;
    for (const FEN_PICTURE& p : pictures)
        widest = std::max(widest, int{p.width} + 2);
    // The widest framed picture always fits between the two margins: one 700 wide gives 702 + 16 =
    // 718, while one 320 wide leaves the sheet at 640.
    const int width = std::max(least_sheet_width, widest + 2 * gap);
    const int label_height = font.height() + 2;
    std::vector<placed> places;
    int x = gap, y = gap, row_height = 0;
    int number = 0;
    for (const FEN_PICTURE& p : pictures) {
        const std::string label = std::to_string(++number) + ": " + std::to_string(p.width) + "x" + std::to_string(p.height);
        // A small picture's label can be wider than its frame, and the cell takes the larger of
        // the two so that neighbouring labels don't overlap.
        const int cell_w = std::max(int{p.width} + 2, font.width_of(label));
        const int cell_h = int{p.height} + 2 + label_height;
        // At width 640, a second cell of 322 at x = 338 would need 668, so it starts a new row.
        // The x > gap test keeps a cell already at the left margin from wrapping again and leaving
        // an empty row.
        if (x + cell_w + gap > width && x > gap) {
            x = gap;
            y += row_height + gap;
            row_height = 0;
        }
        places.push_back({&p, number, x, y});
        x += cell_w + gap;
        row_height = std::max(row_height, cell_h);
    }
    // Leaves room for the last row of pictures and for the palette's own label above the swatch.
    // With no pictures row_height is 0 and the swatch still has its place.
    const int swatch_y = y + row_height + gap + label_height;
    const int height = swatch_y + 16 * swatch_cell + gap;

    std::vector<uint8_t> sheet(static_cast<size_t>(width) * static_cast<size_t>(height), grey);
    for (const placed& at : places) {
        const FEN_PICTURE& p = *at.picture;
        const std::span<const uint8_t> pixels = drawn_pixels(p);
        fill_rect(sheet, width, at.x, at.y, p.width + 2, p.height + 2, frame);
        // Each row goes one pixel in from the frame's corner, which leaves a border one pixel wide
        // on all four sides.
        for (int row = 0; row < p.height; ++row)
            std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(row) * p.width, p.width,
                        sheet.begin() + static_cast<ptrdiff_t>(at.y + 1 + row) * width + at.x + 1);
        const std::string label = std::to_string(at.number) + ": " + std::to_string(p.width) + "x" + std::to_string(p.height);
        // The frame covers height + 2 rows, so + 3 leaves one blank row above the text; the 2
        // added in label_height pays for that row and one below.
        font.draw(sheet, width, at.x, at.y + p.height + 3, label, ink);
    }
    font.draw(sheet, width, gap, swatch_y - label_height, "palette (" + from + ")", ink);
    // Colour 37 lands in column 5, row 2, which is 60 pixels right of and 24 below the swatch's
    // corner.
    for (int i = 0; i < 256; ++i)
        fill_rect(sheet, width, gap + (i % 16) * swatch_cell, swatch_y + (i / 16) * swatch_cell, swatch_cell,
                  swatch_cell, static_cast<uint8_t>(i));

    made.width = width;
    made.height = height;
    made.png = encode_indexed_png(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                        sheet, colours, {}, {6});
    return made;
}

int run_sheet(const sheet_options& options)
{
    const std::filesystem::path path(options.path);
    std::string out_extension = std::filesystem::path(options.out).extension().string();
    // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
    for (char& c : out_extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out_extension != ".png") {
        complain(options.out + ": a sheet is written as a PNG file; give a name ending in .png");
        return exit_usage;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        complain(options.path + ": is a folder; a sheet shows the pictures of one IMG, CIF or texture file");
        return exit_failed;
    }
    const auto kind = kind_from_name(path);
    if (!kind) {
        complain(options.path + ": not an IMG, CIF or texture file by its name");
        return exit_failed;
    }
    // The filters hold even for a file named outright, and leaving it out is a failure here since
    // no other file is left to show.
    if (!options.filter.takes_kind(*kind)) {
        complain(options.path + ": a " + kind_name(*kind) + " file, left out by --kind; no sheet written");
        return exit_failed;
    }
    if (const std::string* pattern = options.filter.excluding(path.filename())) {
        complain(options.path + ": left out by --exclude " + *pattern + "; no sheet written");
        return exit_failed;
    }
    // Declared before `file`, so it is destroyed after it.
    heap pictures_heap;
    game_file file;
    if (std::string why = load_game_file(path, *kind, pictures_heap, file); !why.empty()) {
        complain(options.path + ": " + why);
        return exit_failed;
    }
    vga_bytes palette{};
    std::string from;
    if (std::string why = palette_for(file, options.palette, palette, from); !why.empty()) {
        complain(options.path + ": " + why);
        return exit_failed;
    }
    const sheet_made sheet = make_sheet(file, palette, from);
    if (!sheet.error.empty()) {
        complain(sheet.error);
        return exit_failed;
    }
    const std::vector<uint8_t>& png = sheet.png;
    const int width = sheet.width, height = sheet.height;
    const std::vector<FEN_PICTURE>& pictures = file.records.pictures;
    // The output is touched only once the sheet is complete, so no earlier failure disturbs a file
    // already there.
    if (std::string why = write_output_file(options.out, png); !why.empty()) {
        complain(options.out + ": " + why);
        return exit_failed;
    }
    std::printf("%s: %s on %d x %d\n", printable(options.out).c_str(), counted(pictures.size(), "picture").c_str(),
                width, height);
    // Records left unread are only mentioned: the sheet has been written and the exit status stays
    // exit_ok.
    if (std::string more = records_not_read(file.records); !more.empty())
        std::printf("%s: %s\n", printable(options.path).c_str(), more.c_str());
    return exit_ok;
}
