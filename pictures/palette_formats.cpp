/*
 * Turns palette files into lists of 8-bit colours and back. A format can come from the file name,
 * with the bytes able to overrule it; read_palette then checks the size and calls that format's
 * reader. The readers append to an output that read_palette has just cleared, and return an empty
 * string or the reason for a refusal, on which it is cleared again. The text readers share one
 * line splitter, and those of decimal numbers one number parser. Writing goes through
 * write_palette, whose limits on count and cell size the writers rely on without testing them
 * again.
 */
#include "pictures/palette_formats.h"
#include <algorithm>
#include <cstring>
#include "pictures/palette.h"
#include "pictures/png_codec.h"
#include "pictures/png_encoder.h"

namespace {

constexpr size_t act_bytes = 768;
constexpr size_t act_with_count_bytes = 772;
constexpr uint16_t act_no_transparent = 0xffff;
constexpr int swatch_side = 16;
// A PNG read for its palette: no swatch is this large, and few pictures.
constexpr uint64_t most_png_pixels = 4096u * 4096u;
constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The text of a file, a line at a time: '\n' ends a line, a '\r' before it is
// dropped, and a UTF-8 byte order mark before the first line is skipped.
class text_lines {
public:
    // Only views the bytes, so they must outlive this object and the lines it hands out; a line
    // stays valid after later calls to next.
    explicit text_lines(std::span<const uint8_t> bytes)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size())
    {
        if (text_.starts_with("\xef\xbb\xbf"))
            text_.remove_prefix(3);
    }
    bool next(std::string_view& line)
    {
        if (text_.empty())
            return false;
        const size_t end = text_.find('\n');
        // With no '\n' left, end is npos and substr takes all that remains, so a last line without
        // a line end is still returned. Text that ends in '\n' gives no extra empty line: "a\nb\n"
        // is two lines.
        line = text_.substr(0, end);
        text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Counted once the line is taken, so number() is that of the line last returned, from 1,
        // and stays put when next returns false.
        ++number_;
        return true;
    }
    size_t number() const { return number_; }

private:
    std::string_view text_;
    size_t number_ = 0;
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// A number of decimal digits at the start of `s` (after blanks), taken off it.
// False when there is none; `value` stops growing past 99,999 so that a long
// run of digits cannot overflow it.
bool take_number(std::string_view& s, unsigned& value)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    size_t digits = 0;
    value = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') {
        // The cap is applied at each digit, so the largest value before it is 99999 * 10 + 9 =
        // 999999, which cannot overflow. A capped value is still above the limits tested later,
        // 255 and 65,536.
        value = std::min(value * 10 + static_cast<unsigned>(s[digits] - '0'), 99999u);
        ++digits;
    }
    // The number must end at a blank or at the end of the text: "12 34" gives 12, while "12,34",
    // "12abc" and "-1" are refused.
    if (digits == 0 || (digits < s.size() && !is_space(s[digits])))
        return false;
    s.remove_prefix(digits);
    return true;
}

std::string at_line(size_t number, const std::string& what)
{
    return "line " + std::to_string(number) + ": " + what;
}

// R G B, each 0 to 255, from the start of `s`: an empty string, or what is wrong.
std::string take_colour(std::string_view& s, rgb8& out)
{
    unsigned v[3] = {};
    for (unsigned& channel : v) {
        if (!take_number(s, channel))
            return "not a colour (three numbers, red, green and blue)";
        // Above 9999 the value may have been capped by take_number, so it is not quoted as the
        // file's own: 300 gives "300 is not 0 to 255", 123456 gives "a number is not 0 to 255".
        if (channel > 255)
            return (channel > 9999 ? std::string("a number") : std::to_string(channel)) + " is not 0 to 255";
    }
    // Set only once all three channels have passed, so a refused line leaves out as it was. s now
    // stands just after blue, where the caller looks for a name or an alpha value.
    out = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
    return {};
}

std::string too_many()
{
    return "more than " + std::to_string(most_palette_colours) + " colours";
}

