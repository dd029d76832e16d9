// What the page reads: the file list (the objects of fenpix ls --json), the
// palettes, a picture as export writes it, its indices, a file's sheet.
#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <charconv>
#include <thread>
#include <libdeflate.h>
#include "fenpix/commands.h"
#include "fenpix/listing.h"
#include "fenpix/picture_bytes.h"
#include "fenpix/studio.h"
#include "pictures/img_cif.h"
#include "pictures/palette.h"

namespace fs = std::filesystem;

// A whole number in [least, most] from the query, or `fallback` when not given;
// nullopt when it is given and is not one.
std::optional<int> number_param(const httplib::Request& req, const char* name, int least, int most, int fallback)
{
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    int value = 0;
    // from_chars takes no leading blank or plus sign and stops at the first character that does
    // not fit, so the end must be reached too: "12x" stops at x and is refused. Empty text and a
    // number too large for an int come back as errors.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

// The file `file=` names, read; the answer set and null when it cannot be had.
std::shared_ptr<const loaded_file> named_file(studio& s, const httplib::Request& req, httplib::Response& res,
                                              served_file& named)
{
    const name_check check = check_served_name(s.real_root, req.get_param_value("file"));
    if (!check.file) {
        send_error(res, check.status, req.has_param("file") ? check.why : "no file= given");
        return nullptr;
    }
    // Set before the file is read, since the error texts here and in the callers name the file by
    // named.rel. The kind is dereferenced unchecked below, so a name accepted here must be one
    // kind_from_name knows.
    named = *check.file;
    std::shared_ptr<const loaded_file> loaded = s.cache.load(named.path, *kind_from_name(named.rel));
    if (!loaded->error.empty()) {
        send_error(res, 422, named.rel + ": " + loaded->error);
        return nullptr;
    }
    return loaded;
}

// Picture `n=` of the file, or null with the answer set.
const FEN_PICTURE* numbered(const httplib::Request& req, httplib::Response& res, const loaded_file& file,
                            const std::string& rel, int& n)
{
    // The fallback 0 lies outside the range, so it can only mean that n= was not given. That and a
    // malformed number get the same 400, while a proper number beyond the last picture gets 404.
    const std::optional<int> given = number_param(req, "n", 1, 1000000, 0);
    const auto& pictures = file.file.records.pictures;
    if (!given || *given == 0) {
        send_error(res, 400, "n= must be a picture's number, from 1");
        return nullptr;
    }
    if (static_cast<size_t>(*given) > pictures.size()) {
        send_error(res, 404, rel + " holds " + counted(pictures.size(), "picture") + ", not " + std::to_string(*given));
        return nullptr;
    }
    n = *given;
    // The pointer leads into the loaded file's own vector, so the caller must hold its shared_ptr
    // for as long as it uses the picture. Numbers start at 1, so n=3 is element 2.
    return &pictures[static_cast<size_t>(n - 1)];
}

// A CRC-32 of the palette's bytes as eight hex digits, zero-filled, which with the ending null is
// the nine characters of the buffer. It goes into the ETags, so the same picture in another
// palette gets another tag.
std::string palette_tag(const vga_bytes& palette)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(libdeflate_crc32(0, palette.data(), palette.size())));
    return hex;
}

std::array<rgb8, 256> colours_of(const vga_bytes& palette)
{
    std::array<rgb8, 256> colours;
    for (int i = 0; i < 256; ++i)
        colours[static_cast<size_t>(i)] = game_colour(palette, i);
    return colours;
}

// A 304 when the browser holds these bytes; else the ETag is set.
bool not_modified(const httplib::Request& req, httplib::Response& res, const std::string& etag)
{
    // Both headers are set before the comparison, so a 304 carries them as well.
    res.set_header("ETag", etag);
    res.set_header("Cache-Control", "no-cache");
    // The comparison is of the whole header text. A list of tags or a weak W/ form does not match,
    // which costs only a full answer.
    if (req.get_header_value("If-None-Match") == etag) {
        res.status = 304;
        return true;
    }
    return false;
}

