/*
 * Both overloads end in the same checks: the one for a whole file only cuts out its two ends and
 * passes them on with the size.
 */
#include "pictures/pcx_palette.h"

namespace {
constexpr uint8_t pcx_manufacturer = 10;
constexpr uint8_t pcx_version_with_palette = 5;
constexpr uint8_t palette_marker = 0x0C;
constexpr size_t planes_at = 65;
}  // namespace

std::optional<pcx_colours> pcx_palette_of(std::span<const uint8_t> head, std::span<const uint8_t> tail,
                                          uint64_t file_size)
{
    if (head.size() < pcx_header_bytes || tail.size() != pcx_palette_tail_bytes ||
        file_size < pcx_header_bytes + pcx_palette_tail_bytes)
        return std::nullopt;
    if (head[0] != pcx_manufacturer || head[1] != pcx_version_with_palette || head[3] != 8 ||
        head[planes_at] != 1 || tail[0] != palette_marker)
        return std::nullopt;
    pcx_colours colours;
    // Entry i takes tail bytes 1 + 3i to 3 + 3i, after the marker; entry 255 ends at byte 768, the
    // tail's last.
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {tail[1 + 3 * i], tail[2 + 3 * i], tail[3 + 3 * i]};
    return colours;
}

std::optional<pcx_colours> pcx_palette_of(std::span<const uint8_t> file)
{
    // Tested before the cuts, as first() and last() must not ask for more than the span holds.
    if (file.size() < pcx_header_bytes + pcx_palette_tail_bytes)
        return std::nullopt;
    return pcx_palette_of(file.first(pcx_header_bytes), file.last(pcx_palette_tail_bytes), file.size());
}
