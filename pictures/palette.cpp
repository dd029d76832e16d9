/*
 * Takes the 768 colour bytes out of a palette file held in memory and puts a shortfall into words.
 * The message is built from the result alone, so the file's bytes are not needed for it.
 */
#include "pictures/palette.h"
#include <algorithm>
#include "pictures/limits.h"

namespace {

constexpr size_t pal_file_with_header_bytes = 776;
constexpr size_t pal_header_bytes = 8;

}  // namespace

palette_file_result decode_fenpal(std::span<const uint8_t> file, std::span<uint8_t, 768> pal)
{
    palette_file_result result;
    result.file_bytes = file.size();
    if (file.size() == pal_file_with_header_bytes) {
        file = file.subspan(pal_header_bytes);
        result.header_skipped = true;
    }
    // Measured after any header is gone: 776 bytes leave 768 and fill the palette, 500 bytes fill
    // 500 and count as short.
    result.filled = std::min(file.size(), pal.size());
    std::copy_n(file.begin(), result.filled, pal.begin());
    if (result.filled < pal.size())
        result.fault = palette_file_fault::short_file;
    return result;
}

std::string palette_file_message(const palette_file_result& result)
{
    switch (result.fault) {
    case palette_file_fault::none:
        break;
    case palette_file_fault::short_file:
        return "holds " + std::to_string(result.file_bytes) + " bytes, not " + std::to_string(pal_bytes);
    }
    return {};
}