namespace {

// Runs of neighbouring pictures with the same group number, the first counted from 1. Groups
// 0,0,0,1,2,2 give first 1 count 3 and first 5 count 2; the lone picture of group 1 is named only
// when its group_size is above 1. A group number that comes back later starts a new run.
nlohmann::json groups_of(const game_file& file)
{
    nlohmann::json groups = nlohmann::json::array();
    const auto& places = file.texture.pictures;
    for (size_t i = 0; i < places.size();) {
        size_t end = i + 1;
        while (end < places.size() && places[end].group == places[i].group)
            ++end;
        if (places[i].group_size > 1 || end - i > 1)
            groups.push_back({{"name", "group " + std::to_string(places[i].group)},
                              {"first", i + 1},
                              {"count", end - i}});
        // The next run starts where this one ended; end is at least i + 1, so the loop always
        // moves on.
        i = end;
    }
    return groups;
}

// The path under the served folder, or the full path when it lies outside. With the root /games/a,
// /games/a/gfx/map.pal becomes gfx/map.pal, while /games/map.pal would give ../map.pal and is
// shown whole. The work is on the text alone, so links are not resolved here.
std::string shown_rel(const fs::path& real_root, const fs::path& path)
{
    const std::string inside = path.lexically_relative(real_root).generic_string();
    return inside.empty() || inside.starts_with("..") ? path.string() : inside;
}

// The tag names each input of the encoding: file version, picture, palette, scale and format.
// Picture 3 at scale 2 as png ends in -2png, after its palette's eight digits. It is also part of
// the cache key, so serve_encoded and the full route must both build it here.
std::string picture_etag(const std::string& version, int n, const vga_bytes& palette, int scale,
                         const std::string& format)
{
    return "\"" + version + "-" + std::to_string(n) + "-" + palette_tag(palette) + "-" + std::to_string(scale) + format +
           "\"";
}

// The answer to GET /api/picture from the encoded pictures alone, when the file
// is as it was when it was read and the picture is there; false otherwise.
bool serve_encoded(studio& s, const httplib::Request& req, httplib::Response& res)
{
    const name_check check = check_served_name(s.real_root, req.get_param_value("file"));
    const std::optional<int> n = number_param(req, "n", 1, 1000000, 0);
    const std::optional<int> scale = number_param(req, "scale", 1, 16, 1);
    const std::string format = req.has_param("format") ? req.get_param_value("format") : "png";
    // Nothing is refused here: a malformed parameter falls through to the full route, which words
    // the error. An n= left out becomes 0 and an unknown format stays in the tag, and neither
    // matches a kept picture, because the full route refuses both before it keeps anything.
    if (!n || !scale)
        return false;
    return serve_kept_answer(
        s, req, res, check,
        [&](const file_facts& facts, const vga_bytes& palette) {
            return picture_etag(facts.version, *n, palette, *scale, format);
        },
        format == "png" ? "image/png" : "image/x-pcx");
}

// A file's headers as load_game_file takes them without pixels, for an IMG or CIF
// file from its bytes read whole; why not, or empty.
std::string headers_of_bytes(const found_file& f, heap& from, game_file& out)
{
    // The reader's options depend on the size of the bytes, so out.bytes must be filled before
    // this is called.
    fenpic_options options = reader_options(f.path, f.kind, out.bytes.size());
    options.pixels = false;
    out.path = f.path;
    out.kind = f.kind;
    if (std::string why = message(read_picture_file(out.bytes, options, from, out.records)); !why.empty())
        return why;
    if (out.records.has_palette)
        out.own_palette = out.records.palette;
    return {};
}

// The file's headers (as ls reads them) and its version: when the version is not
// known by the file's inode, size and times, the file is read once, whole, for both.
std::string listed_file(studio& s, const found_file& f, const served_file& real, const struct stat& st, heap& from,
                        game_file& out, std::string& version)
{
    // An empty version means not known yet. When it is known, the whole read below is skipped and
    // load_game_file takes the headers.
    version = s.cache.known_version(real.path, st);
    if (version.empty() && f.kind != file_kind::texture && read_bytes(f.path, out.bytes).empty()) {
        version = version_of_bytes(out.bytes);
        // Kept even when the headers then prove unreadable, since the version depends on the bytes
        // alone.
        s.cache.keep_version(real.path, st, version);
        if (headers_of_bytes(f, from, out).empty())
            return {};
        version.clear();  // the reason said as ls says it, from its own reading
    }
    // A texture file is read whole for its headers: its version is had from those bytes.
    if (std::string why = load_game_file(f.path, f.kind, from, out, false); !why.empty())
        return why;
    if (version.empty() && f.kind == file_kind::texture) {
        version = version_of_bytes(out.bytes);
        s.cache.keep_version(real.path, st, version);
    }
    return {};
}

// As JSON text, in the form send_json gives.
std::string json_text(const nlohmann::json& j)
{
    // File names may hold bytes that are not UTF-8. The replace handler writes a replacement
    // character for them, where the default would throw and lose the whole answer.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The objects of ls --json with the file's name under the folder, its size and
// version, each made and written out on the thread that reads the file, so that
// the whole is only their texts put together.
void list_files(studio& s, httplib::Response& res)
{
    std::vector<std::string> errors;
    const std::vector<found_file> found = find_game_files({s.root.string()}, errors);
    // One slot for each file found. Each call of list_one fills only its own slot, so the order of
    // the answer is that of the search whichever thread ends first, and a slot left null is a file
    // skipped.
    std::vector<std::shared_ptr<const std::string>> objects(found.size());
    heap headers_heap;
    walked_names names(s.real_root);
    auto list_one = [&](size_t i) {
        const found_file& f = found[i];
        nlohmann::json j;
        const std::string rel = f.relative.generic_string();
        const name_check check = names.check(rel);
        const struct stat& st = check.st;
        // A file as it was when listed before is said as it was then.
        const std::string key = check.file ? check.file->path.string() + '\n' + f.path.string() : std::string();
        // The key joins the resolved path and the path the file was found by, so two names that
        // lead to one file keep separate objects. A refused name has an empty key, which is
        // neither looked up nor kept.
        if (check.file)
            if ((objects[i] = s.cache.listed(key, st)))
                return;
        game_file file;
        std::string version;
        bool read = check.file.has_value();  // and taken apart
        if (!check.file) {
            // The reason is expected to start with the name and ": ", which are cut because the
            // object carries the name itself: for gfx/a.img, nine characters, eleven are dropped.
            // The min keeps substr from throwing when the reason is shorter.
            j = unread_json(f, check.why.substr(std::min(check.why.size(), rel.size() + 2)), false);
        } else if (std::string why = listed_file(s, f, *check.file, st, headers_heap, file, version); !why.empty()) {
            if (!passed_over(f, why).empty())
                return;  // skipped, as ls skips it
            j = unread_json(f, why, false);
            // A file that could not be taken apart is listed with its reason but not kept, so the
            // next listing tries it again.
            read = false;
        } else {
            j = listed_json(file);
            if (f.kind == file_kind::texture)
                if (nlohmann::json groups = groups_of(file); !groups.empty())
                    j["groups"] = std::move(groups);
        }
        j["rel"] = rel;
        if (check.file) {
            j["size"] = static_cast<uint64_t>(st.st_size);
            // listed_file can succeed and leave the version empty, when load_game_file had to do
            // the reading of an IMG or CIF file; the cache is asked for it then.
            j["version"] = version.empty() ? s.cache.version(check.file->path, st) : version;
        }
        objects[i] = std::make_shared<const std::string>(json_text(j));
        // The test of read must come first: it implies check.file, and so that "version" was set
        // to a string above. Without it, j["version"] on a refused file would add a null and
        // get_ref would throw.
        if (read && !j["version"].get_ref<const std::string&>().empty())
            s.cache.keep_listed(key, st, objects[i]);
    };
    // One job for every eight files, at least one and no more than the hardware's threads: 20
    // files give 2 jobs, 5 give 1, and 1000 on eight threads give 8. hardware_concurrency may
    // return 0 when it cannot tell, hence the inner max.
    const auto jobs = static_cast<unsigned>(
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(found.size() / 8, 1)));
    for_each_in_parallel(found.size(), jobs, list_one);
    // {"errors": [...], "files": [...], "root": "..."}, the keys in the order of send_json's.
    size_t length = 64;
    for (const std::shared_ptr<const std::string>& o : objects)
        length += o ? o->size() + 1 : 0;
    std::string body;
    body.reserve(length);
    body += '{';
    if (!errors.empty())
        body.append("\"errors\":").append(json_text(errors)).append(",");
    body += "\"files\":[";
    // The comma cannot go by the index, since the first slots may themselves be skipped files.
    bool first = true;
    for (const std::shared_ptr<const std::string>& o : objects) {
        if (!o)
            continue;  // skipped
        if (!first)
            body += ',';
        body += *o;
        first = false;
    }
    body.append("],\"root\":").append(json_text(printable(s.root.string()))).append("}");
    res.set_header("Cache-Control", "no-store");
    res.status = 200;
    res.body = std::move(body);
    res.set_header("Content-Type", "application/json; charset=utf-8");
}

void list_palettes(studio& s, httplib::Response& res)
{
    std::vector<std::string> names;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop does not run, so the answer is an
    // empty list rather than an error.
    fs::recursive_directory_iterator it(s.real_root, fs::directory_options::skip_permission_denied, ec);
    heap headers_heap;
    size_t seen = 0;
    // Each entry counts towards the bound, folders included, which limits the walk in a huge tree.
    // An error in increment ends the walk, and the names found so far are still sent.
    for (const fs::recursive_directory_iterator end; !ec && it != end && ++seen < 200000; it.increment(ec)) {
        std::error_code kind_ec;
        if (!it->is_regular_file(kind_ec))
            continue;
        const std::string rel = it->path().lexically_relative(s.real_root).generic_string();
        // The last argument is true here and in studio_palette, so a name offered in this list
        // passes the same check when it comes back as palette=.
        const name_check check = check_served_name(s.real_root, rel, true);
        if (!check.file)
            continue;
        // An IMG file is offered only when its headers load and it has a palette of its own. The
        // continue keeps it from being judged by its size as well.
        if (kind_from_name(it->path()) == file_kind::img) {
            game_file file;
            if (load_game_file(check.file->path, file_kind::img, headers_heap, file, false).empty() && file.own_palette)
                names.push_back(rel);
            continue;
        }
        // Other files are judged by their size alone, without being opened, so a file listed here
        // may still be refused by load_named_palette when it is chosen.
        const uintmax_t size = it->file_size(kind_ec);
        if (!kind_ec && (size == 768 || size == 776))
            names.push_back(rel);
    }
    // The order of a directory walk is unspecified; sorting gives the page the same list each
    // time.
    std::ranges::sort(names);
    res.set_header("Cache-Control", "no-store");
    send_json(res, {{"palettes", names}});
}

}  // namespace

