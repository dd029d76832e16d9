#pragma once
// Numbers in the files' byte order, least significant byte first: the one place
// the readers and writers take them from and put them into bytes.
#include <cstdint>

constexpr uint16_t get_le16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

constexpr uint32_t get_le32(const uint8_t* at)
{
    return uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}

constexpr void put_le16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void put_le32(uint8_t* at, uint32_t value)
{
    put_le16(at, static_cast<uint16_t>(value & 0xFFFF));
    put_le16(at + 2, static_cast<uint16_t>(value >> 16));
}
