/*
 * Keeps printed boxes in print order and builds lines from them on demand. A print or fill first
 * erases each stored piece it overlaps, so stored boxes never overlap one another. lines() sorts a
 * copy, leaving the print order that eviction relies on untouched.
 */
#include "platform/screens/screen_text.h"
#include <algorithm>
#include "platform/screens/screen.h"

namespace {

bool overlap(const screen_text_piece& p, int x0, int y0, int x1, int y1)
{
    // Edges are half-open: boxes spanning x 0 to 8 and 8 to 16 only touch, so neither erases the
    // other.
    return p.x0 < x1 && x0 < p.x1 && p.y0 < y1 && y0 < p.y1;
}

bool printable(unsigned char byte) { return byte >= 32 && byte <= 126; }
bool control(unsigned char byte) { return byte < 32 || byte == 127; }

// What a terminal may be given: printable ASCII. Bytes the font may draw but a
// terminal would take as controls, or as parts of characters of its own, show as '?'.
std::string readable(const std::string& text)
{
    std::string out;
    size_t end = text.size();
    while (end > 0 && control(static_cast<unsigned char>(text[end - 1])))
        --end;
    out.reserve(end);
    for (size_t i = 0; i < end; ++i)
        out += printable(static_cast<unsigned char>(text[i])) ? text[i] : '?';
    return out;
}

}  // namespace

void screen_text::printed(int x0, int y0, int x1, int y1, uint8_t ink, const char* text)
{
    if (!text || x1 <= 0 || y1 <= 0 || x0 >= SCREEN_WIDTH || y0 >= SCREEN_HEIGHT || x1 <= x0 || y1 <= y0)
        return;
    std::erase_if(pieces_, [&](const screen_text_piece& p) { return overlap(p, x0, y0, x1, y1); });
    // Checked after the erase, so reprinting over a piece in a full list does not also evict the
    // oldest, at the front.
    if (pieces_.size() >= max_pieces)
        pieces_.erase(pieces_.begin());
    pieces_.push_back({x0, y0, x1, y1, ink, text});
}

void screen_text::filled(int x0, int y0, int x1, int y1)
{
    std::erase_if(pieces_, [&](const screen_text_piece& p) { return overlap(p, x0, y0, x1, y1); });
}

std::vector<screen_text_line> screen_text::lines() const
{
    std::vector<screen_text_piece> sorted = pieces_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const screen_text_piece& a, const screen_text_piece& b) {
        return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    std::vector<screen_text_line> out;
    int last_right = 0;
    for (const screen_text_piece& p : sorted) {
        const std::string words = readable(p.text);
        // Skipping empty words keeps each line's text non-empty, which line.back() below needs.
        if (words.empty())
            continue;
        if (out.empty() || out.back().y != p.y0) {
            out.push_back({p.y0, p.ink, words});
        } else {
            std::string& line = out.back().text;
            // After a box ending at x 40, one starting at 40 joins directly; one at 48 gets a
            // space.
            if (p.x0 > last_right && line.back() != ' ')
                line += ' ';
            line += words;
        }
        last_right = p.x1;
    }
    return out;
}

screen_text& shown_screen_text()
{
    static screen_text text;
    return text;
}