// Tries to answer from kept bytes alone. On false nothing has been written to the answer, so the
// caller can go on to its full route, which reads the file and words any error. On true the answer
// is complete, either as a 304 or with the bytes.
bool serve_kept_answer(studio& s, const httplib::Request& req, httplib::Response& res, const name_check& check,
                       const std::function<std::string(const file_facts&, const vga_bytes&)>& etag_for,
                       const char* content_type)
{
    if (!check.file)
        return false;
    const std::optional<file_facts> facts = s.cache.facts(check.file->path, check.st);
    if (!facts)
        return false;
    vga_bytes palette{};
    std::string from;
    int status = 0;
    // The reason and status are dropped, because the full route looks for the palette again and
    // reports them.
    if (!studio_palette(s, req, check.file->path, facts->own_palette, palette, from, status).empty())
        return false;
    const std::string etag = etag_for(*facts, palette);
    // The key must be made as the full routes make it when they call keep_encoded: path, newline,
    // tag. A difference here would not give wrong bytes, only a miss every time.
    const std::shared_ptr<const std::vector<uint8_t>> bytes = s.cache.encoded(check.file->path.string() + '\n' + etag);
    if (!bytes)
        return false;
    if (not_modified(req, res, etag))
        return true;
    res.set_content(reinterpret_cast<const char*>(bytes->data()), bytes->size(), content_type);
    return true;
}

