#pragma once
// One general-form record of an IMG or CIF file, made anew from a picture in memory
// (the layout is at the top of img_cif_reader.cpp).
//
// A compressed record (CIF files only) is the header, a 64-byte block the reader
// skips, then the run-length codes of fen_rle_encode.h. Its size field holds the
// bytes after the header (the block and the codes), the low 16 bits of them, as
// the game's own files have it; the reader tells a compressed record by that field
// differing from width x height, so a picture whose field would equal it is stored
// raw, whatever was asked.
#include <cstdint>
#include <span>
#include <vector>

// How a record made anew stores its pixels.
enum class record_compression {
    smaller,  // run-length codes when they make the record smaller (CIF files only)
    always,   // run-length codes (CIF files only), unless the size field would read
              // width x height, which the reader takes for raw pixels
    never,    // raw pixels
};

// The record's bytes, header included, for width x height pixels (rows top down).
// An IMG file (`cif` false) has no compressed records: its records are always raw.
// Pixels that are not width x height are written raw, their count in the size
// field, as an IMG file may have them (a CIF file cannot hold such a record).
std::vector<uint8_t> encode_fenpic_record(int16_t x_offset, int16_t y_offset, uint16_t width, uint16_t height,
                                          std::span<const uint8_t> pixels, bool cif, record_compression how);

// The same, added to the end of `out`. A compressed record holds `skipped_block`
// (64 bytes: those of the record it replaces, say) before its codes, or 64 zeros
// when it is empty. Returns whether the record is compressed.
bool append_fenpic_record(std::vector<uint8_t>& out, int16_t x_offset, int16_t y_offset, uint16_t width,
                          uint16_t height, std::span<const uint8_t> pixels, bool cif, record_compression how,
                          std::span<const uint8_t> skipped_block = {});
