#pragma once
// One general-form record of an IMG or CIF file, made anew from a picture in memory
// (the layout is at the top of img_cif_reader.cpp).
#include <cstdint>
#include <span>
#include <vector>

// How a record made anew stores its pixels.
enum class record_compression {
    smaller,  // run-length codes when they make the record smaller (CIF files only)
    always,   // run-length codes (CIF files only), unless they would take exactly
              // width x height bytes, which the reader takes for raw pixels
    never,    // raw pixels
};

// The record's bytes, header included, for width x height pixels (rows top down).
// An IMG file (`cif` false) has no compressed records: its records are always raw.
std::vector<uint8_t> encode_fenpic_record(int16_t x_offset, int16_t y_offset, uint16_t width, uint16_t height,
                                          std::span<const uint8_t> pixels, bool cif, record_compression how);