std::string read_gpl(std::span<const uint8_t> bytes, palette_data& out)
{
    text_lines lines(bytes);
    std::string_view line;
    if (!lines.next(line) || trimmed(line) != "GIMP Palette")
        return "not a GIMP palette (its first line is not \"GIMP Palette\")";
    while (lines.next(line)) {
        const std::string_view t = trimmed(line);
        if (t.empty() || t.front() == '#')
            continue;
        // Must come before take_colour, which would refuse the line. A later Name: replaces an
        // earlier one.
        if (t.starts_with("Name:")) {
            out.name = std::string(trimmed(t.substr(5)));
            continue;
        }
        if (t.starts_with("Columns:"))
            continue;
        // Tested before the line is parsed, so 65,536 colours are accepted and one more line is
        // refused whatever it holds. Blank lines, comments and the two headings have been passed
        // over by now and do not count.
        if (out.colours.size() == most_palette_colours)
            return too_many();
        std::string_view rest = t;
        rgb8 c;
        if (std::string why = take_colour(rest, c); !why.empty())
            return at_line(lines.number(), why);
        out.colours.push_back(c);  // the rest of the line is the colour's name
    }
    if (out.colours.empty())
        return "a GIMP palette of no colours";
    return {};
}

std::string read_jasc(std::span<const uint8_t> bytes, palette_data& out)
{
    text_lines lines(bytes);
    std::string_view line;
    if (!lines.next(line) || trimmed(line) != "JASC-PAL")
        return "not a JASC-PAL palette (its first line is not \"JASC-PAL\")";
    // The 2 is written out because a file of one line leaves lines.number() at 1, while the line
    // at fault is the second. The 3 below is fixed for the same reason.
    if (!lines.next(line) || trimmed(line) != "0100")
        return at_line(2, "not the version 0100 of a JASC-PAL palette");
    unsigned count = 0;
    std::string_view rest;
    // The comma sets rest before take_number cuts the digits off it. Nothing may remain after
    // them, so "256" passes and "256 colours" does not.
    if (!lines.next(line) || (rest = trimmed(line), !take_number(rest, count)) || !rest.empty())
        return at_line(3, "not the count of colours");
    if (count == 0)
        return at_line(3, "a count of no colours");
    // A very long run of digits arrives here as 99999 and is refused too, so the loop below never
    // gathers more than 65,536 colours.
    if (count > most_palette_colours)
        return at_line(3, too_many());
    while (out.colours.size() < count) {
        if (!lines.next(line))
            return "holds " + std::to_string(out.colours.size()) + " colours, not the " + std::to_string(count) +
                   " its count says";
        // Each line up to the count must be a colour: a blank one is refused by take_colour,
        // unlike in a GIMP palette or a hex list, where it is skipped.
        rest = trimmed(line);
        rgb8 c;
        if (std::string why = take_colour(rest, c); !why.empty())
            return at_line(lines.number(), why);
        unsigned alpha = 0;
        if (!rest.empty() && (!take_number(rest, alpha) || !trimmed(rest).empty()))
            return at_line(lines.number(), "more than red, green, blue and alpha");
        out.colours.push_back(c);
    }
    // Blank lines after the last colour are accepted; any other text contradicts the count, and
    // the file is refused rather than cut to it.
    while (lines.next(line))
        if (!trimmed(line).empty())
            return at_line(lines.number(), "more colours than the " + std::to_string(count) + " its count says");
    return {};
}

