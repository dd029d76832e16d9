// make_font SOURCE.txt OUT.fnt: turns the font drawn as text art into the kit's
// user font file.
//
// The source: lines starting with ';' and blank lines are ignored. First the
// header lines "height N" (rows of every glyph, 1 to 10) and "spacing N" (blank
// columns after each glyph). Then, for each character code, a line "char CODE"
// (anything after the code is a label for the reader) and HEIGHT rows of '#'
// (a drawn pixel) and '.' (blank), all of the same length: the glyph's width,
// 1 to 8. The codes must run without a gap.
//
// The output, a proportional font of at most 800 bytes:
//   byte 0  first code     byte 2  height
//   byte 1  0              byte 3  0 (proportional)
//   then per code: HEIGHT row bytes (bit 0 = leftmost pixel), the advance width
//   (glyph width + spacing).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t max_font_bytes = 800;
constexpr int max_height = 10;
constexpr int max_width = 8;

struct glyph {
    std::vector<unsigned char> rows;
    int width = 0;
};

[[noreturn]] void fail(const std::string& source, int line, const std::string& what)
{
    std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), line, what.c_str());
    std::exit(1);
}

bool parse_number(const std::string& text, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 1000)
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_font SOURCE.txt OUT.fnt\n");
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source);
    if (!in) {
        std::fprintf(stderr, "make_font: cannot read %s\n", source.c_str());
        return 1;
    }

    int height = -1, spacing = -1;
    std::map<int, glyph> glyphs;
    int current = -1;   // code whose rows are being read
    int line_no = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (current >= 0 && line.find_first_not_of("#.") == std::string::npos) {
            glyph& g = glyphs[current];
            if (line.size() > max_width)
                fail(source, line_no, "a glyph is at most 8 pixels wide");
            if (!g.rows.empty() && static_cast<int>(line.size()) != g.width)
                fail(source, line_no, "every row of a glyph has the same width");
            g.width = static_cast<int>(line.size());
            unsigned char bits = 0;
            for (size_t i = 0; i < line.size(); ++i)
                if (line[i] == '#')
                    bits |= static_cast<unsigned char>(1u << i);
            g.rows.push_back(bits);
            if (static_cast<int>(g.rows.size()) == height)
                current = -1;
            continue;
        }
        if (current >= 0)
            fail(source, line_no, "the glyph above has fewer rows than the height");
        int number = 0;
        if (key == "height" || key == "spacing") {
            if (!glyphs.empty())
                fail(source, line_no, "the header comes before the glyphs");
            if (!parse_number(value, number))
                fail(source, line_no, "expected a number after " + key);
            (key == "height" ? height : spacing) = number;
            if (height == 0 || height > max_height)
                fail(source, line_no, "the height is 1 to 10 rows");
        } else if (key == "char") {
            if (height < 0 || spacing < 0)
                fail(source, line_no, "height and spacing come first");
            if (!parse_number(value, number) || number > 255)
                fail(source, line_no, "expected a character code 0 to 255");
            if (glyphs.count(number))
                fail(source, line_no, "this code is drawn twice");
            glyphs[number] = {};
            current = number;
        } else {
            fail(source, line_no, "expected height, spacing, char or a row of '#' and '.'");
        }
    }
    if (current >= 0)
        fail(source, line_no, "the last glyph has fewer rows than the height");
    if (glyphs.empty())
        fail(source, line_no, "no glyphs");

    const int first = glyphs.begin()->first;
    const int last = glyphs.rbegin()->first;
    if (last - first + 1 != static_cast<int>(glyphs.size()))
        fail(source, line_no, "the character codes must run without a gap");

    std::vector<unsigned char> font = {static_cast<unsigned char>(first), 0,
                                       static_cast<unsigned char>(height), 0};
    for (const auto& [code, g] : glyphs) {
        font.insert(font.end(), g.rows.begin(), g.rows.end());
        const int advance = g.width + spacing;
        if (advance > 255)
            fail(source, line_no, "advance too wide for char " + std::to_string(code));
        font.push_back(static_cast<unsigned char>(advance));
    }
    if (font.size() > max_font_bytes) {
        fail(source, line_no, "the font needs " + std::to_string(font.size()) +
                                  " bytes; the program's buffer holds 800");
    }

    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "make_font: cannot write %s\n", argv[2]);
        return 1;
    }
    const bool written = std::fwrite(font.data(), 1, font.size(), out) == font.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_font: writing %s failed\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
