// raw_export DIR OUT: the yardstick of fenpix export in tools/bench_fenpix.sh: the
// same files read and taken apart, each picture's pixels written as they are
// (no PNG, no compression), one file per picture, on every core.
#include <atomic>
#include <cstdio>
#include <thread>
#include "fenpix/game_files.h"
#include "fenpix/output_files.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: raw_export DIR OUT\n");
        return 2;
    }
    std::vector<std::string> errors;
    const std::vector<found_file> found = find_game_files({argv[1]}, errors);
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{errors.empty()};
    heap pictures_heap;
    auto work = [&] {
        for (size_t i = next++; i < found.size(); i = next++) {
            game_file file;
            if (!load_game_file(found[i].path, found[i].kind, pictures_heap, file).empty()) {
                ok = false;
                continue;
            }
            const std::filesystem::path folder = std::filesystem::path(argv[2]) / found[i].relative.parent_path();
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);
            int number = 0;
            for (const FEN_PICTURE& p : file.records.pictures) {
                const std::span<const uint8_t> pixels = drawn_pixels(p);
                if (!write_output_file(folder / output_name(found[i].relative.filename().string(), ++number, "raw"),
                                       std::vector<uint8_t>(pixels.begin(), pixels.end()))
                         .empty())
                    ok = false;
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    return ok ? 0 : 1;
}
