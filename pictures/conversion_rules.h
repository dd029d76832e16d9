#pragma once
// Where a new picture may go in a game file, and at what size: the rules of a
// conversion, as facts with a reason. What a fact means is the caller's: fenview
// asks whether to go on when an IMG or CIF picture changes size, where fenpix
// refuses unless told the size may change.
#include <cstdint>
#include <span>
#include <string>
#include "pictures/img_cif.h"

enum class target_kind { img, cif, texture };

struct picture_size {
    uint16_t width = 0;
    uint16_t height = 0;
    friend bool operator==(const picture_size&, const picture_size&) = default;
};

// How the file is to be written, which decides what it can take.
enum class target_rewrite {
    // Written anew from the pictures read: a file that goes on past them cannot
    // be written at all; a picture goes after the last only in a file of two or
    // more; a new file takes its one picture whatever position was asked.
    from_pictures,
    // The records read kept byte for byte, and the bytes after them: only a CIF
    // file grows by a picture, up to max_pictures; a new file takes picture 1 only.
    records_kept,
};

// What the rules need to know of the file a picture goes into.
struct target_summary {
    target_kind kind = target_kind::img;
    img_form form = img_form::records;  // of an IMG or CIF file
    target_rewrite rewrite = target_rewrite::records_kept;
    bool exists = false;                     // a file is there under the name
    bool read = false;                       // and its pictures were read
    std::span<const picture_size> pictures;  // their sizes, in file order
    bool goes_on = false;                    // it holds more pictures (or texture table entries) than were read
};

enum class replace_reason {
    ok,
    unreadable,         // the file is there, but its pictures could not be read
    texture_missing,    // a texture file is only ever rewritten
    texture_table_cut,  // written anew, a texture table of more than max_texture_entries would lose the rest
    pictures_cut,       // written anew, a file of more than max_pictures would lose the rest
    too_wide,           // the sizes of img_cif_fit
    too_high,
    too_many_pixels,
    not_full_screen,
    no_such_position,     // neither a picture of the file nor a place after it
    texture_cannot_grow,  // after the last picture of a texture file
    file_full,            // after the last of max_pictures pictures
    texture_size_differs, // a texture picture keeps its size
    size_differs,         // an IMG or CIF picture of another size than the one it replaces
};

struct replace_check {
    replace_reason reason = replace_reason::ok;
    int position = 0;  // from 1, as asked
    int pictures = 0;  // the file's
    bool appends = false;  // the picture goes after the last
    uint32_t width = 0;    // the new picture
    uint32_t height = 0;
    picture_size replaced;  // the picture at the position, when there is one
    bool ok() const { return reason == replace_reason::ok; }
};

// Whether a width x height picture may go into `target` at `position` (from 1).
// The first fault in this order: the file as it is, the sizes its form takes, the
// position, the size against the picture replaced.
replace_check check_replacement(const target_summary& target, int position, uint32_t width, uint32_t height);
// The file as it is and the position alone, before the picture is known.
replace_check check_position(const target_summary& target, int position);

// The reason in words ("a texture file cannot grow by a picture (it holds 3)");
// empty for ok.
std::string replace_message(const replace_check& check);

// The offsets a picture added after the last one gets, as the game's own converter
// gives them: half its width, and its height.
struct appended_offsets {
    int16_t x = 0;
    int16_t y = 0;
};
appended_offsets offsets_of_appended(int32_t width, int32_t height);
