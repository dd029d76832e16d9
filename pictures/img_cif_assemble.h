#pragma once
// An IMG or CIF file put together from records of an old one, each kept byte for
// byte, and records made anew (encode_fenpic_record): for a new file from
// pictures, and for deleting, moving and inserting pictures in one. Bytes in,
// bytes out; the front ends read the old file and write the new one.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "pictures/img_cif.h"

// One record of the file to be: a record of the old file, or one made anew.
struct assembly_record {
    int kept = -1;              // the old record (0-based), or -1 for `made`
    std::vector<uint8_t> made;  // a record's bytes, header included
    int inserted_by = -1;       // the edit that inserted `made` (plan_record_edits), or -1
    // New offsets: the record's first two words change, nothing else of it.
    bool new_offsets = false;
    int16_t x_offset = 0;
    int16_t y_offset = 0;
};

// The old file: its bytes and where each of its records lies (picture_file's
// places and records_end). Empty for a file made from nothing.
struct assembly_source {
    std::span<const uint8_t> file;
    std::span<const picture_place> places;
    size_t records_end = 0;  // the bytes from here on follow the last record of the new file
};

enum class assembly_error {
    none,
    no_such_record,    // a kept record the old file does not have
    record_cut_short,  // a kept record runs past the end of the old file
    record_too_short,  // a record shorter than its 12-byte header
};

struct assembly_result {
    assembly_error error = assembly_error::none;
    size_t record = 0;           // on an error: the record of the new file at fault (0-based)
    std::vector<uint8_t> bytes;  // the new file, when no error
};

// The records in the order given, then the old file's bytes after its last record
// (the records past the reader's 100 and the trailing bytes it ignores).
assembly_result assemble_picture_file(const assembly_source& source, std::span<const assembly_record> records);

// ---- Edits ----------------------------------------------------------------------------

enum class record_edit_kind { remove, move, insert, offsets };

// One edit of the list of records, numbered from 1 as they stand after the edits
// before it.
struct record_edit {
    record_edit_kind kind = record_edit_kind::remove;
    int at = 0;            // remove, offsets: the record; move: the one moved; insert: the place the new one takes
    int to = 0;            // move: the place it then takes, among the same number of records
    int16_t x_offset = 0;  // offsets
    int16_t y_offset = 0;
    std::vector<uint8_t> record;  // insert: the new record's bytes
};

struct record_edits_result {
    std::string error;  // why an edit cannot be made ("--move 7:1: there is no picture 7 (the file holds 6)"), or empty
    size_t edit = 0;    // then the edit at fault (0-based)
    std::vector<assembly_record> records;  // when no error: the new file's records, in order
};

// The records of a file of `count` records after `edits`, made one after the other.
// Nothing is checked against the reader's limits here: the caller counts the result.
record_edits_result plan_record_edits(size_t count, std::span<const record_edit> edits);

// How an edit is given on fenpix's command line ("--delete 3", "--move 2:5",
// "--insert 1", "--offsets 4:10,-2").
std::string edit_words(const record_edit& edit);
