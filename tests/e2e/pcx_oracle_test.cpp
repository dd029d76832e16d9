// The same PCX file gives the same pixels whichever way it comes in: fenview's
// conversion (/S into a new IMG file) and fenpix import (into a new IMG file), and
// the pixels the file was made from (hand-made files) or Pillow's decode of it
// (files made by Pillow and ImageMagick). The palette of every file is the game's
// own, so both programs keep the indices as they are, and the IMG record holds
// exactly the decoded pixels.
//
// PNG files of every kind go through fenpix import too, against Pillow's decode of
// each pixel matched exactly to the game palette.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// The game palette of these tests, in VGA values: 64 greys first, then 192
// colours, no two alike. A file's 8-bit palette holds each value shifted left by 2.
std::vector<uint8_t> game_palette()
{
    std::vector<uint8_t> pal(768);
    for (size_t i = 0; i < 256; ++i) {
        const bool grey = i < 64;
        pal[i * 3] = static_cast<uint8_t>(grey ? i : (i * 5) % 64);
        pal[i * 3 + 1] = static_cast<uint8_t>(grey ? i : (i / 4 + 16) % 64);
        pal[i * 3 + 2] = static_cast<uint8_t>(grey ? i : (i < 128 ? 3 : 60));
    }
    return pal;
}

struct pcx_case {
    std::string name;
    uint16_t width = 0, height = 0;
    uint8_t encoding = 1;
    uint16_t bytes_per_line = 0;  // as stored: 0xFFFF reads as -1, no padding
    std::vector<uint8_t> data;    // the coded lines
    std::vector<uint8_t> pixels;  // what they stand for
};

std::vector<uint8_t> pcx_file(const pcx_case& c)
{
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = c.encoding;
    f[3] = 8;
    auto put16 = [&](size_t at, unsigned v) {
        f[at] = static_cast<uint8_t>(v & 0xFF);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(8, c.width - 1u);
    put16(10, c.height - 1u);
    f[65] = 1;
    put16(66, c.bytes_per_line);
    put16(68, 1);
    for (uint8_t b : c.data)  // one by one: GCC 12 warns falsely about an insert here
        f.push_back(b);
    f.push_back(0x0C);
    for (uint8_t v : game_palette())
        f.push_back(static_cast<uint8_t>(v << 2));
    return f;
}

// Coded lines of `line` bytes each: runs of up to 63, bare bytes below 0xC0.
std::vector<uint8_t> rle_lines(const std::vector<uint8_t>& pixels, size_t width, size_t line, uint8_t pad)
{
    std::vector<uint8_t> out;
    for (size_t y = 0; y * width < pixels.size(); ++y) {
        std::vector<uint8_t> row(pixels.begin() + static_cast<long>(y * width),
                                 pixels.begin() + static_cast<long>((y + 1) * width));
        row.resize(std::max(line, width), pad);
        for (size_t x = 0; x < row.size();) {
            size_t run = 1;
            while (x + run < row.size() && run < 63 && row[x + run] == row[x])
                ++run;
            if (run > 1 || row[x] >= 0xC0)
                out.push_back(static_cast<uint8_t>(0xC0 + run));
            out.push_back(row[x]);
            x += run;
        }
    }
    return out;
}

std::vector<uint8_t> some_pixels(size_t n, unsigned seed)
{
    std::vector<uint8_t> p(n);
    unsigned s = seed;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        // Runs and high values both: every fourth pixel repeats the one before.
        p[i] = (i % 4 == 3 && i > 0) ? p[i - 1] : static_cast<uint8_t>(s >> 16);
    }
    return p;
}

std::vector<pcx_case> hand_made_cases()
{
    std::vector<pcx_case> cases;
    auto rle = [&](std::string name, uint16_t w, uint16_t h, uint16_t bpl, unsigned seed) {
        pcx_case c{std::move(name), w, h, 1, bpl, {}, some_pixels(size_t{w} * h, seed)};
        const size_t line = bpl == 0xFFFF ? w : bpl;
        c.data = rle_lines(c.pixels, w, line, 0x77);
        cases.push_back(c);
    };
    rle("odd_width_padded_to_even", 5, 3, 6, 1);
    rle("padding_of_3_bytes", 7, 4, 10, 2);
    rle("bytes_per_line_0", 6, 2, 0, 3);
    rle("bytes_per_line_below_width", 9, 3, 4, 4);
    rle("one_pixel", 1, 1, 2, 6);
    rle("full_screen_320x200", 320, 200, 320, 7);
    rle("widest_340", 340, 3, 340, 8);

    // A run that goes on over the padding into the next line.
    pcx_case across{"run_across_the_line_end", 3, 2, 1, 4, {}, {9, 9, 9, 9, 9, 4}};
    across.data = {0xC6, 9, 4, 0x77};
    cases.push_back(across);
    return cases;
}

