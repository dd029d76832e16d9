// Writes the files of the whole-run benchmarks (tools/bench_run.sh) into a folder:
//   X.IMG       a 320 x 200 photo-like picture, the 64000-byte headerless form
//   LIST.CIF    100 compressed 320 x 200 photo-like pictures
//   TEX100.210  a texture file of 100 photo-like pictures of 256 x 256
//   TARGET.CIF  10 compressed 64 x 64 photo-like pictures, to convert into
//   IN.PCX      a 64 x 64 photo-like picture, its palette not MAP.PAL's: matched by colour
//   SAME.PCX    the same picture in MAP.PAL's colours: nothing to match
//   MAP.PAL     a palette
#include <cstdio>
#include <string>
#include <vector>
#include "bench_pictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_files FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    using bench::kind;
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>((i * 7) % 64);
    // The PCX palette ends the file: 768 bytes of 8 bits a channel.
    std::vector<uint8_t> same = bench::pcx_file(bench::make_picture(kind::photo, 64, 64, 99), {64, 64});
    for (size_t i = 0; i < palette.size(); ++i)
        same[same.size() - palette.size() + i] = static_cast<uint8_t>(palette[i] << 2);
    const bool ok = bench::write_file(folder + "/X.IMG", bench::make_picture(kind::photo, 320, 200, 1)) &&
                    bench::write_file(folder + "/LIST.CIF", bench::cif_file(kind::photo, {320, 200}, 100, true)) &&
                    bench::write_file(folder + "/TEX100.210", bench::texture_file(kind::photo, {256, 256}, 100)) &&
                    bench::write_file(folder + "/TARGET.CIF", bench::cif_file(kind::photo, {64, 64}, 10, true)) &&
                    bench::write_file(folder + "/IN.PCX",
                                      bench::pcx_file(bench::make_picture(kind::photo, 64, 64, 99), {64, 64})) &&
                    bench::write_file(folder + "/SAME.PCX", same) && bench::write_file(folder + "/MAP.PAL", palette);
    if (!ok) {
        std::perror("make_bench_files");
        return 1;
    }
    return 0;
}
