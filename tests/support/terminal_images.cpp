/*
 * Turns what a program sent to a terminal back into pictures or coloured cells that a test can
 * compare. The kitty, iTerm2 and sixel decoders each look for the first matching escape sequence
 * at or after `from` and return nullopt when it is missing or, where they check its contents,
 * malformed. Kitty and iTerm2 share the base64 and key=value helpers; sixel and iTerm2 share
 * find_sequence. read_half_blocks instead walks a text capture and keeps track of the colours in
 * force for each character.
 */
#include "support/terminal_images.h"
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace {

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Each character adds six bits, and a byte leaves from the top as soon as eight are there. "TWE="
// gives 19, 22 and 4: the first two yield 77 with four bits left, the third yields 97, and the
// last two bits are dropped. Bits do not carry over between calls, so each piece must encode whole
// bytes.
void base64_append(std::string_view text, std::vector<uint8_t>& out)
{
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = base64_value(c);
        if (v < 0)
            continue;  // padding
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>((bits >> count) & 0xFF));
        }
    }
}

int key_value(std::string_view keys, std::string_view key)
{
    size_t at = 0;
    while (at < keys.size()) {
        size_t end = keys.find(',', at);
        if (end == std::string_view::npos)
            end = keys.size();
        const std::string_view pair = keys.substr(at, end - at);
        // The '=' must follow the key directly, so "s" does not match "size=3". In "s=360,v=240"
        // the key "v" gives 240; a value that is not a number gives 0, and a missing key -1.
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=')
            return std::atoi(std::string(pair.substr(key.size() + 1)).c_str());
        at = end + 1;
    }
    return -1;
}

uint8_t percent_to_8bit(int percent)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // Adding 50 rounds to the nearest value: 50 percent is 12800 / 100 = 128, and 100 percent is
    // 25550 / 100 = 255.
    return static_cast<uint8_t>((percent * 255 + 50) / 100);
}

// Where an escape sequence that begins with `opener` stands: its start, the
// first `separator` after it (where its arguments end), and its end, the first
// of `terminators`; nullopt unless the separator comes before the end.
struct sequence_place {
    size_t start, separator, end;
};

std::optional<sequence_place> find_sequence(std::string_view stream, size_t from, std::string_view opener,
                                            char separator, std::initializer_list<std::string_view> terminators)
{
    const size_t start = stream.find(opener, from);
    if (start == std::string_view::npos)
        return std::nullopt;
    const size_t at = stream.find(separator, start);
    size_t end = std::string_view::npos;
    // The search starts one past the opener's own escape character, because a lone escape may be
    // among the terminators. npos is the largest size_t, so a terminator that is not found never
    // wins the min.
    for (const std::string_view terminator : terminators)
        end = std::min(end, stream.find(terminator, start + 1));
    if (at == std::string_view::npos || end == std::string_view::npos || at > end)
        return std::nullopt;
    return sequence_place{start, at, end};
}

}  // namespace

std::optional<kitty_image> decode_kitty(std::string_view stream, size_t from)
{
    const size_t start = stream.find("\x1b_Ga=T", from);  // a=d and other commands are not images
    if (start == std::string_view::npos)
        return std::nullopt;
    kitty_image k;
    std::vector<uint8_t> bytes;
    size_t at = start;
    bool first = true;
    // One picture may be split over several sequences, each with m=1 except the last. They must
    // follow one another directly: anything else between them fails the check on "\x1b_G".
    for (;;) {
        if (stream.compare(at, 3, "\x1b_G") != 0)
            return std::nullopt;
        const size_t end = stream.find("\x1b\\", at);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view body = stream.substr(at + 3, end - at - 3);
        const size_t semicolon = body.find(';');
        const std::string_view keys = body.substr(0, semicolon);
        if (semicolon != std::string_view::npos)
            base64_append(body.substr(semicolon + 1), bytes);
        if (first) {
            // Only the first piece describes the picture. Format 32 is four bytes a pixel, which
            // the size check below relies on.
            if (key_value(keys, "f") != 32)
                return std::nullopt;
            k.image.width = key_value(keys, "s");
            k.image.height = key_value(keys, "v");
            k.columns = key_value(keys, "c");
            k.rows = key_value(keys, "r");
            first = false;
        }
        at = end + 2;
        if (key_value(keys, "m") != 1)
            break;
    }
    // The data must fit the stated size exactly: 2 by 1 pixels need 8 bytes. The sizes are tested
    // for being positive first, as a missing key is -1 and would turn into a huge number in the
    // cast.
    if (k.image.width <= 0 || k.image.height <= 0 ||
        bytes.size() != static_cast<size_t>(k.image.width) * static_cast<size_t>(k.image.height) * 4)
        return std::nullopt;
    // The fourth byte of each pixel, its alpha, is dropped, and every pixel counts as set.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        k.image.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    k.image.set.assign(k.image.pixels.size(), true);
    return k;
}

