// make_fenpix_folder DIR [FOLDERS]: the game folder of the fenpix benchmark
// (tools/bench_fenpix.sh) and the same pictures as PCX files for the other programs
// it is timed against:
//   DIR/game/  in each of FOLDERS folders (default 4): 20 IMG files (320 x 200),
//              15 CIF files of 10 to 100 compressed pictures (64 x 64 to 160 x 100),
//              15 texture files of 8 pictures (64 x 64), and MAP.PAL
//   DIR/pcx/   every picture of those as a PCX file
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "bench_pictures.h"
#include "pictures/picture_records.h"
#include "textures/texture_layout.h"

namespace fs = std::filesystem;

namespace {

// Reads the pictures back out of a file's bytes and writes each as a PCX named after the file.
// Returns false at the first read or write that fails, leaving the copies already written.
bool write_pcx_copies(const fs::path& pcx_dir, const std::string& name, const std::vector<uint8_t>& file, bool texture)
{
    std::vector<std::pair<bench::picture_size, std::vector<uint8_t>>> pictures;
    if (texture) {
        texture_layout layout;
        // An empty result means success; anything in it counts as a failure.
        if (!read_texture_layout(file, layout, program_heap()).empty())
            return false;
        for (const texture_picture_place& p : layout.pictures)
            pictures.push_back({{p.width, p.height}, texture_pixels(file, p)});
    } else {
        heap pictures_heap;
        picture_file records;
        if (read_picture_file(file, {true, img_form::records}, pictures_heap, records).error != fenpic_error::none)
            return false;
        for (const FEN_PICTURE& r : records.pictures) {
            const std::span<const uint8_t> pixels = drawn_pixels(r);
            // Copied, because a span owns nothing and pictures_heap goes out of scope before the
            // PCX files are written.
            pictures.push_back({{r.width, r.height}, std::vector<uint8_t>(pixels.begin(), pixels.end())});
        }
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        char suffix[32];
        // Numbered from 1 with at least two digits: -01.pcx, and -100.pcx for the hundredth.
        std::snprintf(suffix, sizeof suffix, "-%02zu.pcx", i + 1);
        if (!bench::write_file((pcx_dir / (name + suffix)).string(),
                               bench::pcx_file(pictures[i].second, pictures[i].first)))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number, which the range check below rejects.
    const int folders = argc == 3 ? std::atoi(argv[2]) : 4;
    if ((argc != 2 && argc != 3) || folders < 1 || folders > 1000) {
        std::fprintf(stderr, "usage: make_fenpix_folder DIR [FOLDERS]\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path pcx_dir = root / "pcx";
    fs::create_directories(pcx_dir);
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>((i * 7) % 64);
    using bench::kind;
    bool ok = true;
    for (int folder = 0; folder < folders && ok; ++folder) {
        const fs::path game = root / "game" / ("level" + std::to_string(folder + 1));
        fs::create_directories(game);
        ok = bench::write_file((game / "MAP.PAL").string(), palette);
        for (int i = 0; i < 50 && ok; ++i) {
            // n counts on through the folders, the second starting at 50, so picture file names
            // don't repeat between them.
            const unsigned n = static_cast<unsigned>(folder * 50 + i);
            std::string name;
            std::vector<uint8_t> file;
            bool texture = false;
            if (i < 20) {
                name = "PIC" + std::to_string(n) + ".IMG";
                // A single stored record: 12 header bytes and 64000 pixels.
                file = bench::cif_file(kind::photo, {320, 200}, 1, false);
            } else if (i < 35) {
                name = "SET" + std::to_string(n) + ".CIF";
                const bench::picture_size sizes[3] = {{64, 64}, {120, 80}, {160, 100}};
                // n = 20 gives 10 + 740 % 91 = 22 pictures of sizes[2], 160 x 100. The remainder
                // is at most 90, which keeps the count within 10 to 100.
                file = bench::cif_file(kind::photo, sizes[n % 3], 10 + (n * 37) % 91, true);
            } else {
                name = "TEXTURE." + std::to_string(100 + n);
                file = bench::texture_file(kind::photo, {64, 64}, 8);
                texture = true;
            }
            // Copies are made from the bytes in memory, and only once the game file has been
            // written; the first is level1-PIC0.IMG-01.pcx. A failure clears ok, which ends both
            // loops.
            ok = bench::write_file((game / name).string(), file) &&
                 write_pcx_copies(pcx_dir, "level" + std::to_string(folder + 1) + "-" + name, file, texture);
        }
    }
    if (!ok) {
        std::perror("make_fenpix_folder");
        return 1;
    }
    return 0;
}
