// The studio's watches on the folders it serves: a tree past the most watched
// says so, so the server can tell the user which changes it will not see.
#include <gtest/gtest.h>
#include <filesystem>
#include "fenpix/studio.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(FenpixStudioEvents, SaysWhenNotEveryFolderIsWatched)
{
    temp_dir dir;
    for (const char* folder : {"game/a", "game/b", "game/c/d"})
        fs::create_directories(dir.path(folder));
    struct watch_case {
        size_t most;
        bool all_watched;
    };
    for (const watch_case c : {watch_case{5, true}, watch_case{8, true}, watch_case{3, false}, watch_case{1, false}}) {
        SCOPED_TRACE(c.most);
        studio_cache cache(size_t{1} << 20, size_t{1} << 20);
        studio_events events(dir.path("game"), cache, c.most);
        ASSERT_TRUE(events.start());
        EXPECT_EQ(events.unwatched().empty(), c.all_watched) << events.unwatched();
        if (!c.all_watched) {
            EXPECT_EQ(events.unwatched(), "more than " + std::to_string(c.most) + " folders, the most watched");
        }
        events.stop();
    }
}
