#pragma once
// The grouping rule, as a pure function over the pictures' header offsets.
#include <cstdint>
#include <span>
#include "platform/process/boolean.h"
#include "pictures/limits.h"

// Two pictures are neighbours when their header offsets differ by a multiple of 28
// of at most 280. Each picture joins the first group (in order of creation) that
// holds a neighbour, else opens a new one; groups never merge. Fills `groups` (rows
// start with -1 when unused). FALSE when a group would get an 11th member or a 51st
// group would be needed.
boolean build_texture_groups(std::span<const uint32_t> offsets,
                             int16_t (&groups)[texture_group_rows][texture_group_members]);

// Number of members of the row that lists picture `p`, or 0 when none does.
int texture_group_size_of(int p, const int16_t (&groups)[texture_group_rows][texture_group_members]);
