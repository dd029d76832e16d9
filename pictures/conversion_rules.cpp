/*
 * Decides whether a picture may go into a game file at a given position and size, and puts a
 * refusal into words. Both checks fill a replace_check through start and then run the fault
 * helpers in a fixed order, each only while the reason is still ok, so the first fault found is
 * the one reported. The order also carries meaning: position_fault relies on state_fault having
 * passed, and the final size comparison relies on position_fault. Nothing here touches a file; the
 * answers come from the summary and the numbers passed in.
 */
#include "pictures/conversion_rules.h"
#include "pictures/limits.h"

namespace {

std::string size_text(uint32_t w, uint32_t h)
{
    return std::to_string(w) + " x " + std::to_string(h);
}

// Once this returns ok, a summary with read false can only mean a file that does not exist yet,
// and not a texture. position_fault builds on that.
replace_reason state_fault(const target_summary& t)
{
    if (t.exists && !t.read)
        return replace_reason::unreadable;
    if (t.kind == target_kind::texture && !t.exists)
        return replace_reason::texture_missing;
    // Pictures beyond those read matter only when the file is written anew from the pictures; even
    // replacing picture 1 would then drop them.
    if (t.goes_on && t.rewrite == target_rewrite::from_pictures)
        return t.kind == target_kind::texture ? replace_reason::texture_table_cut : replace_reason::pictures_cut;
    return replace_reason::ok;
}

replace_reason fit_fault(const target_summary& t, uint32_t width, uint32_t height)
{
    if (t.kind == target_kind::texture)
        return replace_reason::ok;  // the size of the picture replaced, checked last
    switch (img_cif_fit(width, height, t.form)) {
    case picture_fit::fits:
        break;
    case picture_fit::too_wide:
        return replace_reason::too_wide;
    case picture_fit::too_high:
        return replace_reason::too_high;
    case picture_fit::too_many_pixels:
        return replace_reason::too_many_pixels;
    case picture_fit::not_full_screen:
        return replace_reason::not_full_screen;
    }
    return replace_reason::ok;
}

// Sets `appends` on every path; ok with `appends` false means the position names a picture that
// was read.
replace_reason position_fault(const target_summary& t, int position, bool& appends)
{
    const int count = static_cast<int>(t.pictures.size());
    appends = false;
    if (position >= 1 && position <= count && t.read)
        return replace_reason::ok;
    if (!t.read) {
        // A new file: its one picture.
        appends = true;
        if (t.rewrite == target_rewrite::from_pictures || position == 1)
            return replace_reason::ok;
        return replace_reason::no_such_position;
    }
    // From here the file was read and the position is outside its pictures, so only the place
    // right after the last is left: with 3 pictures, 4 goes on and 0 or 5 is refused.
    if (position != count + 1)
        return replace_reason::no_such_position;
    if (t.rewrite == target_rewrite::from_pictures) {
        // With one picture, position 2 is refused; with two, position 3 appends.
        if (count <= 1)
            return replace_reason::no_such_position;
        if (t.kind == target_kind::texture)
            return replace_reason::texture_cannot_grow;
        appends = true;
        return replace_reason::ok;
    }
    if (t.kind == target_kind::texture)
        return replace_reason::texture_cannot_grow;
    if (t.kind != target_kind::cif || t.form != img_form::records)
        return replace_reason::no_such_position;
    // Pictures not read lie after the last one known, so count + 1 is not the end of such a file.
    // Replacing one of the pictures read is still allowed.
    if (count >= max_pictures || t.goes_on)
        return replace_reason::file_full;
    appends = true;
    return replace_reason::ok;
}

replace_check start(const target_summary& t, int position)
{
    replace_check c;
    c.position = position;
    c.pictures = static_cast<int>(t.pictures.size());
    // Otherwise `replaced` stays 0 x 0, which stands for no picture.
    if (t.read && position >= 1 && position <= c.pictures)
        c.replaced = t.pictures[static_cast<size_t>(position - 1)];
    return c;
}

}  // namespace

replace_check check_position(const target_summary& target, int position)
{
    replace_check c = start(target, position);
    c.reason = state_fault(target);
    if (c.ok())
        c.reason = position_fault(target, position, c.appends);
    return c;
}

replace_check check_replacement(const target_summary& target, int position, uint32_t width, uint32_t height)
{
    replace_check c = start(target, position);
    c.width = width;
    c.height = height;
    c.reason = state_fault(target);
    if (c.ok())
        c.reason = fit_fault(target, width, height);
    if (c.ok())
        c.reason = position_fault(target, position, c.appends);
    // Not appending means `replaced` was filled in by start, so its size is a real one. The new
    // size is compared in 32 bits: a width of 65856 does not pass for 320.
    if (c.ok() && !c.appends && (c.replaced.width != width || c.replaced.height != height))
        c.reason = target.kind == target_kind::texture ? replace_reason::texture_size_differs
                                                       : replace_reason::size_differs;
    return c;
}

// The two differing-size texts begin with "is" and need the picture named before them; the others
// stand as they are.
std::string replace_message(const replace_check& c)
{
    switch (c.reason) {
    case replace_reason::ok:
        break;
    case replace_reason::unreadable:
        return "the file could not be read";
    case replace_reason::texture_missing:
        return "a texture file is only rewritten, never made anew";
    case replace_reason::texture_table_cut:
        return "its header table has more than " + std::to_string(max_texture_entries) +
               " entries, and writing it again would lose the rest";
    case replace_reason::pictures_cut:
        return "it holds more than " + std::to_string(max_pictures) + " pictures, and writing it again would lose the rest";
    case replace_reason::too_wide:
        return picture_fit_reason(picture_fit::too_wide);
    case replace_reason::too_high:
        return picture_fit_reason(picture_fit::too_high);
    case replace_reason::too_many_pixels:
        return picture_fit_reason(picture_fit::too_many_pixels);
    case replace_reason::not_full_screen:
        return picture_fit_reason(picture_fit::not_full_screen);
    case replace_reason::no_such_position:
        return "no such picture (the file holds " + std::to_string(c.pictures) + ")";
    case replace_reason::texture_cannot_grow:
        return "a texture file cannot grow by a picture (it holds " + std::to_string(c.pictures) + ")";
    case replace_reason::file_full:
        return "the file already holds " + std::to_string(max_pictures) + " pictures";
    case replace_reason::texture_size_differs:
        return "is " + size_text(c.width, c.height) + ", and a picture in a texture file keeps its size (" +
               size_text(c.replaced.width, c.replaced.height) + ")";
    case replace_reason::size_differs:
        return "is " + size_text(c.width, c.height) + ", the picture it replaces " +
               size_text(c.replaced.width, c.replaced.height);
    }
    return {};
}

appended_offsets offsets_of_appended(int32_t width, int32_t height)
{
    // The half rounds down: 33 x 20 gives 16 and 20.
    return {static_cast<int16_t>(width / 2), static_cast<int16_t>(height)};
}
