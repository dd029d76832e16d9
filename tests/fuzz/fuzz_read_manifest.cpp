// fenpix.json as a mod pack may bring it: any bytes. The reader gives back entries
// or a reason, never both, never a picture number or field out of its range, and
// what it takes written again reads back the same.
//
// Input: the file's bytes.
#include <string>
#include <string_view>
#include <vector>
#include "fuzz_input.h"
#include "fenpix/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<manifest_file> files;
    const std::string why = manifest_from_text(text, files);
    if (!why.empty()) {
        FUZZ_CHECK(files.empty());
        return 0;
    }
    for (const manifest_file& f : files)
        for (const manifest_picture& p : f.pictures) {
            FUZZ_CHECK(p.picture >= 1 && p.picture <= 65535);
            FUZZ_CHECK(p.width >= 0 && p.width <= 65535 && p.height >= 0 && p.height <= 65535);
            FUZZ_CHECK(p.x_offset >= -32768 && p.x_offset <= 32767 && p.y_offset >= -32768 && p.y_offset <= 32767);
            FUZZ_CHECK(p.scale >= 1 && p.scale <= 16);
        }
    // Names of any bytes come back exactly once written by fenpix.
    std::vector<manifest_file> again;
    FUZZ_CHECK(manifest_from_text(manifest_to_text(files), again).empty());
    FUZZ_CHECK(again.size() == files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        FUZZ_CHECK(again[i].source == files[i].source && again[i].source_relative == files[i].source_relative);
        FUZZ_CHECK(again[i].palette == files[i].palette && again[i].pictures.size() == files[i].pictures.size());
        for (size_t k = 0; k < files[i].pictures.size(); ++k)
            FUZZ_CHECK(again[i].pictures[k].output == files[i].pictures[k].output &&
                       again[i].pictures[k].picture == files[i].pictures[k].picture);
    }
    return 0;
}