std::string read_act(std::span<const uint8_t> bytes, palette_data& out)
{
    // A bare 768-byte table has no count and gives all 256 entries. With the trailer only the
    // first count entries are taken: 00 10 ff ff means 16 colours and no transparent one.
    size_t count = 256;
    if (bytes.size() == act_with_count_bytes) {
        count = size_t{bytes[768]} << 8 | bytes[769];
        const unsigned transparent = unsigned{bytes[770]} << 8 | bytes[771];
        if (count == 0 || count > 256)
            return "an Adobe colour table that says it holds " + std::to_string(count) + " colours (1 to 256)";
        // The transparent index is only checked against the count and then dropped, as
        // palette_data has no place for it.
        if (transparent != act_no_transparent && transparent >= count)
            return "an Adobe colour table whose transparent colour " + std::to_string(transparent) +
                   " is not one of its " + std::to_string(count);
    } else if (bytes.size() != act_bytes) {
        return "holds " + std::to_string(bytes.size()) + " bytes; an Adobe colour table holds " +
               std::to_string(act_bytes) + ", or " + std::to_string(act_with_count_bytes) + " with its count";
    }
    for (size_t i = 0; i < count; ++i)
        out.colours.push_back({bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]});
    return {};
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string read_hex(std::span<const uint8_t> bytes, palette_data& out)
{
    text_lines lines(bytes);
    std::string_view line;
    while (lines.next(line)) {
        std::string_view t = trimmed(line);
        if (t.empty())
            continue;
        if (t.front() == '#')
            t.remove_prefix(1);
        int v[6] = {};
        bool ok = t.size() == 6;
        // The length test guards the indexing: for any other length ok is already false and the
        // loop does not start. It also ends at the first character for which hex_digit gives -1.
        for (size_t i = 0; ok && i < 6; ++i)
            ok = (v[i] = hex_digit(t[i])) >= 0;
        if (!ok)
            return at_line(lines.number(), "not a colour (six hex digits, RRGGBB)");
        if (out.colours.size() == most_palette_colours)
            return too_many();
        // Two digits make a channel, the high one first: "1a" is 1 * 16 + 10 = 26.
        out.colours.push_back({static_cast<uint8_t>(v[0] * 16 + v[1]), static_cast<uint8_t>(v[2] * 16 + v[3]),
                               static_cast<uint8_t>(v[4] * 16 + v[5])});
    }
    if (out.colours.empty())
        return "a hex palette of no colours";
    return {};
}

std::string read_game(std::span<const uint8_t> bytes, palette_data& out)
{
    std::array<uint8_t, 768> vga{};
    const palette_file_result r = decode_fenpal(bytes, vga);
    if (r.fault != palette_file_fault::none)
        return palette_file_message(r) + " (a palette file holds 768 bytes, or 776 with a header)";
    // The values as read are kept beside the expanded colours, so that game_palette_bytes can hand
    // them back unchanged and palette_colours can expand them another way.
    out.vga = vga;
    const std::array<rgb8, 256> shown = expand_vga_palette(vga);
    out.colours.assign(shown.begin(), shown.end());
    return {};
}

std::string read_png(std::span<const uint8_t> bytes, palette_data& out)
{
    decoded_png png;
    if (std::string why = decode_png(bytes, png, most_png_pixels); !why.empty())
        return why;
    // With a palette present the picture's size and pixels play no part; the swatch rules below
    // apply only without one.
    if (png.indexed) {
        out.colours = png.palette;
        if (out.colours.empty())
            return "a PNG file whose palette holds no colours";
        return {};
    }
    // No palette: a swatch, 16 x 16 squares of one size.
    if (png.width != png.height || png.width % swatch_side != 0 || png.width == 0)
        return "a PNG file with no palette, and not a swatch of 16 x 16 squares (it is " + std::to_string(png.width) +
               " x " + std::to_string(png.height) + " pixels)";
    const size_t cell = png.width / swatch_side;
    for (size_t row = 0; row < swatch_side; ++row)
        for (size_t column = 0; column < swatch_side; ++column) {
            // The middle of the square is sampled. In a 256 x 256 picture cell is 16, so colour 18
            // (row 1, column 2) is read at x = 32 + 8 = 40, y = 16 + 8 = 24, which is pixel 24 *
            // 256 + 40 = 6184. In a 16 x 16 picture each pixel is a square.
            const size_t x = column * cell + cell / 2;
            const size_t y = row * cell + cell / 2;
            // Needed for the call but not used afterwards: a palette entry has no alpha.
            uint8_t alpha = 0;
            out.colours.push_back(png_pixel(png, y * png.width + x, alpha));
        }
    return {};
}

