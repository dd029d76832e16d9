// Every writer that replaces or creates a user's file, against every late failure
// the files layer can meet (through its seam): a write at the start or halfway, the
// flush, the fsync, the close, the rename. Each one reports the failure, the old
// file keeps every byte, and no temporary file is left in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "driver/convert.h"
#include "driver/with_flags.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"

namespace {

size_t write_fails(const void*, size_t, size_t, FILE*)
{
    errno = ENOSPC;
    return 0;
}
// Half of the bytes go out, then the disk is full.
size_t write_stops_halfway(const void* data, size_t size, size_t count, FILE* f)
{
    const size_t half = std::fwrite(data, size, count / 2, f);
    errno = ENOSPC;
    return half;
}
int flush_fails(FILE*)
{
    errno = ENOSPC;
    return EOF;
}
int sync_fails(int)
{
    errno = EIO;
    return -1;
}
int close_fails(FILE* f)
{
    std::fclose(f);
    errno = EIO;
    return EOF;
}
int rename_fails(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

struct failure {
    const char* what;
    file_ops ops;
};

const failure failures[] = {
    {"the first write fails", {.write = write_fails}},
    {"a write stops halfway", {.write = write_stops_halfway}},
    {"the flush fails", {.flush = flush_fails}},
    {"the fsync fails", {.sync = sync_fails}},
    {"the close fails", {.close = close_fails}},
    {"the rename fails", {.rename = rename_fails}},
};

// One writer: the files it starts from, and the call that writes.
struct writer {
    const char* what;
    std::function<void(const temp_dir&)> prepare;  // writes the old files and loads what is needed
    std::function<boolean(const temp_dir&)> write;
    std::function<void()> release = [] {};
};

std::vector<uint8_t> picture_file()
{
    byte_builder b;
    for (unsigned i = 0; i < 3; ++i)
        b.u16(i).u16(i).u16(40).u16(30).u16(0).u16(1200).fill(1200, 10 + i);
    return b.bytes;
}

TEST(WritersFailSafe, ALateFailureKeepsTheOldFileWholeAndLeavesNoTemporaryFile)
{
    FEN_PICTURE pics[max_pictures];
    int16_t pic_count = 0;
    TEXTURE_TYPE texture;
    texture.init();
    int16_t texture_count = 0;

    const writer writers[] = {
        {"the IMG/CIF writer",
         [&](const temp_dir& dir) {
             dir.write("OLD.CIF", picture_file());
             for (FEN_PICTURE& p : pics)
                 p.init();
             pic_count = 0;
             run_settings flags;
             flags.is_cif = TRUE;
             ASSERT_EQ(load_fenpic(flags, dir.path("OLD.CIF").c_str(), pics, &pic_count, nullptr), TRUE);
         },
         [&](const temp_dir& dir) { return save_img(dir.path("OLD.CIF").c_str(), pics, nullptr, pic_count, -1); },
         [&] {
             for (FEN_PICTURE& p : pics)
                 p.destroy();
         }},
        {"the texture writer",
         [&](const temp_dir& dir) {
             dir.write("OLD.210", texture_group_of_four().bytes());
             texture.destroy();
             texture_count = 0;
             ASSERT_EQ(load_texture(dir.path("OLD.210").c_str(), &texture, &texture_count), TRUE);
         },
         [&](const temp_dir& dir) {
             return save_texture(dir.path("OLD.210").c_str(), &texture, nullptr, texture_count, 0);
         },
         [&] { texture.destroy(); }},
        {"the backup copy",
         [&](const temp_dir& dir) { dir.write("OLD.CIF", picture_file()); },
         [&](const temp_dir& dir) {
             return copy_file_bytes(dir.path("OLD.CIF").c_str(), dir.path("OLD.BAK").c_str());
         }},
    };

    for (const writer& w : writers) {
        for (const failure& f : failures) {
            SCOPED_TRACE(std::string(w.what) + ": " + f.what);
            work_folder folder;  // texerr.txt goes here
            const temp_dir& dir = folder.dir();
            w.prepare(dir);
            const std::vector<std::string> before = dir.list();
            std::vector<std::vector<uint8_t>> old_bytes;
            for (const std::string& name : before)
                old_bytes.push_back(dir.read(name));

            set_file_ops(&f.ops);
            const boolean result = w.write(dir);
            set_file_ops(nullptr);
            EXPECT_EQ(result, FALSE);
            EXPECT_EQ(dir.list(), before) << "no temporary file and no new file";
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(dir.read(before[i]), old_bytes[i]) << before[i] << " changed";
            w.release();
        }
    }
}

// After the rename the folder is synced too, so the new name outlasts a power cut
// as the file's bytes do: the file first, then its folder.
std::vector<bool> synced_folders;
int record_sync(int fd)
{
    struct stat st {};
    synced_folders.push_back(fstat(fd, &st) == 0 && S_ISDIR(st.st_mode));
    return fsync(fd);
}

TEST(WritersFailSafe, TheFileAndThenItsFolderAreSynced)
{
    temp_dir dir;
    dir.write("OLD.CIF", picture_file());
    synced_folders.clear();
    file_ops ops;
    ops.sync = record_sync;
    set_file_ops(&ops);
    const boolean copied = copy_file_bytes(dir.path("OLD.CIF").c_str(), dir.path("OLD.BAK").c_str());
    set_file_ops(nullptr);
    EXPECT_EQ(copied, TRUE);
    EXPECT_EQ(synced_folders, (std::vector<bool>{false, true}));
    EXPECT_EQ(dir.read("OLD.BAK"), picture_file());
}

}  // namespace
