/*
 * Checks how pictures are gathered into groups from their header offsets alone, and how the size
 * of a picture's group is found. A group table has fixed rows: -1 ends a row that is not full, and
 * -1 in the first place marks the end of the rows in use. The cases are built with literal offsets
 * or with steps(), passed to build_texture_groups, and turned by rows_of into plain lists that can
 * be compared.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "textures/texture_groups.h"

namespace {

using group_table = int16_t[texture_group_rows][texture_group_members];
using rows_t = std::vector<std::vector<int>>;

// The rows in use, each up to its -1 or its end.
rows_t rows_of(const group_table& groups)
{
    rows_t rows;
    for (const auto& row : groups) {
        // A group in use has at least one member, so a row starting with -1 can only be the end of
        // the table.
        if (row[0] == -1)
            break;
        std::vector<int> members;
        for (int k = 0; k < texture_group_members && row[k] != -1; ++k)
            members.push_back(row[k]);
        rows.push_back(members);
    }
    return rows;
}

struct group_case {
    const char* what;
    std::vector<uint32_t> offsets;
    boolean want;
    rows_t rows;  // checked when the build succeeds
};

// Evenly spaced offsets: steps(246, 28, 10) gives 246, 274 and so on up to 498.
std::vector<uint32_t> steps(uint32_t first, uint32_t step, int count)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(first + step * static_cast<uint32_t>(i));
    return out;
}

TEST(TextureGroups, FollowTheNeighbourRule)
{
    // Neighbours lie a multiple of 28 apart and at most 280: 100 and 380 join, 100 and 408 (308)
    // do not. In the case of 1000, 1420, 1196 and 1672, picture 2 is 196 from picture 0 and 224
    // from picture 1; picture 3 is 252 from picture 1 but 476 from picture 2.
    const group_case cases[] = {
        {"one picture opens group 0", {46}, TRUE, {{0}}},
        {"headers 28 apart share a group", steps(106, 28, 4), TRUE, {{0, 1, 2, 3}}},
        {"the same offset twice is one group of two", {66, 66}, TRUE, {{0, 1}}},
        {"280 bytes apart are neighbours", {100, 380}, TRUE, {{0, 1}}},
        {"308 bytes apart are not", {100, 408}, TRUE, {{0}, {1}}},
        {"a distance that is no multiple of 28 is not", {100, 127}, TRUE, {{0}, {1}}},
        {"distance is taken either way", {400, 120}, TRUE, {{0, 1}}},
        {"offsets compare as unsigned numbers", {0xFFFFFFE4u, 0xFFFFFFFFu - 27 - 28}, TRUE, {{0, 1}}},
        {"a neighbour of any member joins", {100, 380, 660}, TRUE, {{0, 1, 2}}},
        // 2 is a neighbour of 0 and of 1, and joins the older group; 3 then joins 1's.
        {"the first group holding a neighbour wins; groups never merge", {1000, 1420, 1196, 1672}, TRUE,
         {{0, 2}, {1, 3}}},
        {"ten neighbours fill one row", steps(246, 28, 10), TRUE, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {"an eleventh neighbour fails", steps(246, 28, 11), FALSE, {}},
        {"a full row fails even when a later group holds a neighbour too",
         [] {
             // The ten offsets end at 1252, so 1280 is 28 from the full group and 280 from 1560;
             // the later group may not take it in.
             std::vector<uint32_t> o = steps(1000, 28, 10);
             o.push_back(1560);  // 308 past the last member: group 1
             o.push_back(1280);  // neighbour of group 0 (full) and of group 1
             return o;
         }(),
         FALSE, {}},
        {"fifty far-apart pictures are fifty groups", steps(1000, 300, 50), TRUE, {}},
        {"a fifty-first group fails", steps(1000, 300, 51), FALSE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        group_table groups;
        for (auto& row : groups)
            for (auto& m : row)
                m = 77;  // leftovers of an earlier load
        ASSERT_EQ(build_texture_groups(c.offsets, groups), c.want);
        // After a failed build the table's contents are not checked.
        if (c.want != TRUE)
            continue;
        const rows_t rows = rows_of(groups);
        if (!c.rows.empty()) {
            EXPECT_EQ(rows, c.rows);
        } else {
            // A successful case with no rows given expects each picture alone in its own group.
            ASSERT_EQ(rows.size(), c.offsets.size());
            for (size_t i = 0; i < rows.size(); ++i)
                EXPECT_EQ(rows[i], std::vector<int>{static_cast<int>(i)});
        }
        // Every row past the last group is marked free, so the table ends there.
        if (rows.size() < texture_group_rows) {
            EXPECT_EQ(groups[rows.size()][0], -1);
        }
    }
}

TEST(TextureGroups, SizeOfThePicturesGroup)
{
    group_table groups;
    // Pictures 0, 2 and 3 lie within 56 bytes and share a group, while 2000 stands alone. The
    // argument below is a picture number, not a group number, and picture 4 is in no group, which
    // gives 0.
    ASSERT_EQ(build_texture_groups(std::vector<uint32_t>{1000, 2000, 1028, 1056}, groups), TRUE);
    EXPECT_EQ(texture_group_size_of(0, groups), 3);
    EXPECT_EQ(texture_group_size_of(1, groups), 1);
    EXPECT_EQ(texture_group_size_of(3, groups), 3);
    EXPECT_EQ(texture_group_size_of(4, groups), 0);

    ASSERT_EQ(build_texture_groups(steps(246, 28, 10), groups), TRUE);
    EXPECT_EQ(texture_group_size_of(9, groups), 10) << "a full row has no -1 to end it";
}

}  // namespace
