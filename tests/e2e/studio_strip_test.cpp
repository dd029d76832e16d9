// GET /api/strip, the thumbnail grid's run of a file's pictures in one PNG: each
// picture's pixels at its rows, exactly the indices and colours /api/picture
// gives; the rest of a narrower picture's rows index 0; pictures of no pixels
// taking no rows; the browser's copy kept while the file stays and dropped when
// it changes; ranges out of the file and strips past the bound refused.
#include <algorithm>
#include "e2e/flows_fixtures.h"
#include "e2e/studio_fixtures.h"
#include "support/png_reader.h"
#include "support/texture_builder.h"

namespace fs = std::filesystem;

namespace {

// A CIF of pictures of different widths with pictures of no pixels among them:
// 0 x 0, 4 x 0 and 0 x 5.
std::vector<uint8_t> cif_with_empty_pictures(unsigned seed = 1)
{
    using flows::make_picture;
    // Seven pictures, four of them with pixels. A strip of the whole file is 7 wide, from the 7 x
    // 2 picture, and 3 + 2 + 4 + 1 = 10 rows high. The sizes do not depend on the seed.
    return flows::picture_file({make_picture(5, 3, seed), make_picture(0, 0, seed + 1), make_picture(7, 2, seed + 2),
                                make_picture(4, 0, seed + 3), make_picture(2, 4, seed + 4),
                                make_picture(0, 5, seed + 5), make_picture(3, 1, seed + 6)});
}

// `count` pictures of 10 x 220: more rows than a strip holds past 74 of them.
std::vector<uint8_t> cif_of_tall_pictures(int count)
{
    // 74 pictures make 16,280 rows and still fit; 75 make 16,500 and do not.
    std::vector<flows::picture> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(flows::make_picture(10, 220, static_cast<unsigned>(i)));
    return flows::picture_file(pictures);
}

// A texture file of a 4,096 x 1 picture and a 4 x 4,100 one: few rows, but
// wider than 16 Mpixels hold at that many.
std::vector<uint8_t> texture_too_wide_for_one_strip()
{
    // Offsets are worked out by hand: the first picture starts at 26 + 40 = 66, its pixels run
    // from 94 to 4190, and the second picture starts right there. Widths are given to picture() in
    // fours, so 1024 means 4,096 pixels. Together they need 4096 x 4101 = 16,797,696 pixels, just
    // over 16 x 1024 x 1024 = 16,777,216.
    texture_builder t;
    const uint32_t first = 26 + 2 * 20, second = first + 28 + 4096;
    t.entry(first).entry(second);
    t.picture(first, 1024, 1).pixels_at(first + 28, 4096, 3);
    t.picture(second, 1, 4100).pixels_at(second + 28, 4 * 4100, 4);
    return t.bytes();
}

// The reader takes a path, so the body goes through a file that the next call overwrites. It lies
// beside game, not in it, and so stays out of the served folder.
bool decoded(const temp_dir& dir, const std::string& body, indexed_png& out)
{
    dir.write("decoded.png", {body.begin(), body.end()});
    std::string error;
    const bool ok = read_indexed_png(dir.path("decoded.png"), out, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

class StudioStrips : public Studio {
protected:
    void SetUp() override
    {
        // The base must run first: it makes the game folder and starts the server. The files below
        // therefore appear while the server is running, and the tests count on it finding them.
        Studio::SetUp();
        dir.write("game/EMPTIES.CIF", cif_with_empty_pictures());
        dir.write("game/TALL.CIF", cif_of_tall_pictures(80));
        dir.write("game/WIDE.210", texture_too_wide_for_one_strip());
    }
    // The `pictures` objects of the file list for `rel`.
    nlohmann::json pictures_of(const std::string& rel) const
    {
        // A missing entry is null, on which value() would throw; an empty array lets the caller's
        // assertion report it instead.
        const nlohmann::json f = server->file_entry(rel);
        return f.is_object() ? f.value("pictures", nlohmann::json::array()) : nlohmann::json::array();
    }
    httplib::Result get_with(const std::string& path, const std::string& etag) const
    {
        httplib::Headers headers = server->page_headers();
        headers.emplace("If-None-Match", etag);
        return server->client()->Get(path, headers);
    }
};

// The expected strip is built from two other answers: sizes from the file list give its width and
// height, and each picture's own PNG gives the pixels and the palette.
TEST_F(StudioStrips, EachPictureLiesAtItsRowsAsThePictureRouteGivesIt)
{
    struct strip_case {
        std::string rel;
        int from, count;  // count 0: not given, to the end
        std::string palette;
    };
    const std::vector<strip_case> cases = {
        {"SAMPLE.CIF", 1, 0, ""},          {"SAMPLE.CIF", 2, 3, ""},      {"SAMPLE.CIF", 6, 1, ""},
        {"SAMPLE.CIF", 1, 6, "SCREEN.IMG"}, {"TEXTURE.210", 1, 0, ""},     {"SCREEN.IMG", 1, 1, ""},
        {"SAMPLE.IMG", 1, 0, ""},          {"EMPTIES.CIF", 1, 0, ""},     {"EMPTIES.CIF", 2, 5, ""},
        {"WIDE.210", 2, 1, ""},
    };
    for (const strip_case& c : cases) {
        SCOPED_TRACE(c.rel + " from " + std::to_string(c.from) + " count " + std::to_string(c.count) + " " + c.palette);
        const nlohmann::json pictures = pictures_of(c.rel);
        ASSERT_FALSE(pictures.empty());
        // from= counts from 1, the array from 0: from 2 count 3 gives first 1 and end 4, which are
        // pictures 2 to 4.
        const size_t first = static_cast<size_t>(c.from) - 1;
        const size_t end = c.count ? first + static_cast<size_t>(c.count) : pictures.size();
        std::string query = "file=" + c.rel + "&from=" + std::to_string(c.from);
        if (c.count)
            query += "&count=" + std::to_string(c.count);
        if (!c.palette.empty())
            query += "&palette=" + c.palette;
        const httplib::Result strip = server->get("/api/strip?" + query);
        ASSERT_TRUE(strip);
        ASSERT_EQ(strip->status, 200) << strip->body;
        EXPECT_EQ(strip->get_header_value("Content-Type"), "image/png");
        indexed_png whole;
        ASSERT_TRUE(decoded(dir, strip->body, whole));
        // Sizes count just where there are pixels: a 4 x 0 picture must not widen the strip, nor a
        // 0 x 5 one add rows.
        int widest = 0, rows = 0;
        for (size_t i = first; i < end; ++i) {
            const int w = pictures[i]["width"], h = pictures[i]["height"];
            if (w > 0 && h > 0) {
                widest = std::max(widest, w);
                rows += h;
            }
        }
        ASSERT_EQ(whole.width, widest);
        ASSERT_EQ(whole.height, rows);
        int y = 0;
        for (size_t i = first; i < end; ++i) {
            const int n = pictures[i]["number"], w = pictures[i]["width"], h = pictures[i]["height"];
            SCOPED_TRACE("picture " + std::to_string(n));
            if (w == 0 || h == 0)
                continue;  // no rows
            std::string one = "/api/picture?file=" + c.rel + "&n=" + std::to_string(n);
            if (!c.palette.empty())
                one += "&palette=" + c.palette;
            const httplib::Result picture = server->get(one);
            ASSERT_TRUE(picture);
            ASSERT_EQ(picture->status, 200) << picture->body;
            indexed_png own;
            ASSERT_TRUE(decoded(dir, picture->body, own));
            ASSERT_EQ(own.width, w);
            ASSERT_EQ(own.height, h);
            EXPECT_EQ(whole.palette, own.palette);
            // Mismatches are counted and reported once per picture, since a failure for each pixel
            // would bury the log.
            size_t wrong = 0, wrong_fill = 0;
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < whole.width; ++x) {
                    // The two images have different row lengths: the strip steps by its full
                    // width, the picture by its own w.
                    const uint8_t got = whole.indices[static_cast<size_t>((y + row) * whole.width + x)];
                    if (x < w)
                        wrong += got != own.indices[static_cast<size_t>(row * w + x)];
                    else
                        wrong_fill += got != 0;
                }
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(wrong_fill, 0u) << "the rows beyond a narrower picture are index 0";
            // Moves past this picture's rows. In the whole of EMPTIES.CIF the pictures with pixels
            // start at rows 0, 3, 5 and 9.
            y += h;
        }
    }
}

// Plays the browser's part: it sends back the ETag it was given and expects 304 with no body while
// that still fits, or 200 with a new ETag.
TEST_F(StudioStrips, TheBrowsersCopyServesWhileTheFileStaysAndNotOnceItChanged)
{
    const std::string path = "/api/strip?file=EMPTIES.CIF&from=1&count=7";
    const httplib::Result first = server->get(path);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    const httplib::Result again = get_with(path, etag);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    // The same pictures in another palette are other bytes.
    const httplib::Result other = get_with(path + "&palette=SCREEN.IMG", etag);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    EXPECT_NE(other->get_header_value("ETag"), etag);

    // The file rewritten, its size unchanged: the strip is made again from the new bytes.
    const std::vector<uint8_t> changed = cif_with_empty_pictures(40);
    // With equal sizes, a server that compared nothing but the file's length would miss the
    // change.
    ASSERT_EQ(changed.size(), dir.read("game/EMPTIES.CIF").size());
    // Written under another name and renamed over the old file, so the server cannot meet a
    // half-written one.
    dir.write("game/EMPTIES.CIF.new", changed);
    fs::rename(dir.path("game/EMPTIES.CIF.new"), dir.path("game/EMPTIES.CIF"));
    const httplib::Result after = get_with(path, etag);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->status, 200);
    EXPECT_NE(after->get_header_value("ETag"), etag);
    indexed_png was, now;
    ASSERT_TRUE(decoded(dir, first->body, was));
    ASSERT_TRUE(decoded(dir, after->body, now));
    EXPECT_NE(was.indices, now.indices);
    // A second route confirms that the strip holds the new bytes. Picture 1 is 5 wide, so the
    // strip's first 5 indices are its top row; the 2 after them are fill.
    const httplib::Result picture = server->get("/api/pixels?file=EMPTIES.CIF&n=1");
    ASSERT_TRUE(picture);
    EXPECT_EQ(std::vector<uint8_t>(now.indices.begin(), now.indices.begin() + 5),
              std::vector<uint8_t>(picture->body.begin(), picture->body.begin() + 5));
}

TEST_F(StudioStrips, RangesOutOfTheFileAndStripsPastTheBoundAreRefused)
{
    struct refusal {
        std::string query;
        int status;
        std::string said;  // part of the error
    };
    // 400 is for a value that cannot be used, 404 for a picture past the end, 422 for a range
    // without pixels, 413 for a strip too large. From 5 count 3 ends at 5 + 3 - 1 = 7, one past
    // the 6 pictures. Picture 6 of EMPTIES.CIF is 0 x 5: it has a height and still counts as
    // empty.
    const std::vector<refusal> cases = {
        {"file=SAMPLE.CIF&from=0", 400, "from="},
        {"file=SAMPLE.CIF&from=x", 400, "from="},
        {"file=SAMPLE.CIF&from=1&count=0", 400, "count="},
        {"file=SAMPLE.CIF&from=1&count=-2", 400, "count="},
        {"file=SAMPLE.CIF&from=1&count=2x", 400, "count="},
        {"file=SAMPLE.CIF&count=99999999", 400, "count="},
        {"file=SAMPLE.CIF&from=7", 404, "SAMPLE.CIF holds 6 pictures, not 7"},
        {"file=SAMPLE.CIF&from=5&count=3", 404, "SAMPLE.CIF holds 6 pictures, not 7"},
        {"from=1&count=1", 400, "no file= given"},
        {"file=EMPTIES.CIF&from=2&count=1", 422, "no pixels"},
        {"file=EMPTIES.CIF&from=6&count=1", 422, "no pixels"},
        {"file=TALL.CIF", 413, "TALL.CIF: pictures 1 to 80: 10 x 17600 pixels, more than a strip holds"},
        {"file=TALL.CIF&from=1&count=75", 413, "ask for fewer pictures"},
        {"file=WIDE.210", 413, "4096 x 4101 pixels"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.query);
        const httplib::Result r = server->get("/api/strip?" + c.query);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
        EXPECT_NE(r->body.find(c.said), std::string::npos) << r->body;
    }
    // Just within the bound: 74 pictures of 220 rows.
    const httplib::Result within = server->get("/api/strip?file=TALL.CIF&from=7&count=74");
    ASSERT_TRUE(within);
    EXPECT_EQ(within->status, 200) << within->body;
}

}  // namespace
