// Texture files read on many threads at once, as fenpix reads a folder: the
// reader keeps no state of its own, so every thread gets what a read alone gets,
// and every block goes back to the heap the threads share.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "fenpix/game_files.h"
#include "platform/process/heap.h"
#include "support/temp_dir.h"
#include "support/texture_builder.h"
#include "textures/texture.h"
#include "textures/texture_layout.h"

namespace {

// Files of every shape the reader knows, and a few it refuses.
std::vector<std::vector<uint8_t>> texture_files()
{
    texture_builder trailing = texture_single_picture();
    trailing.append(texture_pattern(3000, 4));
    texture_builder gaps = texture_two_groups_with_gaps();
    gaps.append({9, 8, 7});
    texture_builder wide;
    // The pixel data is 4 * 4000 * 12 = 192000 bytes, more than a 16-bit size can count.
    wide.entry(46).picture(46, 4000, 12).pixels_at(74, 4 * 4000 * 12, 6);
    // The entry, header and pixels are built as for the other files; the type 0x0080, which
    // istexture refuses, sets this one apart.
    texture_builder not_texture(0x0080);
    not_texture.entry(46).picture(46, 1, 1).pixels_at(74, 4, 1);
    texture_builder cut = texture_group_of_four();
    // The pixel data of this group starts at byte 218 and its first block is 4096 bytes long, so a
    // cut at 3000 falls inside the first picture.
    cut.cut_to(3000);
    // The order matters: the serial checks take index 0 as a file that is read and indexes 8 and 9
    // as refused. A new file put before those shifts them.
    return {texture_single_picture().bytes(), trailing.bytes(), texture_group_of_four().bytes(),
            texture_group_with_height_6().bytes(), gaps.bytes(), texture_many_pictures(37, 37).bytes(),
            texture_many_pictures(100, 120).bytes(), wide.bytes(), not_texture.bytes(), cut.bytes()};
}

// What one read gives: the refusal, or the layout and every picture's pixels.
struct read_result {
    std::string refusal;
    uint16_t type = 0;
    std::string description;
    std::vector<texture_picture_place> places;
    std::vector<std::vector<uint8_t>> pixels;
    uint64_t trailing = 0;