std::optional<iterm2_image> decode_iterm2(std::string_view stream, size_t from)
{
    // Either a bell or an escape ends the sequence; the escape covers the two-character form
    // "\x1b\\".
    const std::optional<sequence_place> place = find_sequence(stream, from, "\x1b]1337;File=", ':', {"\a", "\x1b"});
    if (!place)
        return std::nullopt;
    const size_t start = place->start, colon = place->separator, end = place->end;
    // The arguments are separated by ';' like kitty's keys by ','.
    std::string arguments(stream.substr(start + 14, colon - start - 14));
    for (char& c : arguments)
        if (c == ';')
            c = ',';
    iterm2_image image;
    image.columns = key_value(arguments, "width");
    image.rows = key_value(arguments, "height");
    // Only the base64 is undone; the result is the image file as sent, not its pixels.
    base64_append(stream.substr(colon + 1, end - colon - 1), image.file);
    return image;
}

std::optional<decoded_image> decode_sixel(std::string_view stream, size_t from)
{
    const std::optional<sequence_place> place = find_sequence(stream, from, "\x1bP", 'q', {"\x1b\\"});
    if (!place)
        return std::nullopt;
    const size_t q = place->separator, end = place->end;
    decoded_image image;
    std::vector<rgb> colours(256);
    int colour = 0, x = 0, band = 0, repeat = 1;
    size_t at = q + 1;
    // Both helpers move `at` along. number() gives 0 where no digit stands, so numbers() returns
    // at least one entry and list[0] can be read without a check.
    auto number = [&]() {
        int v = 0;
        while (at < end && stream[at] >= '0' && stream[at] <= '9')
            v = v * 10 + (stream[at++] - '0');
        return v;
    };
    auto numbers = [&]() {
        std::vector<int> list{number()};
        while (at < end && stream[at] == ';') {
            ++at;
            list.push_back(number());
        }
        return list;
    };
    while (at < end) {
        const char c = stream[at++];
        if (c == '"') {
            const std::vector<int> raster = numbers();
            // The third and fourth raster values are width and height. The upper limit keeps a
            // damaged stream from asking for a huge allocation.
            if (raster.size() < 4 || raster[2] <= 0 || raster[3] <= 0 || raster[2] > 10000 || raster[3] > 10000)
                return std::nullopt;
            image.width = raster[2];
            image.height = raster[3];
            const size_t size = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
            image.pixels.assign(size, rgb{});
            image.set.assign(size, false);
        } else if (c == '#') {
            const std::vector<int> list = numbers();
            // "#1;2;100;0;0" defines colour 1 as pure red and selects it, while "#1" alone only
            // selects it. The mask keeps the index inside the 256 entries.
            colour = list[0] & 255;
            if (list.size() >= 5 && list[1] == 2)
                colours[static_cast<size_t>(colour)] = {percent_to_8bit(list[2]), percent_to_8bit(list[3]),
                                                         percent_to_8bit(list[4])};
        } else if (c == '!') {
            // Holds for the next data character only: "!5~" paints five columns, after which the
            // count goes back to 1.
            repeat = number();
        } else if (c == '$') {
            // Returns to the left edge of the same band, so that a further colour can be laid over
            // it; '-' also moves six pixel rows down.
            x = 0;
        } else if (c == '-') {
            x = 0;
            ++band;
        } else if (c >= '?' && c <= '~') {
            // The six bits are one column, lowest bit on top: '?' is 0 and paints nothing, '~' is
            // 63 and paints all six, and 'A' is 2 and paints only the second row. In band 2 that
            // row is y = 13.
            const int bits = c - '?';
            for (int n = 0; n < repeat; ++n, ++x) {
                for (int b = 0; b < 6; ++b) {
                    const int y = band * 6 + b;
                    // Data beyond the raster size is clipped. Before any raster the width is 0, so
                    // everything is skipped and the empty pixel vector is never indexed.
                    if (!(bits & (1 << b)) || x >= image.width || y >= image.height)
                        continue;
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
                    image.pixels[i] = colours[static_cast<size_t>(colour)];
                    image.set[i] = true;
                }
            }
            repeat = 1;
        }
    }
    // Without raster attributes the size is unknown, and the picture is refused.
    if (image.width == 0)
        return std::nullopt;
    return image;
}

