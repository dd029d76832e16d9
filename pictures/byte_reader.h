#pragma once
// Reads a file, or a block of memory, one byte at a time. A byte at or past the
// end reads as 255 and sets past_end(): a cut-short picture still decodes, and
// the caller can tell that it happened. Strict reads for header fields report a
// short read instead.
//
// A reader may also start from a copy of the stream's next bytes (util/file_copy.h)
// and go on from the stream where the copy ends: the bytes are the same, only
// fewer calls fetch them. The decoders take the bytes in memory in bulk
// (in_memory() and consume()) and leave the rest to get().
#include <sys/types.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

class byte_reader {
public:
    explicit byte_reader(FILE* f) : file_(f) {}
    // Past the end of `bytes` every byte reads as 255.
    explicit byte_reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // `copy` holds the next bytes of `f`, which stands right after them.
    byte_reader(std::span<const uint8_t> copy, FILE* f) : file_(f), bytes_(copy) {}

    // The next byte, or 255 at or past the end.
    uint8_t get()
    {
        uint8_t b = 255;
        if (!next(b))
            past_end_ = true;
        return b;
    }

    // get() for each byte of `out`.
    void read(std::span<uint8_t> out)
    {
        const size_t from_memory = std::min(out.size(), bytes_.size() - at_);
        if (from_memory > 0)
            std::memcpy(out.data(), bytes_.data() + at_, from_memory);
        at_ += from_memory;
        size_t done = from_memory;
        if (done < out.size() && file_) {
            const size_t got = std::fread(out.data() + done, 1, out.size() - done, file_);
            streamed_ += got;
            done += got;
        }
        if (done < out.size()) {
            std::memset(out.data() + done, 255, out.size() - done);
            past_end_ = true;
        }
    }

    // Skips `count` bytes as get() would.
    void skip(size_t count)
    {
        const size_t from_memory = std::min(count, bytes_.size() - at_);
        at_ += from_memory;
        for (size_t i = from_memory; i < count; ++i)
            get();
    }

    // Strict little-endian read for header fields: false on a short read
    // (whatever did arrive is consumed).
    bool get_u16le(uint16_t& value)
    {
        uint8_t lo = 0, hi = 0;
        if (!next(lo) || !next(hi))
            return false;
        value = static_cast<uint16_t>(lo | (hi << 8));
        return true;
    }

    bool past_end() const { return past_end_; }
    // Bytes consumed so far; bytes read as 255 past the end are not counted.
    size_t position() const { return before_ + at_ + streamed_; }

    // The bytes from the position on that are already in memory, for decoding in bulk.
    std::span<const uint8_t> in_memory() const { return bytes_.subspan(at_); }
    // Consumes `count` bytes of in_memory().
    void consume(size_t count) { at_ += std::min(count, bytes_.size() - at_); }

    // Goes on from the stream at the same position instead of the copy, so the
    // copy can be freed. False (nothing changes) when there is no stream, or it
    // cannot be put back to the position.
    bool leave_copy()
    {
        if (!file_)
            return false;
        if (streamed_ == 0 && at_ < bytes_.size()) {
            // The stream stands after the whole copy; put it back to the position.
            const off_t back = static_cast<off_t>(bytes_.size() - at_);
            const off_t here = ftello(file_);
            if (here < back || fseeko(file_, here - back, SEEK_SET) != 0)
                return false;
        }
        before_ += at_;
        bytes_ = {};
        at_ = 0;
        return true;
    }

private:
    bool next(uint8_t& b)
    {
        if (at_ < bytes_.size()) {
            b = bytes_[at_++];
            return true;
        }
        if (!file_)
            return false;
        const int ch = std::getc(file_);
        if (ch == EOF)
            return false;
        b = static_cast<uint8_t>(ch);
        ++streamed_;
        return true;
    }

    FILE* file_ = nullptr;
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;        // bytes of bytes_ consumed
    size_t streamed_ = 0;  // bytes taken from the stream after bytes_
    size_t before_ = 0;    // bytes consumed from a copy that was left
    bool past_end_ = false;
};
