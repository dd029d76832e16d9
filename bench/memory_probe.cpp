// The readers' peak memory, for tools/bench_memory.sh: one load as the program
// makes it, in a process of its own, so that the process's peak (max RSS, less an
// empty program's) can be held against the pixel bytes the load leaves held.
//
//   memory_probe files FOLDER    writes MEM.CIF (100 compressed 320 x 200 pictures)
//                                and MEM.210 (100 pictures of 320 x 200)
//   memory_probe cif FILE        loads a CIF file, prints the pixel bytes held
//   memory_probe texture FILE    loads a texture file, prints the pixel bytes held
//   memory_probe none            loads nothing: the probe's own weight
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "bench_pictures.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "driver/texture_files.h"
#include "textures/texture.h"

namespace {

int make_files(const std::string& folder)
{
    const bench::picture_size size{320, 200};
    const bool ok = bench::write_file(folder + "/MEM.CIF", bench::cif_file(bench::kind::photo, size, 100, true)) &&
                    bench::write_file(folder + "/MEM.210", bench::texture_file(bench::kind::photo, size, 100));
    if (!ok)
        std::perror("memory_probe");
    return ok ? 0 : 1;
}

FEN_PICTURE pictures[max_pictures];

int load_cif(const char* name)
{
    int16_t count = 0;
    if (!load_fenpic(name, pictures, &count, nullptr, true, true)) {
        std::fprintf(stderr, "memory_probe: %s did not load\n", name);
        return 1;
    }
    long long held = 0;
    for (int i = 0; i < count; ++i)
        held += pictures[i].image_size;
    std::printf("%lld\n", held);
    return 0;
}

TEXTURE_TYPE texture;

int load_textures(const char* name)
{
    texture.init();
    int16_t count = 0;
    if (!load_texture(name, &texture, &count)) {
        std::fprintf(stderr, "memory_probe: %s did not load\n", name);
        return 1;
    }
    long long held = 0;
    for (int i = 0; i < count; ++i)
        held += texture.pics[i]->image_size;
    std::printf("%lld\n", held);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "files") == 0)
        return make_files(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "cif") == 0)
        return load_cif(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "texture") == 0)
        return load_textures(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "none") == 0)
        return 0;
    std::fprintf(stderr, "usage: memory_probe files FOLDER | cif FILE | texture FILE | none\n");
    return 2;
}