// By resize and copy: GCC 12 at -O3 takes a vector's insert of a string's bytes
// for an overflow it is not.
void put_text(std::vector<uint8_t>& out, std::string_view text)
{
    // The old length is kept as an offset because resize may move the storage, which would
    // invalidate an iterator taken before it.
    const size_t at = out.size();
    out.resize(at + text.size());
    std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string rgb_text(rgb8 c, int width)
{
    char line[32];
    // A width of 3 lines the channels up in columns ("  0  16 255"), a width of 1 adds no padding.
    // Either way at most 11 characters are written.
    std::snprintf(line, sizeof line, "%*u %*u %*u", width, unsigned{c.r}, width, unsigned{c.g}, width, unsigned{c.b});
    return line;
}

std::vector<uint8_t> write_gpl(std::span<const rgb8> colours, std::string_view name)
{
    std::string clean(name);
    // A line break left in the name would end the Name: line and leave the rest as a line that
    // read_gpl takes for a colour. The cast keeps UTF-8 bytes, negative where char is signed, from
    // passing as control bytes.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    std::vector<uint8_t> out;
    put_text(out, "GIMP Palette\n");
    if (!clean.empty())
        put_text(out, "Name: " + clean + "\n");
    put_text(out, "Columns: 16\n#\n");
    for (size_t i = 0; i < colours.size(); ++i)
        put_text(out, rgb_text(colours[i], 3) + "\tIndex " + std::to_string(i) + "\n");
    return out;
}

std::vector<uint8_t> write_jasc(std::span<const rgb8> colours)
{
    // Paint Shop Pro's own line ends.
    std::vector<uint8_t> out;
    put_text(out, "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n");
    for (const rgb8& c : colours)
        put_text(out, rgb_text(c, 1) + "\r\n");
    return out;
}

std::vector<uint8_t> write_act(std::span<const rgb8> colours)
{
    // A full table needs no trailer. For 16 colours the 772 bytes are 48 of colours, 720 zeros,
    // then 00 10 ff ff. More than 256 would run past the end, which write_palette rules out.
    std::vector<uint8_t> out(colours.size() < 256 ? act_with_count_bytes : act_bytes, 0);
    for (size_t i = 0; i < colours.size(); ++i) {
        out[i * 3] = colours[i].r;
        out[i * 3 + 1] = colours[i].g;
        out[i * 3 + 2] = colours[i].b;
    }
    if (colours.size() < 256) {
        out[768] = static_cast<uint8_t>(colours.size() >> 8);
        out[769] = static_cast<uint8_t>(colours.size());
        out[770] = out[771] = 0xff;  // no transparent colour
    }
    return out;
}

std::vector<uint8_t> write_hex(std::span<const rgb8> colours)
{
    std::vector<uint8_t> out;
    for (const rgb8& c : colours) {
        char line[16];
        std::snprintf(line, sizeof line, "%02x%02x%02x\n", unsigned{c.r}, unsigned{c.g}, unsigned{c.b});
        put_text(out, line);
    }
    return out;
}

std::vector<uint8_t> write_swatch(std::span<const rgb8> colours, int cell)
{
    // Fewer than 256 colours: the squares past the last are colour 0, and the
    // PLTE's entries past it black.
    std::array<rgb8, 256> plte{};
    // Relies on write_palette having refused more than 256 colours: more would overrun plte, and
    // an index would no longer fit in a pixel's byte.
    std::copy(colours.begin(), colours.end(), plte.begin());
    const size_t c = static_cast<size_t>(cell);
    const size_t side = swatch_side * c;
    std::vector<uint8_t> pixels(side * side, 0);
    for (size_t i = 0; i < colours.size(); ++i) {
        // The remainder gives the column and the quotient the row: with cells of 16 pixels, colour
        // 18 starts at x0 = 32, y0 = 16, and read_png's order of squares is the same.
        const size_t x0 = (i % swatch_side) * c;
        const size_t y0 = (i / swatch_side) * c;
        for (size_t y = y0; y < y0 + c; ++y)
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * side + x0), c, static_cast<uint8_t>(i));
    }
    return encode_indexed_png(static_cast<uint32_t>(side), static_cast<uint32_t>(side), pixels, plte, {},
                              {.zlib_level = 9});
}

}  // namespace

const char* palette_format_name(palette_format format)
{
    switch (format) {
    case palette_format::game:
        return "game palette";
    case palette_format::gpl:
        return "GIMP palette";
    case palette_format::jasc:
        return "JASC-PAL palette";
    case palette_format::act:
        return "Adobe colour table";
    case palette_format::hex:
        return "hex list";
    case palette_format::png:
        return "PNG swatch";
    }
    return "palette";
}

