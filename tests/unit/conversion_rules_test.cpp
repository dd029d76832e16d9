// The conversion rules: a picture of a size, at a position, into a file of a kind
// and form, as each way of writing the file sees it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "pictures/conversion_rules.h"
#include "pictures/limits.h"

namespace {

using R = replace_reason;
// Short names for the two ways of writing, to keep the table rows readable: the file made anew
// from its pictures, or its records kept.
constexpr auto whole = target_rewrite::from_pictures;
constexpr auto kept = target_rewrite::records_kept;

// The file a rule is tried on, described only by numbers; all its pictures share one size, 10 x 20
// unless a row says otherwise.
struct file_case {
    target_kind kind;
    img_form form;
    int count;  // pictures; -1: no file
    // The file holds more than the count tells: further pictures, or further header table entries
    // for a texture file.
    bool goes_on = false;
    picture_size each{10, 20};
};

// One call of the check and its expected outcome; position counts from 1, so count + 1 means an
// append.
struct rule_case {
    const char* what;
    target_rewrite rewrite;
    file_case file;
    int position;
    uint32_t w, h;
    R want;
    // Left empty where only the reason matters; the rows that give it pin the exact wording,
    // numbers included.
    std::string message = {};  // checked when not empty
};

constexpr file_case no_img{target_kind::img, img_form::records, -1};
constexpr file_case no_texture{target_kind::texture, img_form::records, -1};
constexpr file_case img1{target_kind::img, img_form::records, 1};
constexpr file_case img3{target_kind::img, img_form::records, 3};
constexpr file_case cif1{target_kind::cif, img_form::records, 1};
constexpr file_case cif3{target_kind::cif, img_form::records, 3};
// Full but complete, unlike cif_cut below with the same count: writing this one anew loses
// nothing, so an append at 101 is then allowed, while cif_cut is refused even for position 1.
constexpr file_case cif_full{target_kind::cif, img_form::records, max_pictures};
constexpr file_case cif_cut{target_kind::cif, img_form::records, max_pictures, true};
constexpr file_case screen{target_kind::img, img_form::full_screen, 1, false, {320, 200}};
constexpr file_case tex1{target_kind::texture, img_form::records, 1};
constexpr file_case tex3{target_kind::texture, img_form::records, 3};
constexpr file_case tex_cut{target_kind::texture, img_form::records, 3, true};

// Rows are grouped in the order the reasons take precedence: the state of the file, the limits of
// its form, the position, then the size against the picture replaced. Some rows break two rules to
// pin that order: the too wide picture goes to position 9 of a file of three, yet the width is
// reported. Likewise 300 x 217 differs from the 10 x 20 picture it would replace, but its 65,100
// pixels are the reason given. A new rule needs a row that collides with its neighbours in the
// order.
const rule_case cases[] = {
    // The same picture in both ways of writing.
    {"replace in place", whole, cif3, 2, 10, 20, R::ok},
    {"replace in place", kept, cif3, 2, 10, 20, R::ok},
    {"texture picture in place", kept, tex3, 3, 10, 20, R::ok},
    // The file as it is.
    {"texture file made anew", whole, no_texture, 1, 10, 20, R::texture_missing},
    {"texture file made anew", kept, no_texture, 1, 10, 20, R::texture_missing,
     "a texture file is only rewritten, never made anew"},
    {"texture table cut, written anew", whole, tex_cut, 1, 10, 20, R::texture_table_cut,
     "its header table has more than 100 entries, and writing it again would lose the rest"},
    {"more than 100 pictures, written anew", whole, cif_cut, 1, 10, 20, R::pictures_cut,
     "it holds more than 100 pictures, and writing it again would lose the rest"},
    {"more than 100 pictures, records kept: a replacement", kept, cif_cut, 1, 10, 20, R::ok},
    {"more than 100 pictures, records kept: an append", kept, cif_cut, 101, 10, 20, R::file_full,
     "the file already holds 100 pictures"},
    {"100 pictures, records kept: an append", kept, cif_full, 101, 10, 20, R::file_full},
    {"100 pictures, written anew: an append", whole, cif_full, 101, 10, 20, R::ok},
    // The sizes the form takes, before the position.
    {"too wide", whole, cif3, 9, max_picture_width + 1u, 20, R::too_wide,
     "a picture of an IMG or CIF file is at most 340 pixels wide"},
    {"too high", kept, img1, 1, 10, max_picture_height + 1u, R::too_high},
    {"too many pixels", kept, img1, 1, 300, 217, R::too_many_pixels},
    {"full-screen file, another size", whole, screen, 1, 10, 20, R::not_full_screen},
    {"full-screen file, its size", kept, screen, 1, 320, 200, R::ok},
    {"a texture picture has no form limit, only its own size", kept, tex1, 1, 400, 20, R::texture_size_differs,
     "is 400 x 20, and a picture in a texture file keeps its size (10 x 20)"},
    // Positions.
    {"position 0", whole, cif3, 0, 10, 20, R::no_such_position},
    {"past the end", kept, cif3, 5, 10, 20, R::no_such_position, "no such picture (the file holds 3)"},
    {"append to a CIF of three", whole, cif3, 4, 10, 20, R::ok},
    {"append to a CIF of three", kept, cif3, 4, 30, 40, R::ok},
    {"append to a CIF of one, written anew", whole, cif1, 2, 10, 20, R::no_such_position},
    {"append to a CIF of one, records kept", kept, cif1, 2, 10, 20, R::ok},
    {"append to an IMG of three, written anew", whole, img3, 4, 10, 20, R::ok},
    {"append to an IMG, records kept", kept, img3, 4, 10, 20, R::no_such_position},
    {"append to an IMG of one", kept, img1, 2, 10, 20, R::no_such_position},
    {"append to a full-screen file", kept, screen, 2, 320, 200, R::no_such_position},
    {"append to a texture file of three", whole, tex3, 4, 10, 20, R::texture_cannot_grow},
    {"append to a texture file of three", kept, tex3, 4, 10, 20, R::texture_cannot_grow,
     "a texture file cannot grow by a picture (it holds 3)"},
    {"after a texture file of one, written anew", whole, tex1, 2, 10, 20, R::no_such_position},
    {"a new file at any position, written anew", whole, no_img, 7, 30, 40, R::ok},
    {"a new file at 1, records kept", kept, no_img, 1, 30, 40, R::ok},
    {"a new file at 2, records kept", kept, no_img, 2, 30, 40, R::no_such_position,
     "no such picture (the file holds 0)"},
    // The size against the picture replaced, last.
    {"IMG picture of another size", whole, img1, 1, 11, 20, R::size_differs, "is 11 x 20, the picture it replaces 10 x 20"},
    {"CIF picture of another size", kept, cif3, 3, 10, 21, R::size_differs},
    {"texture picture of another size", whole, tex3, 2, 10, 19, R::texture_size_differs},
    {"an appended picture has none to differ from", kept, cif3, 4, 11, 20, R::ok},
};

// Builds a target_summary by hand from each row, so the rules are tested without any file on disk,
// then asks for the full check, its message and the check of the position alone.
TEST(ConversionRules, KindPositionAndSizeGiveTheReason)
{
    for (const rule_case& c : cases) {
        // The way of writing is added because several rows share the same text and differ only in
        // that.
        SCOPED_TRACE(std::string(c.what) + (c.rewrite == whole ? " (written anew)" : " (records kept)"));
        // The count is -1 for a missing file; cast to size_t unclamped it would ask for an
        // enormous vector.
        const std::vector<picture_size> sizes(static_cast<size_t>(std::max(c.file.count, 0)), c.file.each);
        target_summary target;
        target.kind = c.file.kind;
        target.form = c.file.form;
        target.rewrite = c.rewrite;
        // A count of 0 or more stands for a file that is there and was read, -1 for one that is
        // neither.
        target.exists = target.read = c.file.count >= 0;
        target.pictures = sizes;
        target.goes_on = c.file.goes_on;
        const replace_check check = check_replacement(target, c.position, c.w, c.h);
        EXPECT_EQ(check.reason, c.want);
        // Holds in both directions: an accepted replacement has no message, and a refusal without
        // wording fails here.
        EXPECT_EQ(check.ok(), replace_message(check).empty());
        if (!c.message.empty()) {
            EXPECT_EQ(replace_message(check), c.message);
        }
        // The position alone says what the whole check says of the position.
        const replace_check place = check_position(target, c.position);
        // check_position is given no width or height, so it cannot report these reasons. For such
        // rows its answer may even be another one: the too wide picture at position 9 of three has
        // a bad position as well.
        const bool size_fault = c.want == R::too_wide || c.want == R::too_high || c.want == R::too_many_pixels ||
                                c.want == R::not_full_screen || c.want == R::size_differs ||
                                c.want == R::texture_size_differs;
        // For the other rows, R::ok included, both checks must agree, so a caller that knows only
        // the position gets the same answer early.
        if (!size_fault) {
            EXPECT_EQ(place.reason, c.want);
        }
    }
}

// An existing file that failed to load is refused in both ways of writing, even for position 1,
// which a missing file would accept.
TEST(ConversionRules, AFileThatCouldNotBeReadTakesNothing)
{
    target_summary target;
    target.kind = target_kind::cif;
    // Only exists is set; read stays at its default, which is what sets this target apart from
    // those of the table, where the two go together.
    target.exists = true;
    for (const target_rewrite rewrite : {whole, kept}) {
        target.rewrite = rewrite;
        const replace_check check = check_replacement(target, 1, 10, 20);
        EXPECT_EQ(check.reason, R::unreadable);
        EXPECT_EQ(replace_message(check), "the file could not be read");
    }
}

}  // namespace