    // Places are compared field by field. The std::equal overload with both end iterators also
    // returns false when the two reads found different numbers of pictures.
    bool operator==(const read_result& o) const
    {
        auto same_place = [](const texture_picture_place& a, const texture_picture_place& b) {
            return a.header_offset == b.header_offset && a.x_offset == b.x_offset && a.y_offset == b.y_offset &&
                   a.width == b.width && a.height == b.height && a.block_offset == b.block_offset &&
                   a.block_bytes == b.block_bytes && a.group == b.group && a.group_size == b.group_size;
        };
        return refusal == o.refusal && type == o.type && description == o.description && pixels == o.pixels &&
               trailing == o.trailing &&
               std::equal(places.begin(), places.end(), o.places.begin(), o.places.end(), same_place);
    }
};

// Through the layout (fenpix's view), and through the record, whose trailing block is compared too.
read_result read(const std::vector<uint8_t>& file, heap& from)
{
    read_result r;
    texture_layout layout;
    r.refusal = read_texture_layout(file, layout, from);
    r.type = layout.type;
    r.description = layout.description;
    r.places = layout.pictures;
    // This runs for a refused file too, so whatever pictures the layout holds after a refusal must
    // also match between reads.
    for (const texture_picture_place& p : layout.pictures)
        r.pixels.push_back(texture_pixels(file, p));

    TEXTURE_TYPE texture;
    texture.init();
    int16_t count = 0;
    // The trailing block is folded into one number that depends on byte order: 9, 8, 7 gives 9,
    // then 9 * 31 + 8 = 287, then 287 * 31 + 7 = 8904. A refused file or one with no trailing
    // block leaves 0.
    if (decode_texture(file, from, &texture, &count).error == texture_error::none && texture.extra_file)
        for (uint32_t i = 0; i < texture.extra_file_length; ++i)
            r.trailing = r.trailing * 31 + texture.extra_file[i];
    // Runs after a refusal as well, because blocks left in the record would make the heap total at
    // the end of the threaded test fall short.
    texture.destroy();
    return r;
}

TEST(TextureThreads, ManyThreadsReadingAtOnceGetWhatASerialReadGets)
{
    const std::vector<std::vector<uint8_t>> files = texture_files();
    heap serial_heap;
    std::vector<read_result> serial;
    for (const auto& f : files)
        serial.push_back(read(f, serial_heap));
    ASSERT_EQ(serial[0].refusal, "");
    ASSERT_NE(serial[8].refusal, "") << "the files refused are refused";
    ASSERT_NE(serial[9].refusal, "");

    // An explicit limit gives the exact figure that core_left must return to once every read has
    // cleaned up.
    constexpr long limit = 1L << 30;
    heap shared(limit);  // one heap for every thread, as fenpix has
    constexpr int threads = 8, rounds = 40;
    // The threads only count differences; the expectation itself is checked on the main thread
    // after the joins.
    std::atomic<int> mismatches{0};
    // Holds the threads back until all are created, so that the first does not finish its rounds
    // before the last has started.
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    // t is captured by value because the loop changes it. The other captures are references to
    // locals, which stay alive because every thread is joined before the test returns.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < rounds; ++round)
                for (size_t k = 0; k < files.size(); ++k) {
                    // With ten files and a step of 3, the eight threads start at files 0, 3, 6, 9,
                    // 2, 5, 8 and 1, so no two begin on the same one.
                    const size_t i = (k + static_cast<size_t>(t) * 3) % files.size();  // every thread in another order
                    if (!(read(files[i], shared) == serial[i]))
                        ++mismatches;
                }
        });
    go = true;
    // The joins must come before the heap checks, since a thread still reading would hold blocks.
    for (std::thread& t : pool)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(shared.check(), 2) << "every guard intact";
    EXPECT_EQ(shared.core_left(), limit) << "every block given back";
}

TEST(TextureThreads, FenpixLoadsAFolderOfTexturesOnAllItsThreads)
{
    const std::vector<std::vector<uint8_t>> files = texture_files();
    temp_dir dir;
    std::vector<std::string> names;
    for (size_t i = 0; i < 40; ++i) {
        names.push_back("T" + std::to_string(i) + ".210");
        // The ten files repeat four times over the 40 names, so the refused ones are in the folder
        // too and their messages get compared.
        dir.write(names.back(), files[i % files.size()]);
    }
    // Declared before the game_file vectors, so the heaps are destroyed after the files loaded
    // from them.
    heap serial_heap, shared;
    // Sized up front: each parallel call writes only element i, so the vectors never grow while
    // threads use them and need no lock.
    std::vector<game_file> serial(names.size()), parallel(names.size());
    std::vector<std::string> serial_why(names.size()), parallel_why(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        serial_why[i] = load_game_file(dir.path(names[i]), file_kind::texture, serial_heap, serial[i]);
    for_each_in_parallel(names.size(), 8, [&](size_t i) {
        parallel_why[i] = load_game_file(dir.path(names[i]), file_kind::texture, shared, parallel[i]);
    });
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(parallel_why[i], serial_why[i]);
        const auto& want = serial[i].records.pictures;
        const auto& got = parallel[i].records.pictures;
        ASSERT_EQ(got.size(), want.size());
        for (size_t p = 0; p < want.size(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(got[p].x_offset, want[p].x_offset);
            // Must stop the test on a mismatch, because the std::equal below takes its length from
            // got and would read past the end of a shorter want buffer.
            ASSERT_EQ(got[p].image_size, want[p].image_size);
            EXPECT_TRUE(std::equal(got[p].buffer, got[p].buffer + got[p].image_size, want[p].buffer));
        }
    }
}

}  // namespace
