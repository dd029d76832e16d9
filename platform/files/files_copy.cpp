// Copying a file's bytes into a new file, holes kept and the kernel doing the
// copying where it can (see files_copy.h).
#include "platform/files/files_copy.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include "platform/files/files_internal.h"
#include "platform/process/heap.h"

namespace {

using namespace files_detail;

// One kernel copy at most: the system acts on Ctrl-C only when a call returns.
constexpr uint64_t kernel_piece_bytes = uint64_t{16} << 20;
// One read and write of the loop.
constexpr size_t loop_piece_bytes = size_t{64} << 10;
// The block a hole is made of in file_write_sparse.
constexpr size_t hole_block_bytes = 4096;
constexpr uint64_t most_offset = static_cast<uint64_t>(INT64_MAX);

ssize_t do_copy_range(int from, off_t* from_at, int to, off_t* to_at, size_t length)
{
    if (ops() && ops()->copy_range)
        return ops()->copy_range(from, from_at, to, to_at, length);
    return ::copy_file_range(from, from_at, to, to_at, length, 0);
}

range_copy failed(int error)
{
    range_copy r;
    r.ok = false;
    r.error = file_error::from_errno(error);
    return r;
}

// Where the next data of `from` lies at or after `pos`, before `end`: [data,
// data_end), data == end when the rest of the range is a hole. `ended` when the
// source ends before `end` (data is then where it ends, or pos).
struct next_data {
    uint64_t data = 0;
    uint64_t data_end = 0;
    bool ended = false;
};

next_data find_data(int from, uint64_t pos, uint64_t end)
{
    next_data d{pos, end, false};
    const off_t data = lseek(from, static_cast<off_t>(pos), SEEK_DATA);
    if (data < 0) {
        if (errno != ENXIO)
            return d;  // no holes known here: all of it data
        // No data from pos on: a hole to the end of the file, which may end sooner.
        struct stat st {};
        const uint64_t size = fstat(from, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
        d.data = d.data_end = std::clamp(size, pos, end);
        d.ended = size < end;
        return d;
    }
    d.data = std::min(static_cast<uint64_t>(data), end);
    const off_t hole = lseek(from, data, SEEK_HOLE);
    d.data_end = hole < 0 ? end : std::clamp(static_cast<uint64_t>(hole), d.data, end);
    return d;
}

// The copy of one call: the source's position `pos` goes to the new file's
// `start + (pos - at)`.
class part_copier {
public:
    // The loop's piece is the caller's, or taken first, whether the kernel leaves
    // the loop anything to do or not.
    part_copier(int from, uint64_t at, uint64_t length, FILE* to, off_t start, std::span<uint8_t> piece)
        : from_(from),
          at_(at),
          to_(to),
          out_(fileno(to)),
          start_(static_cast<uint64_t>(start)),
          file_at_(static_cast<uint64_t>(start)),
          kernel_(!(ops() && ops()->write)),
          piece_(piece)
    {
        if (piece_.empty()) {
            own_piece_ = heap_block(static_cast<size_t>(std::min<uint64_t>(length, loop_piece_bytes)));
            if (own_piece_)
                piece_ = std::span<uint8_t>(own_piece_.data(), own_piece_.size());
        }
    }
    bool ready() const { return !piece_.empty(); }

    // Copies [pos, stop) of the source, all data; FALSE on a failure (error), and
    // `ended` when the source ended first. `pos` is where the copy got to.
    bool copy(uint64_t& pos, uint64_t stop, bool& ended, int& error)
    {
        while (pos < stop) {
            if (kernel_) {
                auto in_at = static_cast<off_t>(pos);
                auto out_at = static_cast<off_t>(out_position(pos));
                const auto n = static_cast<size_t>(std::min(stop - pos, kernel_piece_bytes));
                const ssize_t got = do_copy_range(from_, &in_at, out_, &out_at, n);
                if (got > 0) {
                    pos += std::min(static_cast<uint64_t>(got), stop - pos);
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                // Not here (EXDEV, ENOSYS, EOPNOTSUPP, EINVAL), a failure, or a copy
                // that stopped short: the loop does the rest and tells which.
                kernel_ = false;
                continue;
            }
            const auto n = static_cast<size_t>(std::min<uint64_t>(stop - pos, piece_.size()));
            const ssize_t got = pread(from_, piece_.data(), n, static_cast<off_t>(pos));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = errno;
                return false;
            }
            if (got == 0) {
                ended = true;
                return true;
            }
            const uint64_t want_at = out_position(pos);
            if (file_at_ != want_at && fseeko(to_, static_cast<off_t>(want_at), SEEK_SET) != 0) {
                error = errno;
                return false;
            }
            errno = 0;
            if (!file_write(to_, piece_.data(), static_cast<size_t>(got))) {
                error = errno != 0 ? errno : EIO;
                return false;
            }
            wrote_through_file_ = true;
            file_at_ = want_at + static_cast<uint64_t>(got);
            pos += static_cast<uint64_t>(got);
        }
        return true;
    }

    // The new file ends at least where the copy got to (a hole may end it), and
    // `to` is positioned there.
    bool finish(uint64_t pos, int& error)
    {
        const uint64_t end = out_position(pos);
        if (wrote_through_file_ && std::fflush(to_) != 0) {
            error = errno;
            return false;
        }
        struct stat st {};
        if (fstat(out_, &st) != 0 ||
            (static_cast<uint64_t>(st.st_size) < end && ftruncate(out_, static_cast<off_t>(end)) != 0) ||
            fseeko(to_, static_cast<off_t>(end), SEEK_SET) != 0) {
            error = errno;
            return false;
        }
        return true;
    }

private:
    uint64_t out_position(uint64_t pos) const { return start_ + (pos - at_); }

    int from_;
    uint64_t at_;
    FILE* to_;
    int out_;
    uint64_t start_;
    uint64_t file_at_;  // where `to` is positioned
    bool kernel_;
    bool wrote_through_file_ = false;
    heap_block own_piece_;
    std::span<uint8_t> piece_;
};

bool all_zero(const unsigned char* p, size_t n)
{
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

}  // namespace

range_copy copy_file_part(int from, uint64_t at, uint64_t length, FILE* to, std::span<uint8_t> piece)
{
    if (at > most_offset)
        return failed(EINVAL);
    if (std::fflush(to) != 0)
        return failed(errno);
    const off_t start = ftello(to);
    if (start < 0)
        return failed(errno);
    // Neither file may be asked to reach past the largest offset.
    length = std::min({length, most_offset - at, most_offset - static_cast<uint64_t>(start)});
    const uint64_t end = at + length;

    if (length == 0)
        return {};
    part_copier copier(from, at, length, to, start, piece);
    if (!copier.ready())
        return failed(ENOMEM);
    uint64_t pos = at;
    bool ended = false;
    int error = 0;
    while (pos < end && !ended) {
        const next_data d = find_data(from, pos, end);
        pos = d.data;  // past a hole, which stays one
        ended = d.ended;
        if (!copier.copy(pos, d.data_end, ended, error))
            return failed(error);
    }
    if (!copier.finish(pos, error))
        return failed(error);
    range_copy r;
    r.copied = pos - at;
    return r;
}

range_copy copy_whole_file(int from, FILE* to)
{
    return copy_file_part(from, 0, most_offset, to);
}

boolean file_write_sparse(FILE* f, const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    const off_t start = ftello(f);
    if (start < 0)
        return file_write(f, data, bytes);  // no positions: written as it is
    // The length of the piece at `from`: up to the next block boundary of the file.
    auto piece_at = [&](size_t from) {
        const auto in_block = static_cast<size_t>((static_cast<uint64_t>(start) + from) % hole_block_bytes);
        return std::min(bytes - from, hole_block_bytes - in_block);
    };
    auto is_zero_block = [&](size_t from) {
        const size_t n = piece_at(from);
        return n == hole_block_bytes && all_zero(p + from, n);
    };
    bool in_hole = false;
    for (size_t pos = 0; pos < bytes;) {
        size_t run = 0;
        if (is_zero_block(pos)) {
            while (pos + run < bytes && is_zero_block(pos + run))
                run += hole_block_bytes;
            if (fseeko(f, static_cast<off_t>(run), SEEK_CUR) != 0)
                return FALSE;
            in_hole = true;
        } else {
            do
                run += piece_at(pos + run);
            while (pos + run < bytes && !is_zero_block(pos + run));
            if (!file_write(f, p + pos, run))
                return FALSE;
            in_hole = false;
        }
        pos += run;
    }
    if (!in_hole)
        return TRUE;
    // Ends in a hole: the file still ends after it.
    const uint64_t end = static_cast<uint64_t>(start) + bytes;
    struct stat st {};
    if (std::fflush(f) != 0 || fstat(fileno(f), &st) != 0)
        return FALSE;
    return as_boolean(static_cast<uint64_t>(st.st_size) >= end || ftruncate(fileno(f), static_cast<off_t>(end)) == 0);
}