// Files fenview reads and fenpix import does not read alike yet: bytes_per_line
// 0xFFFF (no padding, as fenview reads it; fenpix pads the lines), and bare bytes
// (fenpix refuses them as not 256-colour). Their test is disabled until fenpix
// reads PCX files through fenview's decoder.
std::vector<pcx_case> cases_fenpix_reads_otherwise()
{
    std::vector<pcx_case> cases;
    pcx_case ffff{"bytes_per_line_ffff", 7, 3, 1, 0xFFFF, {}, some_pixels(21, 5)};
    ffff.data = rle_lines(ffff.pixels, 7, 7, 0x77);
    cases.push_back(ffff);
    // Bare bytes: values at and above 0xC0 are pixels, not run codes.
    pcx_case bare{"encoding_0", 3, 2, 0, 4, {}, {0xC5, 1, 0xFF, 2, 0xC0, 3}};
    bare.data = {0xC5, 1, 0xFF, 0x77, 2, 0xC0, 3, 0x77};
    cases.push_back(bare);
    return cases;
}

// The pixels of the first record of an IMG file: a 12-byte header (x, y, width,
// height, two words more), then width x height bytes.
bool img_pixels(const std::vector<uint8_t>& img, unsigned& width, unsigned& height, std::vector<uint8_t>& pixels)
{
    if (img.size() < 12)
        return false;
    width = unsigned{img[4]} | (unsigned{img[5]} << 8u);
    height = unsigned{img[6]} | (unsigned{img[7]} << 8u);
    const size_t n = size_t{width} * height;
    if (img.size() < 12 + n)
        return false;
    pixels.assign(img.begin() + 12, img.begin() + 12 + static_cast<long>(n));
    return true;
}

run_result fenpix(const std::string& folder, const std::vector<std::string>& args)
{
    run_options o;
    o.binary = FENPIX_BINARY;
    o.font_in_folder = false;
    return run_fenview(folder, args, o);
}