std::vector<std::vector<half_cell>> read_half_blocks(std::string_view capture)
{
    // There is a row from the start and one more after each newline, so a capture that ends in a
    // newline has an empty last row. The colours are not reset between rows.
    std::vector<std::vector<half_cell>> rows(1);
    cell_colour fg, bg;
    size_t at = 0;
    while (at < capture.size()) {
        const char c = capture[at];
        if (c == '\n') {
            rows.emplace_back();
            ++at;
            continue;
        }
        if (c == '\x1b' && capture.compare(at, 2, "\x1b[") == 0) {
            // Every "\x1b[" sequence is read as a colour change ending in 'm'; one cut off by the
            // end of the capture stops the reading.
            const size_t m = capture.find('m', at);
            if (m == std::string_view::npos)
                break;
            std::vector<int> p;
            size_t i = at + 2;
            // Running up to and including `m` stores a number even when none is written, so
            // "\x1b[m" gives a single 0, a reset.
            while (i <= m) {
                int v = 0;
                while (i < m && capture[i] >= '0' && capture[i] <= '9')
                    v = v * 10 + (capture[i++] - '0');
                p.push_back(v);
                ++i;  // the ';' or the 'm'
            }
            for (size_t k = 0; k < p.size(); ++k) {
                const int code = p[k];
                if (code == 0) {
                    fg = bg = {};
                } else if (code == 39) {
                    fg = {};
                } else if (code == 49) {
                    bg = {};
                } else if ((code == 38 || code == 48) && k + 1 < p.size()) {
                    // The extended forms use up the numbers after them: "38;5;196" is palette
                    // entry 196, "38;2;255;0;0" a direct colour. Advancing k keeps those numbers
                    // from being read as codes of their own.
                    cell_colour& target = code == 38 ? fg : bg;
                    if (p[k + 1] == 5 && k + 2 < p.size()) {
                        target = {true, p[k + 2], {}};
                        k += 2;
                    } else if (p[k + 1] == 2 && k + 4 < p.size()) {
                        target = {false, -1,
                                  {static_cast<uint8_t>(p[k + 2]), static_cast<uint8_t>(p[k + 3]),
                                   static_cast<uint8_t>(p[k + 4])}};
                        k += 4;
                    }
                } else if (code >= 30 && code <= 37) {
                    fg = {true, code - 30, {}};
                } else if (code >= 40 && code <= 47) {
                    bg = {true, code - 40, {}};
                } else if (code >= 90 && code <= 97) {
                    // The bright colours follow the eight plain ones in the palette, so 91 becomes
                    // entry 9.
                    fg = {true, code - 90 + 8, {}};
                } else if (code >= 100 && code <= 107) {
                    bg = {true, code - 100 + 8, {}};
                }
            }
            at = m + 1;
            continue;
        }
        // One character: UTF-8 upper half block, lower half block, full block, or other.
        size_t length = 1;
        // The lead byte tells how long the UTF-8 character is, so a multi-byte character makes one
        // cell, not several.
        const auto lead = static_cast<unsigned char>(c);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        const std::string_view ch = capture.substr(at, length);
        at += length;
        // A cell is the colour of its top half, then of its bottom half. The upper block shows the
        // foreground on top, the lower block below; a space or other text counts as background in
        // both halves.
        if (ch == "\u2580")
            rows.back().push_back({fg, bg});
        else if (ch == "\u2584")
            rows.back().push_back({bg, fg});
        else if (ch == "\u2588")
            rows.back().push_back({fg, fg});
        else
            rows.back().push_back({bg, bg});
    }
    return rows;
}
