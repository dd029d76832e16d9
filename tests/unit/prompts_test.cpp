// The questions and the field editor read keys from standard input, so each case
// runs in a child process with its keys on standard input; what it printed and what it
// left in the run state come back through files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "driver/prompts.h"
#include "driver/questions.h"
#include "platform/console/console.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "util/strings.h"

using namespace std::string_literals;

namespace {

struct child_output {
    std::string printed;  // the child's standard output
    std::string result;   // what the body reported
};

// Runs `body` in a child with `keys` on standard input (then end of input) and its
// standard output in a file, or on a pseudo-terminal when `terminal_master` is given.
child_output in_child(const std::string& keys, const std::function<std::string()>& body,
                      int terminal_master = -1)
{
    temp_dir dir;
    const std::string result_path = dir.path("result");
    const child_result r = run_in_child(
        keys,
        [&] {
            const std::string result = body();
            FILE* f = std::fopen(result_path.c_str(), "wb");
            if (!f)
                return 4;
            std::fwrite(result.data(), 1, result.size(), f);
            std::fclose(f);
            return 0;
        },
        {.terminal_master = terminal_master});
    EXPECT_EQ(r.status, 0) << "the child did not end normally";
    return {r.out, dir.read_text("result")};
}

// What a terminal shows after `bytes`, starting with its cursor on row `first_row`
// (0-based) of an empty screen: printable bytes, CR, LF, Backspace and cursor moves
// ESC [ row ; column H; every other escape sequence shows nothing.
std::vector<std::string> terminal_screen(const std::string& bytes, int first_row)
{
    std::vector<std::string> rows(40, std::string(80, ' '));
    int row = first_row, column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
                ++end;
            if (end < bytes.size() && bytes[end] == 'H') {
                int r = 1, c = 1;
                std::sscanf(bytes.c_str() + i + 2, "%d;%d", &r, &c);
                row = r - 1;
                column = c - 1;
            }
            i = end;
        } else if (b == '\r') {
            column = 0;
        } else if (b == '\n') {
            ++row;
        } else if (b == '\b') {
            column = column > 0 ? column - 1 : 0;
        } else if (b >= 32 && b < 127 && row >= 0 && row < 40 && column < 80) {
            rows[static_cast<size_t>(row)][static_cast<size_t>(column++)] = b;
        }
    }
    for (auto& r : rows)
        r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(EditScanf, Keys)
{
    struct edit_case {
        const char* what;
        std::string keys;
        int length;
        std::string want;  // result flag, then the text
    };
    const edit_case cases[] = {
        {"text and Enter", "ab.CIF\r", 15, "1|ab.CIF"},
        {"a line feed is Enter too", "AB\nCD", 15, "1|AB"},
        {"Esc keeps what was typed", "AB\x1b" "CD\r", 15, "0|AB"},
        {"end of input is Esc", "AB", 15, "0|AB"},
        {"a sixteenth character has no effect", "123456789012345X\r", 15, "1|123456789012345"},
        {"a field of 4", "12345\r", 4, "1|1234"},
        {"Backspace removes the last character", "ABC\bD\r", 15, "1|ABD"},
        {"Backspace on an empty field has no effect", "\b\bA\b\bB\r", 15, "1|B"},
        {"a full field takes a key again after Backspace", "12345\b6\r", 4, "1|1236"},
        {"codes outside 32 to 126 are ignored", "A\x01\t\x7f\xe9\xff" "B\r", 15, "1|AB"},
        {"a 0 byte from a pipe is a key of its own, ignored; the byte after it is typed", "A\x00KB\r"s, 15,
         "1|AKB"},
        {"Enter on an empty field", "\r", 15, "1|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const child_output out = in_child(c.keys, [&] {
            char field[20] = "left over";
            const boolean ok = edit_scanf(-1, -1, c.length, field);
            return std::string(ok ? "1|" : "0|") + field;
        });
        EXPECT_EQ(out.result, c.want);
        // Off a terminal the text is printed once, unpadded, when editing ends.
        EXPECT_EQ(out.printed, c.want.substr(2));
    }
}

// On a terminal the field is drawn where the cursor really stands, even when the
// terminal held earlier output, so the row the console counted is not the real one.
TEST(EditScanf, DrawsInPlaceOnATerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const child_output out = in_child("abX\b\bc\r", [] {
        if (!con_output_is_terminal())
            return std::string("not a terminal");
        con_printf("Name: ");
        char field[20] = {};
        const boolean ok = edit_scanf(-1, -1, 15, field);
        return std::string(ok ? "1|" : "0|") + field;
    }, master);
    close(master);
    EXPECT_EQ(out.result, "1|ac");
    const std::vector<std::string> screen = terminal_screen(out.printed, 10);
    EXPECT_EQ(screen[10], "Name: ac");
    for (size_t r = 0; r < screen.size(); ++r) {
        if (r != 10) {
            EXPECT_EQ(screen[r], "") << "row " << r;
        }
    }
}

