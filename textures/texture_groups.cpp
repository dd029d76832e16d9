#include "textures/texture_groups.h"
#include <cassert>

namespace {

// Pictures share a run of pixel data when their headers lie a whole number of
// headers apart, at most ten: 0, 28, 56, ... 280 bytes.
constexpr uint32_t header_step_bytes = 28;
constexpr uint32_t max_neighbour_steps = 10;

bool neighbours(uint32_t a, uint32_t b)
{
    const uint32_t d = a > b ? a - b : b - a;
    return d % header_step_bytes == 0 && d / header_step_bytes <= max_neighbour_steps;
}

using group_table = int16_t[texture_group_rows][texture_group_members];

// Members of a row: up to its first -1, or all 10 when it is full.
int members_of(const int16_t (&row)[texture_group_members])
{
    int n = 0;
    while (n < texture_group_members && row[n] != -1)
        ++n;
    return n;
}

}  // namespace

boolean build_texture_groups(std::span<const uint32_t> offsets, group_table& groups)
{
    assert(offsets.size() <= static_cast<size_t>(max_texture_entries));
    for (auto& row : groups)
        row[0] = -1;

    for (size_t p = 0; p < offsets.size(); ++p) {
        const auto picture = static_cast<int16_t>(p);
        bool placed = false;
        for (auto& row : groups) {
            if (row[0] == -1) {
                row[0] = picture;
                row[1] = -1;
                placed = true;
                break;
            }
            const int n = members_of(row);
            bool joins = false;
            for (int k = 0; k < n && !joins; ++k)
                joins = neighbours(offsets[static_cast<size_t>(row[k])], offsets[p]);
            if (!joins)
                continue;
            // The first group holding a neighbour takes the picture or nobody does:
            // a full group is an error even when a later group could take it.
            if (n == texture_group_members)
                return FALSE;
            row[n] = picture;
            if (n + 1 < texture_group_members)
                row[n + 1] = -1;
            placed = true;
            break;
        }
        if (!placed)  // all 50 groups in use, none of them a neighbour's
            return FALSE;
    }
    return TRUE;
}

int texture_group_size_of(int p, const group_table& groups)
{
    for (const auto& row : groups) {
        if (row[0] == -1)
            break;
        const int n = members_of(row);
        for (int k = 0; k < n; ++k)
            if (row[k] == p)
                return n;
    }
    return 0;
}
