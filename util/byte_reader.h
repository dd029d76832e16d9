#pragma once
// Reads a file, or a block of memory, one byte at a time. A byte at or past the
// end reads as 255 and sets past_end(): a cut-short picture still decodes, and
// the caller can tell that it happened. Strict reads for header fields report a
// short read instead.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

class byte_reader {
public:
    explicit byte_reader(FILE* f) : file_(f) {}
    explicit byte_reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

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
        for (uint8_t& b : out)
            b = get();
    }

    // Skips `count` bytes as get() would.
    void skip(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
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
    size_t position() const { return position_; }

private:
    bool next(uint8_t& b)
    {
        if (file_) {
            const int ch = std::getc(file_);
            if (ch == EOF)
                return false;
            b = static_cast<uint8_t>(ch);
        } else {
            if (position_ >= bytes_.size())
                return false;
            b = bytes_[position_];
        }
        ++position_;
        return true;
    }

    FILE* file_ = nullptr;
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool past_end_ = false;
};