std::string load_named_palette(studio& s, const served_file& named, vga_bytes& out)
{
    // An IMG file lends its own palette and goes through the cache like any other loaded file;
    // whatever is not an IMG is read as a palette file.
    if (kind_from_name(named.path) == file_kind::img) {
        const std::shared_ptr<const loaded_file> loaded = s.cache.load(named.path, file_kind::img);
        if (!loaded->error.empty())
            return named.rel + ": " + loaded->error;
        if (!loaded->file.own_palette)
            return named.rel + ": an IMG file without a palette of its own";
        out = *loaded->file.own_palette;
        return {};
    }
    const std::string why = load_palette_file(named.path, out);
    // The reason is expected to begin with the full path, which is replaced by the name under the
    // served folder. An empty reason means success and is passed on as it is.
    return why.empty() ? why : named.rel + why.substr(std::min(why.size(), named.path.string().size()));
}

std::string studio_palette(studio& s, const httplib::Request& req, const fs::path& path,
                           const std::optional<vga_bytes>& own, vga_bytes& out, std::string& from, int& status)
{
    // The answer for most failures, changed below only for a refused name or a link that leads
    // out. It means nothing when the returned reason is empty.
    status = 422;
    // The order is the file's own palette, then palette=, then a map.pal found by folder. A file
    // with its own palette therefore ignores palette= altogether.
    if (own) {
        out = *own;
        from = "file";
        return {};
    }
    // An empty palette= counts as none given, so the search by folder still takes place.
    if (req.has_param("palette") && !req.get_param_value("palette").empty()) {
        const name_check check = check_served_name(s.real_root, req.get_param_value("palette"), true);
        if (!check.file) {
            status = check.status;
            return check.why;
        }
        from = check.file->rel;
        return load_named_palette(s, *check.file, out);
    }
    // The map.pal beside the file is known again by two looks (the folder's
    // entries and the palette file as they were) instead of being read again.
    const fs::path folder = path.parent_path();
    struct stat folder_st {};
    // Taken before the search, and the same record is kept with the palette at the end, so the
    // entry describes the folder as it stood before it was looked through.
    const bool folder_seen = ::stat(folder.c_str(), &folder_st) == 0;
    if (folder_seen)
        if (std::optional<std::pair<std::string, vga_bytes>> known = s.cache.palette_beside(folder, folder_st)) {
            out = known->second;
            from = shown_rel(s.real_root, known->first);
            return {};
        }
    // Only the path is filled in, so palette_for finds no palette inside the file and has to go by
    // the folders.
    game_file file;  // as palette_for looks at it: where it lies
    file.path = path;
    std::string why = palette_for(file, std::nullopt, out, from, s.real_root);
    if (!why.empty()) {
        from = shown_rel(s.real_root, from);
        return "no palette: no map.pal beside it or above it in the folder (choose one)";
    }
    // The folders looked in lie in the folder served (the file's path is resolved),
    // but a map.pal in them may be a link that leads out of it.
    const fs::path found = from;
    from = shown_rel(s.real_root, from);
    struct stat palette_st {};
    // lstat does not follow links, so a regular file passes without being resolved. Anything else
    // is resolved by realpath, and ".." stands in when that fails, so an unresolvable link is
    // refused too.
    if (::lstat(found.c_str(), &palette_st) != 0 || !S_ISREG(palette_st.st_mode)) {
        char real[PATH_MAX];
        const std::string inside =
            ::realpath(found.c_str(), real) ? fs::path(real).lexically_relative(s.real_root).generic_string() : "..";
        // The resolved target must lie strictly below the root: "." is the root itself, and a
        // start of ".." is a place outside it.
        if (inside.empty() || inside == "." || inside.starts_with("..")) {
            status = 404;
            return from + ": leads out of the folder";
        }
        // A link that stays inside is used but not kept, so it is resolved and checked again on
        // the next request.
        return {};
    }
    vga_bytes again{};
    // Kept only when the map.pal lies in the file's own folder. The entry is matched by that
    // folder's record, which would not show a change in a folder above. The file is read once more
    // so that what is kept is what it holds after palette_st was taken.
    if (folder_seen && found.parent_path() == folder && load_palette_file(found, again).empty())
        s.cache.keep_palette_beside(folder, folder_st, found.string(), palette_st, again);
    return {};
}