// Runs input() with fresh flags and the given prefixes; reports its result, the
// names, the position and the flags it set.
std::string run_input(bool prefixes)
{
    run_settings flags;
    if (prefixes) {
        std::strcpy(flags.img_path, "img/");
        std::strcpy(flags.pcx_path, "pcx/");
        std::strcpy(flags.bak_path, "bak/");
    }
    static char pcx[NAME_SIZE], img[NAME_SIZE], bak[NAME_SIZE];
    uint16_t pos = 1;
    const boolean ok = input(flags, pcx, img, bak, &pos);
    return std::string(ok ? "ok" : "esc") + " img=" + img + " bak=" + bak + " pcx=" + pcx +
           " pos=" + std::to_string(pos) + " flags=" + (flags.img_file ? "I" : "-") + (flags.is_cif ? "C" : "-") +
           (flags.bitmap ? "B" : "-") + (flags.convert_pcx ? "S" : "-");
}

TEST(Input, Answers)
{
    struct answer_case {
        const char* what;
        std::string keys;
        bool prefixes;
        std::string want;
    };
    const answer_case cases[] = {
        {"nothing to do", "\r\r", false, "ok img= bak= pcx= pos=1 flags=----"},
        {"a picture name only", "a.cif\r\r", false, "ok img=A.CIF bak=A.CIF pcx= pos=1 flags=IC--"},
        {"both names and N", "a.cif\rout.pcx\rn", false,
         "ok img=A.CIF bak=A.CIF pcx=OUT.PCX pos=1 flags=ICB-"},
        {"both names and Enter is N", "a.img\rout.pcx\r\r", false,
         "ok img=A.IMG bak=A.IMG pcx=OUT.PCX pos=1 flags=I-B-"},
        {"other keys at the convert question are ignored", "a.img\rout.pcx\rqz1y", false,
         "ok img=A.IMG bak=A.IMG pcx=OUT.PCX pos=1 flags=I-BS"},
        {"a CIF, Y and a position", "a.cif\rout.pcx\ry3\r", false,
         "ok img=A.CIF bak=A.CIF pcx=OUT.PCX pos=3 flags=ICBS"},
        {"0, letters and -1 ask again", "a.cif\rout.pcx\rY0\rx\r-1\r2\r", false,
         "ok img=A.CIF bak=A.CIF pcx=OUT.PCX pos=2 flags=ICBS"},
        {"a texture file and Y: position 1", "texture.210\rout.pcx\ry", false,
         "ok img=TEXTURE.210 bak=TEXTURE.210 pcx=OUT.PCX pos=1 flags=I-BS"},
        {"only a PCX name", "\rout.pcx\r", false, "ok img= bak= pcx=OUT.PCX pos=1 flags=--BS"},
        {"prefixes in front of each name", "a.cif\rout.pcx\rn", true,
         "ok img=IMG/A.CIF bak=BAK/A.CIF pcx=PCX/OUT.PCX pos=1 flags=ICB-"},
        {"Esc at the picture name", "a\x1b", false, "esc img= bak= pcx= pos=1 flags=----"},
        {"Esc at the PCX name", "a.cif\rout\x1b", false, "esc img=A.CIF bak=A.CIF pcx= pos=1 flags=IC--"},
        {"Esc at the convert question", "a.cif\rout.pcx\r\x1b", false,
         "esc img=A.CIF bak=A.CIF pcx=OUT.PCX pos=1 flags=ICBS"},
        {"Esc at the position", "a.cif\rout.pcx\ry1\x1b", false,
         "esc img=A.CIF bak=A.CIF pcx=OUT.PCX pos=1 flags=ICBS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const child_output out = in_child(c.keys, [&] { return run_input(c.prefixes); });
        EXPECT_EQ(out.result, c.want);
    }
}

TEST(Input, PositionLoopTranscript)
{
    const child_output out = in_child("a.cif\rb.pcx\ry0\rx\r-1\r7\r", [] { return run_input(false); });
    EXPECT_EQ(out.printed,
              "\n"
              "\nEnter IMG/CIF Filename: a.cif"
              "\nEnter PCX Filename (press <Enter> for none): b.pcx"
              "\nConvert PCX to IMG/CIF [y/n]?"
              "\nSave PCX in which CIF position: 0"
              "\nError: Image Position must be greater than 0!\n"
              "\nSave PCX in which CIF position: x"
              "\nError: Image Position must be greater than 0!\n"
              "\nSave PCX in which CIF position: -1"
              "\nSave PCX in which CIF position: 7");
    EXPECT_EQ(count_of(out.printed, "Error:"), 2u);
}

}  // namespace
