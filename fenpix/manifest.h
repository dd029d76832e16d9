#pragma once
// fenpix.json, written by export beside the pictures and read by import: for each
// source file, its palette and, for each picture written, the output file (inside
// the folder), the picture's number, size, offsets and the checksum of its pixels.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "fenpix/game_files.h"

inline constexpr const char* manifest_name = "fenpix.json";

struct manifest_picture {
    std::string output;  // relative to the manifest's folder
    int picture = 0;     // from 1
    int width = 0, height = 0;
    int x_offset = 0, y_offset = 0;
    int scale = 1;
    std::string checksum;  // of the pixels as exported (the picture's own, unscaled)
    // Of the output file's bytes as written, which tells an edited file without
    // decoding it; empty when not known (then the file's pixels tell).
    std::string file_checksum;
};

struct manifest_file {
    // The game file: its absolute path when exported, and the path from the
    // manifest's folder to it, which import tries first so that the game folder
    // and the export folder can move together (empty when none can be made).
    std::string source;
    std::string source_relative;
    std::string kind;
    std::string palette_from;
    vga_bytes palette{};
    std::vector<manifest_picture> pictures;
};

// The CRC-32 of PNG and zlib, as 8 hex digits after "crc32:" (what an import
// compares is the pixels themselves; the checksum tells a changed game file).
std::string pixel_checksum(std::span<const uint8_t> pixels);
// The same over a file's bytes.
inline std::string file_checksum(std::span<const uint8_t> bytes) { return pixel_checksum(bytes); }

// Paths go into the text as JSON strings when they are UTF-8; any other name
// as {"bytes": "HEX"} of its bytes, so that every name comes back exactly.
std::string manifest_to_text(const std::vector<manifest_file>& files);
// One name as the manifest writes it: a JSON string, or {"bytes": "HEX"}.
std::string name_text(const std::string& path);
// An empty string, or why the text is no manifest. Takes the manifests of the
// first fenpix too (absolute sources only). The text is anyone's: numbers that
// are not whole numbers in their field's range, paths whose bytes are not hex
// digits and a text too large for memory are refused with the reason.
std::string manifest_from_text(std::string_view text, std::vector<manifest_file>& out);