// On false the error has already been sent, so a route only has to return.
bool palette_or_refusal(studio& s, const httplib::Request& req, const served_file& named, const loaded_file& loaded,
                        httplib::Response& res, vga_bytes& palette, std::string& from)
{
    int status = 0;
    if (std::string why = studio_palette(s, req, named.path, loaded.file.own_palette, palette, from, status); !why.empty()) {
        send_error(res, status, why);
        return false;
    }
    return true;
}

void add_read_routes(studio& s, httplib::Server& server)
{
    server.Get("/api/files", [&s](const httplib::Request&, httplib::Response& res) { list_files(s, res); });
    server.Get("/api/palettes", [&s](const httplib::Request&, httplib::Response& res) { list_palettes(s, res); });

    server.Get("/api/palette", [&s](const httplib::Request& req, httplib::Response& res) {
        served_file named;
        const std::shared_ptr<const loaded_file> loaded = named_file(s, req, res, named);
        if (!loaded)
            return;
        vga_bytes palette{};
        std::string from;
        if (!palette_or_refusal(s, req, named, *loaded, res, palette, from))
            return;
        nlohmann::json colours = nlohmann::json::array();
        for (const rgb8& c : colours_of(palette))
            colours.push_back({c.r, c.g, c.b});
        // The answer has no ETag and can change with a map.pal beside the file, so the browser is
        // told not to keep it.
        res.set_header("Cache-Control", "no-store");
        send_json(res, {{"source", from}, {"colours", colours}});
    });

    server.Get("/api/picture", [&s](const httplib::Request& req, httplib::Response& res) {
        // A picture encoded before, of a file as it was then, is answered
        // without reading the file again.
        if (serve_encoded(s, req, res))
            return;
        served_file named;
        const std::shared_ptr<const loaded_file> loaded = named_file(s, req, res, named);
        if (!loaded)
            return;
        int n = 0;
        // p points into loaded, which has to stay in scope until the picture is encoded.
        const FEN_PICTURE* p = numbered(req, res, *loaded, named.rel, n);
        if (!p)
            return;
        const std::optional<int> scale = number_param(req, "scale", 1, 16, 1);
        const std::string format = req.has_param("format") ? req.get_param_value("format") : "png";
        if (!scale || (format != "png" && format != "pcx")) {
            send_error(res, 400, "scale= is 1 to 16, format= png or pcx");
            return;
        }
        // Checked before the palette is looked for, so a picture without pixels is reported as
        // such even when no palette can be had.
        if (p->width == 0 || p->height == 0) {
            send_error(res, 422, named.rel + ": picture " + std::to_string(n) + " has no pixels");
            return;
        }
        vga_bytes palette{};
        std::string from;
        if (!palette_or_refusal(s, req, named, *loaded, res, palette, from))
            return;
        const std::string etag = picture_etag(loaded->version, n, palette, *scale, format);
        // The tag needs only the version and the palette, so a browser that holds the picture gets
        // its 304 before anything is encoded.
        if (not_modified(req, res, etag))
            return;
        const std::string key = named.path.string() + '\n' + etag;
        // Looked up again although serve_encoded found nothing: the file's facts may have been
        // unknown then, while the encoded bytes were still kept.
        std::shared_ptr<const std::vector<uint8_t>> bytes = s.cache.encoded(key);
        if (!bytes) {
            auto made = std::make_shared<std::vector<uint8_t>>();
            heap work(4l * 1024 * 1024);
            if (std::string why = exported_bytes(*p, palette, colours_of(palette), format, *scale, work, *made);
                !why.empty()) {
                send_error(res, 422, named.rel + ": picture " + std::to_string(n) + ": " + why);
                return;
            }
            // Reached only when the encoding succeeded, so a failed one is tried anew on the next
            // request.
            s.cache.keep_encoded(key, made);
            bytes = made;
        }
        res.set_content(reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                        format == "png" ? "image/png" : "image/x-pcx");
    });

    server.Get("/api/sheet", [&s](const httplib::Request& req, httplib::Response& res) {
        served_file named;
        const std::shared_ptr<const loaded_file> loaded = named_file(s, req, res, named);
        if (!loaded)
            return;
        vga_bytes palette{};
        std::string from;
        if (!palette_or_refusal(s, req, named, *loaded, res, palette, from))
            return;
        const std::string etag = "\"" + loaded->version + "-sheet-" + palette_tag(palette) + "\"";
        if (not_modified(req, res, etag))
            return;
        // make_sheet is given the palette's source as well as its colours, so from is part of the
        // key, and equal palettes from two sources keep separate sheets. This differs from the key
        // in serve_kept_answer, which is not used for sheets.
        const std::string key = named.path.string() + '\n' + etag + from;
        std::shared_ptr<const std::vector<uint8_t>> bytes = s.cache.encoded(key);
        if (!bytes) {
            sheet_made sheet = make_sheet(loaded->file, palette, from);
            if (!sheet.error.empty()) {
                send_error(res, 422, sheet.error);
                return;
            }
            bytes = std::make_shared<const std::vector<uint8_t>>(std::move(sheet.png));
            s.cache.keep_encoded(key, bytes);
        }
        res.set_content(reinterpret_cast<const char*>(bytes->data()), bytes->size(), "image/png");
    });

    // Sends the raw indices, a byte for each pixel, so no palette is looked for and the tag has no
    // palette part.
    server.Get("/api/pixels", [&s](const httplib::Request& req, httplib::Response& res) {
        served_file named;
        const std::shared_ptr<const loaded_file> loaded = named_file(s, req, res, named);
        if (!loaded)
            return;
        int n = 0;
        const FEN_PICTURE* p = numbered(req, res, *loaded, named.rel, n);
        if (!p)
            return;
        const std::string etag = "\"" + loaded->version + "-" + std::to_string(n) + "-pixels\"";
        // The body carries no dimensions, so the page needs these two headers to cut it into rows.
        // They are set before the tag is compared, so a 304 has them too.
        res.set_header("X-Width", std::to_string(p->width));
        res.set_header("X-Height", std::to_string(p->height));
        if (not_modified(req, res, etag))
            return;
        const std::span<const uint8_t> pixels = drawn_pixels(*p);
        res.set_content(reinterpret_cast<const char*>(pixels.data()), pixels.size(), "application/octet-stream");
    });
}
