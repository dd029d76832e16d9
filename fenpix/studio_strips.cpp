// GET /api/strip: a run of a file's pictures in one PNG, for the thumbnail grid,
// which would otherwise ask for every picture on its own and wait on a round
// trip for each. The pictures lie top to bottom at x = 0, each at the sum of the
// heights of those before it; the strip is as wide as the widest, and the rows
// to the right of a narrower picture are index 0. A picture of no pixels takes
// no rows. The pixels are the picture's own, in the palette /api/picture shows
// them in.
#include <algorithm>
#include <cstring>
#include "fenpix/commands.h"
#include "fenpix/studio.h"
#include "pictures/png_encoder.h"

namespace {

// The most one strip holds; the page asks for smaller runs.
constexpr size_t most_strip_rows = 16384;
constexpr size_t most_strip_pixels = 16u * 1024 * 1024;

std::string strip_etag(const std::string& version, int from, const std::string& count, const vga_bytes& palette)
{
    return "\"" + version + "-strip-" + std::to_string(from) + "-" + count + "-" + palette_tag(palette) + "\"";
}

// The range asked for: from= (default 1) and count= as given ("all": to the end).
struct strip_range {
    int from = 1;
    std::string count = "all";
    std::optional<int> count_number;
};

std::optional<strip_range> range_of(const httplib::Request& req)
{
    strip_range range;
    const std::optional<int> from = number_param(req, "from", 1, 1000000, 1);
    const std::optional<int> count = number_param(req, "count", 1, 1000000, 0);
    if (!from || !count)
        return std::nullopt;
    range.from = *from;
    if (req.has_param("count")) {
        range.count_number = *count;
        range.count = std::to_string(*count);
    }
    return range;
}

// An encoded strip of a file as it was when it was read, answered without
// reading it again; false when there is none.
bool serve_encoded_strip(studio& s, const httplib::Request& req, httplib::Response& res)
{
    const name_check check = check_served_name(s.real_root, req.get_param_value("file"));
    const std::optional<strip_range> range = range_of(req);
    if (!range)
        return false;
    return serve_kept_answer(
        s, req, res, check,
        [&](const file_facts& facts, const vga_bytes& palette) {
            return strip_etag(facts.version, range->from, range->count, palette);
        },
        "image/png");
}

// The pictures stacked as the comment at the top says; empty with `why` when
// they are beyond the bounds of a strip or hold no pixels at all.
std::vector<uint8_t> stacked(std::span<const FEN_PICTURE> pictures, size_t& width, size_t& rows, std::string& why)
{
    width = 0;
    rows = 0;
    for (const FEN_PICTURE& p : pictures)
        if (p.width > 0 && p.height > 0) {
            width = std::max<size_t>(width, p.width);
            rows += p.height;
        }
    if (rows == 0) {
        why = "no pixels in these pictures";
        return {};
    }
    if (rows > most_strip_rows || width * rows > most_strip_pixels) {
        why = std::to_string(width) + " x " + std::to_string(rows) + " pixels, more than a strip holds (" +
              std::to_string(most_strip_rows) + " rows, " + std::to_string(most_strip_pixels >> 20) +
              " Mpixels); ask for fewer pictures";
        return {};
    }
    std::vector<uint8_t> pixels(width * rows, 0);
    size_t y = 0;
    for (const FEN_PICTURE& p : pictures) {
        if (p.width == 0 || p.height == 0)
            continue;
        const std::span<const uint8_t> own = drawn_pixels(p);
        const size_t w = p.width;
        for (size_t row = 0; row < p.height && (row + 1) * w <= own.size(); ++row)
            std::memcpy(pixels.data() + (y + row) * width, own.data() + row * w, w);
        y += p.height;
    }
    return pixels;
}

void answer_strip(studio& s, const httplib::Request& req, httplib::Response& res)
{
    if (serve_encoded_strip(s, req, res))
        return;
    served_file named;
    const std::shared_ptr<const loaded_file> loaded = named_file(s, req, res, named);
    if (!loaded)
        return;
    const std::optional<strip_range> range = range_of(req);
    if (!range) {
        send_error(res, 400, "from= must be a picture's number, from 1, and count= a number of pictures, from 1");
        return;
    }
    const auto& pictures = loaded->file.records.pictures;
    const size_t first = static_cast<size_t>(range->from);
    const size_t last = range->count_number ? first + static_cast<size_t>(*range->count_number) - 1 : pictures.size();
    if (first > pictures.size() || last > pictures.size()) {
        send_error(res, 404, named.rel + " holds " + counted(pictures.size(), "picture") + ", not " +
                                 std::to_string(std::max(first, last)));
        return;
    }
    vga_bytes palette{};
    std::string from;
    if (!palette_or_refusal(s, req, named, *loaded, res, palette, from))
        return;
    const std::string etag = strip_etag(loaded->version, range->from, range->count, palette);
    if (not_modified(req, res, etag))
        return;
    const std::string key = named.path.string() + '\n' + etag;
    std::shared_ptr<const std::vector<uint8_t>> bytes = s.cache.encoded(key);
    if (!bytes) {
        size_t width = 0, rows = 0;
        std::string why;
        const std::vector<uint8_t> pixels =
            stacked(std::span(pictures).subspan(first - 1, last - first + 1), width, rows, why);
        const std::string which = first == last ? "picture " + std::to_string(first)
                                                : "pictures " + std::to_string(first) + " to " + std::to_string(last);
        if (!why.empty()) {
            send_error(res, rows > most_strip_rows || width * rows > most_strip_pixels ? 413 : 422,
                       named.rel + ": " + which + ": " + why);
            return;
        }
        const std::array<rgb8, 256> colours = colours_of(palette);
        auto made = std::make_shared<std::vector<uint8_t>>(
            encode_indexed_png(static_cast<uint32_t>(width), static_cast<uint32_t>(rows), pixels, colours));
        if (made->empty()) {
            send_error(res, 500, named.rel + ": " + which + ": no memory to encode the strip");
            return;
        }
        s.cache.keep_encoded(key, made);
        bytes = made;
    }
    res.set_content(reinterpret_cast<const char*>(bytes->data()), bytes->size(), "image/png");
}

}  // namespace

void add_strip_route(studio& s, httplib::Server& server)
{
    server.Get("/api/strip", [&s](const httplib::Request& req, httplib::Response& res) { answer_strip(s, req, res); });
}
