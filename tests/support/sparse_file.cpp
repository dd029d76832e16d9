/*
 * Makes large test files that are mostly holes, and the same contents in memory. A list of pieces,
 * each some bytes at an offset, describes a file: write_sparse_file puts it on disk and
 * sparse_bytes expands it into a vector, with zeros wherever no piece lies. make_sparse_texture
 * builds such a list for a texture with two pictures far apart.
 */
#include "support/sparse_file.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <stdexcept>
#include "support/texture_builder.h"

void write_sparse_file(const std::string& path, uint64_t size, const std::vector<file_piece>& pieces)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    // Sets the length without writing anything, so the gaps between pieces read as zeros. A piece
    // that ends past `size` would make the file longer.
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    for (const file_piece& p : pieces)
        ok = ok && pwrite(fd, p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.at)) ==
                       static_cast<ssize_t>(p.bytes.size());
    // close comes first in the expression so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

uint64_t disk_bytes(const std::string& path)
{
    struct stat st {};
    // The largest value stands for failure, so holes_kept_in takes an unreadable probe as holes
    // not kept.
    if (stat(path.c_str(), &st) != 0)
        return UINT64_MAX;
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

bool holes_kept_in(const std::string& folder)
{
    const std::string probe = folder + "/.hole-probe";
    constexpr uint64_t size = uint64_t{16} << 20;
    // One byte at the very end of 16 MiB: where holes are kept it takes far less than the 4 MiB
    // allowed below.
    write_sparse_file(probe, size, {{size - 1, {1}}});
    const uint64_t used = disk_bytes(probe);
    unlink(probe.c_str());
    return used < size / 4;
}

std::vector<uint8_t> sparse_bytes(uint64_t size, const std::vector<file_piece>& pieces)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    // Pieces must lie within `size`, as the copy does not check. Where two overlap, the later one
    // wins.
    for (const file_piece& p : pieces)
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p.at));
    return bytes;
}

namespace {
constexpr uint64_t second_picture_at = uint64_t{4} << 20;
}

uint64_t sparse_texture::block_at(int index)
{
    // Index 0 gives 26 + 40 + 28 = 94; any other index gives 4194304 + 28 = 4194332.
    return (index == 0 ? 26 + 2 * 20 : second_picture_at) + 28;
}

std::vector<uint8_t> sparse_texture::with_pixels(int index, const std::vector<uint8_t>& pixels) const
{
    std::vector<file_piece> changed = pieces;
    // Added last, so these pixels replace the ones already in `pieces`, which itself stays as it
    // was.
    changed.push_back({block_at(index), pixels});
    return sparse_bytes(size, changed);
}

sparse_texture make_sparse_texture(uint64_t size)
{
    texture_builder t;
    t.entry(26 + 2 * 20, 0x0101, 0x0202, 0).entry(static_cast<uint32_t>(second_picture_at), 0x0101, 0x0202, 0);
    t.picture(26 + 2 * 20, 16, 64, 3, 4).pixels_at(sparse_texture::block_at(0), 4096, 11);
    t.picture(static_cast<uint32_t>(second_picture_at), 16, 64, -5, 6).pixels_at(sparse_texture::block_at(1), 4096, 12);
    const std::vector<uint8_t> bytes = t.bytes();
    // The front piece ends at 94 + 4096 = 4190; from there to 4 MiB nothing is listed, which
    // leaves a hole. `size` must reach beyond the last piece, which starts 100 bytes after 8 MiB.
    const auto front_end = static_cast<std::ptrdiff_t>(sparse_texture::block_at(0) + 4096);
    sparse_texture s;
    s.size = size;
    s.pieces = {
        {0, std::vector<uint8_t>(bytes.begin(), bytes.begin() + front_end)},
        {second_picture_at,
         std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(second_picture_at), bytes.end())},
        {(uint64_t{8} << 20) + 100, texture_pattern(12345, 13)},
    };
    return s;
}

std::vector<uint8_t> read_big_file(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::vector<uint8_t> bytes;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // One read may return less than asked for, so it goes on until the buffer is full; on an
        // early end or an error only the bytes read are kept.
        while (done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        bytes.resize(done);
    }
    close(fd);
    return bytes;
}
