#pragma once
// The text the graphics kit printed on its screen, kept as words beside the
// pixels: a back end that cannot show the font's pixels legibly (the terminal's
// half-blocks turn 8-pixel glyphs into smudges) prints these lines as text of
// its own. The kit reports every print and every fill; the text of the screen
// is what a person reading the pixels would read there.
#include <cstdint>
#include <string>
#include <vector>

// One print of the kit: its box on the screen (x0 <= x < x1, y0 <= y < y1) and
// its text in the ink's palette index.
struct screen_text_piece {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint8_t ink = 0;
    std::string text;

    bool operator==(const screen_text_piece&) const = default;
};

// A line of the screen's text: the pieces printed from one y, left to right.
struct screen_text_line {
    int y = 0;
    uint8_t ink = 0;   // the ink of its first piece
    std::string text;  // printable ASCII only

    bool operator==(const screen_text_line&) const = default;
};

class screen_text {
public:
    // At most this many prints are kept; an older one gives way to a newer.
    static constexpr size_t max_pieces = 32;

    // Text drawn with its box: it covers what was printed there before. A box
    // that lies wholly off the 360 x 240 screen shows nothing and is not kept.
    void printed(int x0, int y0, int x1, int y1, uint8_t ink, const char* text);
    // Pixels filled over x0 <= x < x1, y0 <= y < y1: what was printed in the
    // area, even partly, is covered.
    void filled(int x0, int y0, int x1, int y1);
    void clear() { pieces_.clear(); }

    // The lines from the top of the screen down. Control bytes and bytes above
    // 126 become '?' (control bytes at a piece's end are dropped: a newline the
    // format ended with shows as nothing); pieces of one line with a gap between them
    // are joined with a space.
    std::vector<screen_text_line> lines() const;
    const std::vector<screen_text_piece>& pieces() const { return pieces_; }

private:
    std::vector<screen_text_piece> pieces_;
};

// The kit's screen text, kept for the back ends.
screen_text& shown_screen_text();