std::optional<palette_format> palette_format_for_name(std::string_view file_name)
{
    const size_t dot = file_name.rfind('.');
    // A '/' after the last dot means that the dot belongs to a directory: "maps.gpl/town" has no
    // extension.
    if (dot == std::string_view::npos || file_name.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    std::string ext(file_name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "pal")
        return palette_format::game;
    if (ext == "gpl")
        return palette_format::gpl;
    if (ext == "act")
        return palette_format::act;
    if (ext == "hex")
        return palette_format::hex;
    if (ext == "png")
        return palette_format::png;
    return std::nullopt;
}

palette_format detect_palette_format(std::span<const uint8_t> bytes, palette_format by_name)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xef\xbb\xbf"))
        text.remove_prefix(3);
    // Looser than read_gpl, which wants the whole first line to match: "GIMP Palette 2" is sent
    // there and refused as a GIMP palette, whatever the file's name.
    if (text.starts_with("GIMP Palette"))
        return palette_format::gpl;
    if (text.starts_with("JASC-PAL"))
        return palette_format::jasc;
    if (bytes.size() >= sizeof png_signature && std::memcmp(bytes.data(), png_signature, sizeof png_signature) == 0)
        return palette_format::png;
    // The game, act and hex forms have no mark that is tested here, so the name decides.
    return by_name;
}

std::string read_palette(std::span<const uint8_t> bytes, palette_format format, palette_data& out)
{
    // The readers append to colours and compare its size with their limits, so leftovers from an
    // earlier read would spoil both.
    out = {};
    const size_t most = format == palette_format::png ? most_palette_png_bytes : most_palette_file_bytes;
    if (bytes.size() > most)
        return "holds " + std::to_string(bytes.size()) + " bytes, more than any palette file (at most " +
               std::to_string(most) + ")";
    std::string why;
    switch (format) {
    case palette_format::game:
        why = read_game(bytes, out);
        break;
    case palette_format::gpl:
        why = read_gpl(bytes, out);
        break;
    case palette_format::jasc:
        why = read_jasc(bytes, out);
        break;
    case palette_format::act:
        why = read_act(bytes, out);
        break;
    case palette_format::hex:
        why = read_hex(bytes, out);
        break;
    case palette_format::png:
        why = read_png(bytes, out);
        break;
    }
    // A reader can fail with some colours already added; clearing them keeps half a palette from
    // reaching the caller.
    if (!why.empty())
        out = {};
    return why;
}

std::vector<rgb8> palette_colours(const palette_data& palette, vga_expansion how)
{
    // Only read_game sets vga, so for palettes read in the other formats `how` has no effect.
    if (!palette.vga)
        return palette.colours;
    const std::array<rgb8, 256> expanded = expand_vga_palette(*palette.vga, how);
    return {expanded.begin(), expanded.end()};
}

std::optional<std::array<uint8_t, 768>> game_palette_bytes(const palette_data& palette)
{
    if (palette.vga)
        return palette.vga;
    // A palette of another size is neither padded nor cut: 255 colours give nothing.
    if (palette.colours.size() != 256)
        return std::nullopt;
    std::array<uint8_t, 768> out{};
    for (size_t i = 0; i < 256; ++i) {
        out[i * 3] = reduce_to_vga(palette.colours[i].r);
        out[i * 3 + 1] = reduce_to_vga(palette.colours[i].g);
        out[i * 3 + 2] = reduce_to_vga(palette.colours[i].b);
    }
    return out;
}

std::vector<uint8_t> write_palette(palette_format format, std::span<const rgb8> colours, std::string_view name,
                                   int cell)
{
    // These limits hold for all formats; the lower one of act and png, and the cell's range, are
    // tested in the switch. An empty vector is the only sign of a refusal.
    if (colours.empty() || colours.size() > most_palette_colours)
        return {};
    switch (format) {
    // Ends in the empty result: the game's bytes come from game_palette_bytes instead.
    case palette_format::game:
        break;
    case palette_format::gpl:
        return write_gpl(colours, name);
    case palette_format::jasc:
        return write_jasc(colours);
    case palette_format::act:
        return colours.size() <= 256 ? write_act(colours) : std::vector<uint8_t>{};
    case palette_format::hex:
        return write_hex(colours);
    case palette_format::png:
        return colours.size() <= 256 && cell >= 1 && cell <= most_swatch_cell ? write_swatch(colours, cell)
                                                                              : std::vector<uint8_t>{};
    }
    return {};
}