// The picture file `name` in `folder` (which holds MAP.PAL) into a new IMG file
// by fenview's conversion; the record's pixels, or a failure naming why.
::testing::AssertionResult through_fenview(const temp_dir& dir, const std::string& name, unsigned width,
                                           unsigned height, std::vector<uint8_t>& pixels)
{
    run_options o;
    o.keys = "yy";
    const run_result r = run_fenview(dir.root(), {"BY_FV.IMG", "/N", "/B:" + name, "/S"}, o);
    unsigned w = 0, h = 0;
    if (r.status != exit_done || !img_pixels(dir.read("BY_FV.IMG"), w, h, pixels))
        return ::testing::AssertionFailure() << "fenview did not convert " << name << ": " << r.out << r.err;
    std::filesystem::remove(dir.path("BY_FV.IMG"));
    if (w != width || h != height)
        return ::testing::AssertionFailure() << "fenview made " << w << " x " << h;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult through_fenpix(const temp_dir& dir, const std::string& name, unsigned width,
                                          unsigned height, std::vector<uint8_t>& pixels,
                                          const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {"import", name, "BY_FP.IMG", "--no-backup"};
    args.insert(args.end(), more.begin(), more.end());
    const run_result r = fenpix(dir.root(), args);
    unsigned w = 0, h = 0;
    if (r.status != 0 || !img_pixels(dir.read("BY_FP.IMG"), w, h, pixels))
        return ::testing::AssertionFailure() << "fenpix did not import " << name << ": " << r.out << r.err;
    std::filesystem::remove(dir.path("BY_FP.IMG"));
    if (w != width || h != height)
        return ::testing::AssertionFailure() << "fenpix made " << w << " x " << h;
    return ::testing::AssertionSuccess();
}

// A Python that has Pillow, or empty.
std::string python_with_pillow()
{
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        const std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return {};
}

// Makes the corpus with Pillow (and ImageMagick when it is there) into `folder`,
// and for each file writes NAME.want: width and height (2 bytes each, little
// endian), then Pillow's decode as game palette indices. Lists the files made in
// cases.txt, and what it could not make in missing.txt.
const char* corpus_script = R"PY(
import io, os, struct, subprocess, sys
from PIL import Image

out = sys.argv[1]
game = open(os.path.join(out, "MAP.PAL"), "rb").read()
colours = [tuple(game[i * 3 + k] << 2 for k in range(3)) for i in range(256)]
index_of = {tuple(v >> 2 for v in c): i for i, c in enumerate(colours)}
cases, missing = [], []

def want(name, im):
    w, h = im.size
    if im.mode in ("I", "I;16", "I;16B"):
        # 16-bit grey: its high byte (Pillow's own conversion would clip it).
        pixels = [(v >> 8, v >> 8, v >> 8, 255) for v in im.getdata()]
    else:
        pixels = im.convert("RGBA").getdata()
    idx = bytearray()
    for (r, g, b, a) in pixels:
        idx.append(7 if a == 0 else index_of[(r >> 2, g >> 2, b >> 2)])
    open(os.path.join(out, name + ".want"), "wb").write(struct.pack("<HH", w, h) + bytes(idx))

def indexed(w, h, seed):
    im = Image.new("P", (w, h))
    im.putpalette([v for c in colours for v in c])
    s = seed
    data = []
    for i in range(w * h):
        s = (s * 1103515245 + 12345) & 0xFFFFFFFF
        data.append(data[-1] if i % 3 == 2 else (s >> 16) & 0xFF)
    im.putdata(data)
    return im

def rgb_of(im):
    return im.convert("RGB")

# PCX by Pillow: odd and even widths (Pillow pads a line to an even length).
for (w, h, seed) in [(1, 1, 1), (2, 3, 2), (3, 5, 3), (7, 2, 4), (64, 9, 5), (255, 4, 6), (320, 200, 7), (339, 7, 8)]:
    name = "pillow_%dx%d.pcx" % (w, h)
    im = indexed(w, h, seed)
    im.save(os.path.join(out, name), format="PCX")
    want(name, Image.open(os.path.join(out, name)))
    cases.append(name)

# PCX by ImageMagick, from a PNG of game colours.
def magick(args, name):
    try:
        subprocess.run(["convert"] + args, check=True, capture_output=True, timeout=60)
        with open(os.path.join(out, name), "rb") as f:
            return f.read(1) in (b"\x0a", b"\x89")
    except Exception:
        return False

for (w, h, seed) in [(5, 5, 11), (33, 8, 12), (200, 100, 13)]:
    src = os.path.join(out, "src_%d.png" % seed)
    indexed(w, h, seed).save(src)
    name = "magick_%dx%d.pcx" % (w, h)
    if magick([src, "-type", "Palette", "PCX:" + os.path.join(out, name)], name):
        pcx = Image.open(os.path.join(out, name))
        if pcx.mode == "P":
            want(name, pcx)
            cases.append(name)
            continue
    missing.append(name)

# PNG of every kind, every pixel a game colour (a grey one for the grey files).
def save_png(name, im, **kw):
    im.save(os.path.join(out, name), format="PNG", **kw)
    want(name, Image.open(os.path.join(out, name)))
    cases.append(name)

pal = indexed(40, 30, 21)
save_png("palette_game_order.png", pal)
shuffled = Image.new("P", pal.size)
order = list(range(255, -1, -1))
shuffled.putpalette([v for i in order for v in colours[i]])
shuffled.putdata([order.index(p) for p in pal.getdata()])
save_png("palette_shuffled.png", shuffled)
few = Image.new("P", (9, 4))
few.putpalette([v for c in colours[70:86] for v in c])
few.putdata([i % 16 for i in range(36)])
save_png("palette_of_16.png", few, bits=4)
grey = Image.new("L", (17, 6))
grey.putdata([((i * 7) % 64) << 2 for i in range(17 * 6)])
save_png("grey.png", grey)
save_png("rgb.png", rgb_of(indexed(31, 11, 22)))
rgba = indexed(12, 12, 23).convert("RGBA")
rgba.putdata([(r, g, b, 0 if i % 5 == 0 else 255) for i, (r, g, b, a) in enumerate(rgba.getdata())])
save_png("rgba_with_transparent.png", rgba)
grey16 = Image.new("I;16", (8, 5))
grey16.putdata([(((i * 11) % 64) << 2) * 257 for i in range(40)])
save_png("grey_16_bit.png", grey16)
src = os.path.join(out, "src_rgb.png")
rgb_of(indexed(21, 13, 24)).save(src)
for name, args in [("interlaced.png", ["-interlace", "PNG"]), ("rgb_16_bit.png", ["-depth", "16"])]:
    if magick([src] + args + ["PNG:" + os.path.join(out, name)], name):
        want(name, Image.open(os.path.join(out, name)))
        cases.append(name)
    else:
        missing.append(name)

open(os.path.join(out, "cases.txt"), "w").write("\n".join(cases) + "\n")
open(os.path.join(out, "missing.txt"), "w").write("\n".join(missing) + "\n")
)PY";

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The corpus in dir, made by Pillow; false (with a loud skip) when Pillow is missing.
bool make_corpus(const temp_dir& dir, std::vector<std::string>& cases)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        return false;
    dir.write("MAP.PAL", game_palette());
    dir.write_text("corpus.py", corpus_script);
    const std::string command = python + " " + dir.path("corpus.py") + " " + dir.root() + " >" +
                                dir.path("corpus.log") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.read_text("corpus.log");
    cases = lines_of(dir.read_text("cases.txt"));
    for (const std::string& m : lines_of(dir.read_text("missing.txt")))
        std::printf("[  NOTE    ] %s not made: ImageMagick's convert is not installed\n", m.c_str());
    return true;
}

