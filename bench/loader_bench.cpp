// The readers as the program calls them, from a file (in the page cache) into
// the picture records: load_fenpic of a 100-picture CIF file, load_texture of a
// texture file with groups, load_pcx. The rate is of pixels a second.
//
// Texture pixels are stored as they are, so the kind of picture hardly matters
// there; it is kept for a like-for-like table. A CIF picture holds at most 65000 pixels, so the CIF file is benchmarked at
// 64 x 64 and 320 x 200 only; 340 x 220 is too large for it.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>
#include "bench_pictures.h"
#include "driver/with_flags.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "driver/pcx_files.h"
#include "pictures/pcx.h"
#include "pictures/pcx_rle.h"
#include "driver/texture_files.h"
#include "textures/texture.h"

namespace {

using bench::kind;
using bench::picture_size;

std::string file_name(const std::string& what, kind k, picture_size size, const char* extension)
{
    return bench::scratch_folder() + "/" + what + "_" + bench::kind_name(k) + "_" + std::to_string(size.width) + "X" +
           std::to_string(size.height) + extension;
}

void load_fenpic_bench(benchmark::State& state, kind k, picture_size size, bool compressed)
{
    constexpr unsigned count = 100;
    const std::string name = file_name(compressed ? "RLE" : "STORED", k, size, ".CIF");
    if (!bench::write_file(name, bench::cif_file(k, size, count, compressed))) {
        state.SkipWithError("could not write the CIF file");
        return;
    }
    run_settings flags;
    flags.is_cif = TRUE;
    static FEN_PICTURE pic[max_pictures];
    for (auto& p : pic)
        p.init();
    uint8_t pal[pal_buffer_bytes] = {};
    for (auto _ : state) {
        int16_t n = 0;
        if (!load_fenpic(flags, name.c_str(), pic, &n, pal) || n != count) {
            state.SkipWithError("load_fenpic failed");
            break;
        }
        for (int i = 0; i < n; ++i)
            pic[i].destroy();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * size.width * size.height));
}

void load_texture_bench(benchmark::State& state, kind k, picture_size size)
{
    constexpr unsigned count = 16;
    const std::string name = file_name("TEXTURE", k, size, ".210");
    if (!bench::write_file(name, bench::texture_file(k, size, count))) {
        state.SkipWithError("could not write the texture file");
        return;
    }
    // texerr.txt goes into the working folder.
    if (chdir(bench::scratch_folder().c_str()) != 0) {
        state.SkipWithError("could not enter the scratch folder");
        return;
    }
    static TEXTURE_TYPE texture;
    texture.init();
    for (auto _ : state) {
        int16_t n = 0;
        if (!load_texture(name.c_str(), &texture, &n) || n != count) {
            state.SkipWithError("load_texture failed");
            break;
        }
        texture.destroy();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * size.width * size.height));
}

void load_pcx_bench(benchmark::State& state, kind k, picture_size size)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < bench::variants; ++i) {
        names.push_back(file_name("PICTURE" + std::to_string(i), k, size, ".PCX"));
        if (!bench::write_file(names.back(), bench::pcx_file(bench::make_picture(k, size.width, size.height, i), size))) {
            state.SkipWithError("could not write the PCX file");
            return;
        }
    }
    PCX_PICTURE image;
    unsigned i = 0;
    for (auto _ : state) {
        load_pcx(names[i].c_str(), &image);
        heap_free(image.buffer);
        image.buffer = nullptr;
        i = (i + 1) % bench::variants;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size.width * size.height));
}

const kind kinds[] = {kind::photo, kind::noise, kind::flat, kind::plasma, kind::high};

std::string suffix(kind k, picture_size size)
{
    return std::string("/") + bench::kind_name(k) + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

const bool registered = [] {
    for (const picture_size size : {picture_size{64, 64}, picture_size{320, 200}}) {
        for (const kind k : kinds)
            benchmark::RegisterBenchmark(("load_fenpic_100_rle" + suffix(k, size)).c_str(), load_fenpic_bench, k, size,
                                         true);
        benchmark::RegisterBenchmark(("load_fenpic_100_stored" + suffix(kind::photo, size)).c_str(), load_fenpic_bench,
                                     kind::photo, size, false);
    }
    for (const picture_size size : {picture_size{64, 64}, picture_size{320, 200}, picture_size{340, 220}})
        for (const kind k : kinds)
            benchmark::RegisterBenchmark(("load_texture_16" + suffix(k, size)).c_str(), load_texture_bench, k, size);
    for (const picture_size size : {picture_size{64, 64}, picture_size{320, 200}, picture_size{340, 220}})
        for (const kind k : kinds)
            benchmark::RegisterBenchmark(("load_pcx" + suffix(k, size)).c_str(), load_pcx_bench, k, size);
    return true;
}();

}  // namespace
