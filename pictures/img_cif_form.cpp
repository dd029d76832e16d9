// The form a picture file has, and what a new picture needs to go into it and be
// read back: the reader refuses a record wider, higher or larger than the game's
// screen code takes, and a full-screen file is only ever 320 x 200.
#include <cstdio>
#include <cstring>
#include "pictures/img_cif.h"
#include "pictures/limits.h"

// Sorts a picture file by its name and exact byte count, then judges whether a picture's
// dimensions suit that form and words the refusal. The form found here or from disk is what
// img_cif_fit takes, and its verdict goes on to picture_fit_reason. No state is kept between
// calls.
img_form img_form_of(const char* filename, long file_size)
{
    // Matches capitals only, anywhere in the path given.
    if (!std::strstr(filename, ".IMG"))
        return img_form::records;
    if (file_size == img_full_screen_bytes)
        return img_form::full_screen;
    if (file_size == img_full_screen_with_palette_bytes)
        return img_form::full_screen_with_palette;
    return img_form::records;
}

picture_fit img_cif_fit(uint32_t width, uint32_t height, img_form form)
{
    // These forms store no dimensions, so only an exact match can be read back.
    if (form != img_form::records)
        return width == img_full_screen_width && height == img_full_screen_height ? picture_fit::fits
                                                                                  : picture_fit::not_full_screen;
    // The first limit broken is the one reported: a picture both too wide and too high gives
    // too_wide.
    if (width > max_picture_width)
        return picture_fit::too_wide;
    if (height > max_picture_height)
        return picture_fit::too_high;
    // Widening before the multiplication keeps the product from wrapping, whatever the limits
    // above are.
    if (uint64_t{width} * height > max_picture_bytes)
        return picture_fit::too_many_pixels;
    return picture_fit::fits;
}

std::string picture_fit_reason(picture_fit fit)
{
    // Zeroed so that fits, which prints nothing, returns an empty string.
    char text[120] = {};
    switch (fit) {
    case picture_fit::fits:
        break;
    case picture_fit::too_wide:
        std::snprintf(text, sizeof text, "a picture of an IMG or CIF file is at most %u pixels wide",
                      unsigned{max_picture_width});
        break;
    case picture_fit::too_high:
        std::snprintf(text, sizeof text, "a picture of an IMG or CIF file is at most %u pixels high",
                      unsigned{max_picture_height});
        break;
    case picture_fit::too_many_pixels:
        // The cast matches %lu whatever integer type the limit has.
        std::snprintf(text, sizeof text, "a picture of an IMG or CIF file holds at most %lu pixels",
                      static_cast<unsigned long>(max_picture_bytes));
        break;
    case picture_fit::not_full_screen:
        std::snprintf(text, sizeof text, "the file is a full-screen picture, which only a %u x %u picture can replace",
                      unsigned{img_full_screen_width}, unsigned{img_full_screen_height});
        break;
    }
    return text;
}