bool read_want(const temp_dir& dir, const std::string& name, unsigned& width, unsigned& height,
               std::vector<uint8_t>& pixels)
{
    const std::vector<uint8_t> want = dir.read(name + ".want");
    if (want.size() < 4)
        return false;
    width = unsigned{want[0]} | (unsigned{want[1]} << 8u);
    height = unsigned{want[2]} | (unsigned{want[3]} << 8u);
    pixels.assign(want.begin() + 4, want.end());
    return pixels.size() == size_t{width} * height;
}

// Each file through both programs, against the pixels it was made from.
void expect_alike(const std::vector<pcx_case>& cases)
{
    for (const pcx_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        dir.write("MAP.PAL", game_palette());
        dir.write("PIC.PCX", pcx_file(c));
        std::vector<uint8_t> by_fenview, by_fenpix;
        EXPECT_TRUE(through_fenview(dir, "PIC.PCX", c.width, c.height, by_fenview));
        EXPECT_EQ(by_fenview, c.pixels);
        EXPECT_TRUE(through_fenpix(dir, "PIC.PCX", c.width, c.height, by_fenpix));
        EXPECT_EQ(by_fenpix, c.pixels);
    }
}

}  // namespace

TEST(PcxOracle, HandMadeFilesDecodeAlikeInBothPrograms)
{
    expect_alike(hand_made_cases());
}

TEST(PcxOracle, BytesPerLineFFFFAndBareBytesDecodeAlikeInBothPrograms)
{
    expect_alike(cases_fenpix_reads_otherwise());
}

TEST(PcxOracle, FilesOfOtherWritersDecodeAsPillowDecodesThem)
{
    temp_dir dir;
    std::vector<std::string> cases;
    if (!make_corpus(dir, cases))
        GTEST_SKIP() << "\n\n*** Pillow is not installed (python3-pil): the PCX and PNG files of other writers "
                        "were NOT checked against it ***\n";
    size_t pcx_files = 0;
    for (const std::string& name : cases) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pcx")
            continue;
        SCOPED_TRACE(name);
        ++pcx_files;
        unsigned width = 0, height = 0;
        std::vector<uint8_t> want, by_fenview, by_fenpix;
        ASSERT_TRUE(read_want(dir, name, width, height, want));
        EXPECT_TRUE(through_fenview(dir, name, width, height, by_fenview));
        EXPECT_EQ(by_fenview, want);
        EXPECT_TRUE(through_fenpix(dir, name, width, height, by_fenpix));
        EXPECT_EQ(by_fenpix, want);
    }
    EXPECT_GE(pcx_files, 8u);
}

TEST(PngOracle, EveryKindOfPngImportsAsPillowDecodesIt)
{
    temp_dir dir;
    std::vector<std::string> cases;
    if (!make_corpus(dir, cases))
        GTEST_SKIP() << "\n\n*** Pillow is not installed (python3-pil): PNG decoding was NOT checked against it ***\n";
    size_t png_files = 0;
    for (const std::string& name : cases) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".png")
            continue;
        SCOPED_TRACE(name);
        ++png_files;
        unsigned width = 0, height = 0;
        std::vector<uint8_t> want, by_fenpix;
        ASSERT_TRUE(read_want(dir, name, width, height, want));
        // A fully transparent pixel takes index 7 (the corpus's rule too).
        EXPECT_TRUE(through_fenpix(dir, name, width, height, by_fenpix, {"--transparent", "7"}));
        EXPECT_EQ(by_fenpix, want);
    }
    EXPECT_GE(png_files, 7u);
}
