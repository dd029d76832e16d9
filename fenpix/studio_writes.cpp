// What the page writes: a picture's offsets, a picture replaced or appended
// (fenpix import's rules, refusals and write path), a file put back from its
// backup; and the list of this session's writes. Each write is made under the
// file's lock, after checking that the file is still the version the page saw:
// else 409 and nothing is written.
#include <sys/stat.h>
#include <ctime>
#include "fenpix/commands.h"
#include "fenpix/game_writes.h"
#include "fenpix/picture_bytes.h"
#include "fenpix/picture_import.h"
#include "fenpix/studio.h"
#include "pictures/img_cif.h"
#include "platform/files/files.h"
#include "textures/texture_writer.h"

namespace fs = std::filesystem;

namespace {

// The text of each 409 answer given for a version mismatch; a file in use by another gets its own
// 409 text. It carries the page's name for the file, not the resolved path.
std::string stale_message(const std::string& rel)
{
    return rel + " changed on disk since the page read it; reload it";
}

// Formats the current time in UTC, so the list reads the same in any time zone. gmtime_r fills the
// caller's own struct, where gmtime would share one between threads. The text is 20 characters and
// its terminator, well within the 32 bytes.
std::string now_text()
{
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Packs three bytes into a 24-bit number and writes it as four digits of six bits each, padding a
// short last group with '='. The single byte 0xFF becomes v = 0xFF0000, then digits 63 and 48 and
// two pads: "/w==". Empty input gives an empty string.
std::string base64(std::span<const uint8_t> bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap to a huge number for fewer than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        // No mask is needed here: v has at most 24 bits, so the shift leaves at most 63.
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // One or two bytes are left over. A missing second byte counts as zero bits in v, and its
    // digit is replaced by '='.
    if (i < bytes.size()) {
        const uint32_t v = uint32_t{bytes[i]} << 16 | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The text with every `from` in it said as `to`: the resolved path as the page names it.
std::string said_as(std::string text, const std::string& from, const std::string& to)
{
    // An empty `from` is found at every position, so the loop below would never end.
    if (from.empty())
        return text;
    // The search goes on after the inserted text, so a `to` that itself contains `from` is not
    // replaced again. With "a" said as "aa", "a" becomes "aa" and the loop stops.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The backup's name relative to the served root, in the form the page uses, or nothing when there
// is no backup. It looks at the disk on every call, so a caller that has just written sees the
// backup that write made.
std::optional<std::string> backup_rel(const studio& s, const served_file& named)
{
    const fs::path bak = backup_path(named.path);
    std::error_code ec;
    // symlink_status looks at the name itself, so a link counts even when its target is gone. With
    // ec given, a failed look does not throw and counts as no backup.
    if (!fs::exists(fs::symlink_status(bak, ec)))
        return std::nullopt;
    const fs::path rel = fs::path(named.rel);
    (void)s;
    // Takes the folder from the page's name and the last part from the backup's path, so no part
    // of the resolved folder reaches the page. For a file at the root the folder is empty and the
    // file name stands alone.
    return (rel.parent_path() / bak.filename()).generic_string();
}

// Adds one line to the session's list and tells the listeners which file changed. Call it only
// after the write has succeeded: the entry records the backup as it then stands, with an empty
// string for none.
void log_write(studio& s, const served_file& named, const std::string& what)
{
    // Under writes_lock, held by the caller.
    s.writes.push_back({named.rel, what, backup_rel(s, named).value_or(""), now_text()});
    // The events are optional; the list is kept with or without them.
    if (s.events)
        s.events->changed(named.rel);
}

// Says a missing backup as JSON null, so the page need not tell an empty name from a real one.
nlohmann::json backup_json(const studio& s, const served_file& named)
{
    const std::optional<std::string> rel = backup_rel(s, named);
    return rel ? nlohmann::json(*rel) : nlohmann::json(nullptr);
}

// The JSON body of a POST, or null with the answer set.
std::optional<nlohmann::json> json_body(const httplib::Request& req, httplib::Response& res)
{
    // The last argument turns exceptions off: malformed text comes back as a discarded value and
    // is answered with 400 here. Valid JSON that is an array or a bare number is refused too, as
    // the callers look fields up by name.
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        send_error(res, 400, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

// Turns the page's name into a served file. When the result is empty the error answer is already
// set, so the caller must return without writing another.
std::optional<served_file> checked(studio& s, const std::string& rel, httplib::Response& res)
{
    const name_check check = check_served_name(s.real_root, rel);
    if (!check.file)
        send_error(res, check.status, check.why);
    return check.file;
}

// A missing field and one of another type both give an empty string. The callers refuse an empty
// version with 400, and an empty file name goes on to the name check.
std::string string_field(const nlohmann::json& body, const char* name)
{
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts only numbers written as integers: 3 passes, while 3.0 and "3" give nothing. The range is
// left to the caller.
std::optional<int64_t> number_field(const nlohmann::json& body, const char* name)
{
    const auto it = body.find(name);
    if (it == body.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int64_t>();
}

// The one write of a file's new bytes: backup first (the backup rule of
// import), then the atomic replace. Under the file's lock. Empty, or why not.
std::string write_with_backup(const served_file& named, const std::vector<uint8_t>& bytes)
{
    // Asked before the backup is made, so a file that may not be replaced gets no new backup
    // either.
    if (std::string why = check_replace(named.path); !why.empty())
        return why;
    std::string why;
    // Only a failed backup stops the write; the other results go on to the replace. The added
    // words tell the user that the file itself was not touched.
    if (make_backup(named.path, why) == backup_result::failed)
        return why + "; " + named.path.string() + " left as it was";
    return publish(named.path, bytes);
}

// The file's bytes with picture `index`'s two offset words changed and nothing else.
std::string offsets_changed(const game_file& file, size_t index, int16_t x, int16_t y, heap& work,
                            std::vector<uint8_t>& out)
{
    const FEN_PICTURE& p = file.records.pictures[index];
    // A texture change carries pixels as well as offsets, so the present pixels are read out and
    // handed back unaltered with the new offsets.
    if (file.kind == file_kind::texture) {
        const std::vector<uint8_t> pixels = texture_pixels(file.bytes, file.texture.pictures[index]);
        const texture_change change{static_cast<int>(index), x, y, pixels};
        return rewrite_texture(file.bytes, file.texture, std::span<const texture_change>(&change, 1), work, out);
    }
    // Width, height and pixels are the picture's own, so only x and y bring anything new to the
    // writer.
    const picture_change change{static_cast<int>(index), x, y, p.width, p.height, drawn_pixels(p), true};
    picture_write_result written = write_picture_file(file.records.view(file.bytes),
                                                      std::span<const picture_change>(&change, 1),
                                                      record_form::keep_unchanged);
    if (written.error != picture_write_error::none)
        return "the offsets cannot be written into this file";
    // Filled only on success; after an error the caller must not use `out`.
    out = std::move(written.bytes);
    return {};
}

// The last guard: the new bytes are the old ones but for at most four, and read
// back as the same pictures with only picture `index`'s offsets moved.
bool only_offsets_differ(const game_file& old, const std::vector<uint8_t>& bytes, size_t index, int16_t x, int16_t y,
                         heap& work)
{
    // Comes before the comparison below, which indexes both files with the same i.
    if (bytes.size() != old.bytes.size())
        return false;
    size_t differ = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        differ += bytes[i] != old.bytes[i];
    // Two 16-bit offsets take four bytes. Moving x from 5 to 6 changes one byte, and from 0 to -1
    // two. The count does not say where the changes are; reading the file back below does that.
    if (differ > 4)
        return false;
    picture_file records;
    std::vector<std::pair<int16_t, int16_t>> offsets;
    if (old.kind == file_kind::texture) {
        texture_layout layout;
        if (!read_texture_layout(bytes, layout, work).empty() || layout.pictures.size() != old.records.pictures.size())
            return false;
        for (const texture_picture_place& p : layout.pictures)
            offsets.emplace_back(p.x_offset, p.y_offset);
    } else {
        // Reads the new bytes with the same kind and path as the old file. The number of pictures
        // is compared first, as the loop below indexes both lists together.
        if (read_picture_file(bytes, reader_options(old.path, old.kind, bytes.size()), work, records).error !=
                fenpic_error::none ||
            records.pictures.size() != old.records.pictures.size())
            return false;
        for (size_t i = 0; i < records.pictures.size(); ++i) {
            // Pixels are compared as drawn, for every picture, so a changed byte that landed in
            // image data is caught even when the file still reads well.
            if (!std::ranges::equal(drawn_pixels(records.pictures[i]), drawn_pixels(old.records.pictures[i])))
                return false;
            offsets.emplace_back(records.pictures[i].x_offset, records.pictures[i].y_offset);
        }
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        const FEN_PICTURE& was = old.records.pictures[i];
        // Picture `index` must show the new pair and each other picture its old one. With index 1
        // in a file of three, pictures 0 and 2 are held to what they had.
        const std::pair<int16_t, int16_t> want = i == index ? std::make_pair(x, y) : std::make_pair(was.x_offset, was.y_offset);
        if (offsets[i] != want)
            return false;
    }
    return true;
}

// Handles a POST of new offsets. The request is checked before any lock is taken; then the file is
// loaded, compared with the page's version, rewritten in memory and checked by
// only_offsets_differ. Only after that does write_with_backup touch the disk, so each earlier
// return leaves the file alone.
void write_offsets(studio& s, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<nlohmann::json> body = json_body(req, res);
    if (!body)
        return;
    const std::optional<served_file> named = checked(s, string_field(*body, "file"), res);
    if (!named)
        return;
    const std::optional<int64_t> n = number_field(*body, "n");
    const std::optional<int64_t> x = number_field(*body, "x_offset");
    const std::optional<int64_t> y = number_field(*body, "y_offset");
    const std::string version = string_field(*body, "version");
    // The range is tested on the 64-bit values, before the narrowing to int16_t further down,
    // where 40000 would turn into -25536.
    if (!n || !x || !y || version.empty() || *x < -32768 || *x > 32767 || *y < -32768 || *y > 32767) {
        send_error(res, 400, "give file, n, x_offset and y_offset (each -32768 to 32767) and version");
        return;
    }
    // Held until the answer is set. It keeps this program's writes one after another and covers
    // log_write; the file lock below deals with others that have the file in use. restore takes
    // the two in the same order.
    const std::lock_guard<std::mutex> one_write(s.writes_lock);
    const file_lock lock(name_policy::exact, named->path.c_str());
    if (lock.in_use()) {
        send_error(res, 409, named->rel + ": " + lock.error().what + "; nothing written");
        return;
    }
    game_file file;
    heap& work = s.cache.pictures_heap();
    // The kind is taken without a test, so a name that passed checked() must have one.
    if (std::string why = load_game_file(named->path, *kind_from_name(named->rel), work, file); !why.empty()) {
        send_error(res, 422, named->rel + ": " + why);
        return;
    }
    // Compares the very bytes that will be changed, read while the lock is held, so nothing is
    // decided on an earlier reading.
    if (version_of_bytes(file.bytes) != version) {
        send_error(res, 409, stale_message(named->rel));
        return;
    }
    // The number of pictures is known only once the file is loaded, so this is a 404 here and not
    // part of the 400 above. The page counts from 1 and the records from 0.
    if (*n < 1 || static_cast<size_t>(*n) > file.records.pictures.size()) {
        send_error(res, 404, named->rel + " holds " + counted(file.records.pictures.size(), "picture") + ", not " +
                                 std::to_string(*n));
        return;
    }
    const auto index = static_cast<size_t>(*n - 1);
    const auto nx = static_cast<int16_t>(*x), ny = static_cast<int16_t>(*y);
    const FEN_PICTURE& p = file.records.pictures[index];
    // The offsets are already these: no backup, no write and no line in the list. The page's
    // version still matches the file, so it is sent back.
    if (p.x_offset == nx && p.y_offset == ny) {
        send_json(res, {{"version", version}, {"backup", backup_json(s, *named)}, {"unchanged", true}});
        return;
    }
    std::vector<uint8_t> bytes;
    if (std::string why = offsets_changed(file, index, nx, ny, work, bytes); !why.empty()) {
        send_error(res, 422, named->rel + ": " + why);
        return;
    }
    // Runs before the backup and the replace, so a rewrite that fails it costs nothing on disk.
    if (!only_offsets_differ(file, bytes, index, nx, ny, work)) {
        send_error(res, 422, named->rel + ": the rewritten file would change more than the offsets; left as it was");
        return;
    }
    if (std::string why = write_with_backup(*named, bytes); !why.empty()) {
        // The reason may name the resolved path; said_as puts the page's name in its place.
        send_error(res, 422, said_as(why, named->path.string(), named->rel));
        return;
    }
    // p still holds the old offsets here, since the rewrite went into `bytes` and not into `file`.
    log_write(s, *named,
              "picture " + std::to_string(*n) + ": offsets " + std::to_string(p.x_offset) + "," +
                  std::to_string(p.y_offset) + " -> " + std::to_string(nx) + "," + std::to_string(ny));
    // Gives the version of the bytes just written, so the page can send its next change without
    // reading the file again.
    send_json(res, {{"version", version_of_bytes(bytes)}, {"backup", backup_json(s, *named)}});
}

// A flag with no value counts as on, so "?resize" and "resize=1" mean the same. Any text other
// than "1", "true" or "yes" is off, "True" included.
bool is_on(const httplib::Request& req, const char* name)
{
    if (!req.has_param(name))
        return false;
    const std::string v = req.get_param_value(name);
    return v == "1" || v == "true" || v == "yes" || v.empty();
}

// POST /api/replace and /api/append: the picture in the body, through import.
void write_picture(studio& s, const httplib::Request& req, httplib::Response& res, bool append)
{
    const std::optional<served_file> named = checked(s, req.get_param_value("file"), res);
    if (!named)
        return;
    const std::string version = req.get_param_value("version");
    if (version.empty()) {
        send_error(res, 400, "version= is the file's version the page read");
        return;
    }
    picture_import request;
    request.target = named->path;
    request.append = append;
    // Only a replace needs a place; an append ignores n.
    if (!append) {
        const std::string n = req.get_param_value("n");
        char* end = nullptr;
        const long at = std::strtol(n.c_str(), &end, 10);
        // An empty text leaves `end` on the terminator just as a good number does, so it is tested
        // by itself. "12x" stops at the x and is refused. A number too big for long is clamped by
        // strtol and then fails the upper bound.
        if (n.empty() || *end != '\0' || at < 1 || at > 100000) {
            send_error(res, 400, "n= is the number of the picture to replace, from 1");
            return;
        }
        request.at = static_cast<int>(at);
    }
    // Left out, it means none; given but empty, it is refused with the unknown values.
    const std::string dither = req.has_param("dither") ? req.get_param_value("dither") : "none";
    if (dither == "ordered")
        request.dither = dither_kind::ordered;
    else if (dither == "floyd-steinberg")
        request.dither = dither_kind::floyd_steinberg;
    else if (dither != "none") {
        send_error(res, 400, "dither= is none, ordered or floyd-steinberg");
        return;
    }
    if (req.has_param("transparent")) {
        const std::string t = req.get_param_value("transparent");
        char* end = nullptr;
        const long index = std::strtol(t.c_str(), &end, 10);
        if (t.empty() || *end != '\0' || index < 0 || index > 255) {
            send_error(res, 400, "transparent= is a colour index, 0 to 255");
            return;
        }
        request.transparent = static_cast<int>(index);
    }
    request.resize = is_on(req, "resize");
    request.dry_run = is_on(req, "dry_run");
    // An empty palette= counts as not given, unlike transparent=, where it is an error. The
    // palette's name goes through the same check as the target's.
    if (req.has_param("palette") && !req.get_param_value("palette").empty()) {
        const name_check palette = check_served_name(s.real_root, req.get_param_value("palette"), true);
        if (!palette.file) {
            send_error(res, palette.status, palette.why);
            return;
        }
        request.palette = palette.file->path;
    }
    const std::string name = req.get_param_value("name");
    request.picture_name = is_plain_name(name) ? printable(name) : "the picture dropped";
    // A view of the request's body, not a copy; req outlives the import below.
    const std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(req.body.data()), req.body.size());
    request.picture_bytes = body;
    // Lets the import test the version on the bytes it has itself read; a mismatch comes back as
    // import_end::stale. The lambda refers to the local `version`, so it must not be kept after
    // this function returns.
    request.expected = [&version](std::span<const uint8_t> bytes) { return version_of_bytes(bytes) == version; };

    // Deferred so that a dry run does not wait behind a write. log_write needs this lock and is
    // reached only through import_end::written.
    std::unique_lock<std::mutex> one_write(s.writes_lock, std::defer_lock);
    if (!request.dry_run)
        one_write.lock();
    const picture_import_outcome outcome = import_picture(request, s.cache.pictures_heap());
    const std::string from = named->path.string();
    switch (outcome.end) {
    case import_end::stale:
        send_error(res, 409, stale_message(named->rel));
        return;
    case import_end::refused:
    case import_end::usage:
        // A request that makes no sense is 400; one that is understood but cannot be carried out
        // on this file is 422.
        send_error(res, outcome.end == import_end::usage ? 400 : 422, said_as(outcome.first_error(), from, named->rel));
        return;
    case import_end::checked:
    case import_end::unchanged:
        // The dry run's answer: the figures of the match, and a PNG of the picture as the game's
        // palette would show it.
        if (request.dry_run) {
            const incoming_picture& p = outcome.picture;
            size_t inexact_pixels = 0;
            // Adds the mask's bytes, which is a count of pixels as long as each is 0 or 1.
            for (const uint8_t b : p.inexact)
                inexact_pixels += b;
            vga_bytes palette{};
            std::string palette_from;
            game_file shown_in;
            shown_in.path = named->path;
            std::shared_ptr<const loaded_file> loaded = s.cache.load(named->path, *kind_from_name(named->rel));
            std::vector<uint8_t> png;
            // If the file or its palette cannot be had, `png` stays empty: the figures are still
            // sent, with "matched" as an empty string.
            if (loaded->error.empty() &&
                palette_for(loaded->file, request.palette, palette, palette_from).empty()) {
                FEN_PICTURE matched;
                matched.width = p.width;
                matched.height = p.height;
                matched.x_offset = outcome.x_offset;
                matched.y_offset = outcome.y_offset;
                heap work(4l * 1024 * 1024);
                // A copy with one zero byte at the end, which image_size below does not count. The
                // byte is added before data() is taken, because push_back may move the storage.
                std::vector<uint8_t> pixels(p.indices);
                pixels.push_back(0);
                matched.buffer = pixels.data();
                matched.image_size = static_cast<int32_t>(p.indices.size());
                std::array<rgb8, 256> colours;
                for (int i = 0; i < 256; ++i)
                    colours[static_cast<size_t>(i)] = game_colour(palette, i);
                (void)exported_bytes(matched, palette, colours, "png", 1, work, png);
                // `matched` only borrows the pixels, and being declared first it outlives them;
                // this keeps it from ending with a pointer to freed memory.
                matched.buffer = nullptr;
            }
            send_json(res, {{"width", p.width},
                            {"height", p.height},
                            {"x_offset", outcome.x_offset},
                            {"y_offset", outcome.y_offset},
                            {"inexact_colours", p.stats.inexact_colours},
                            {"inexact_pixels", inexact_pixels},
                            {"mean_distance", p.stats.mean_distance},
                            {"largest_distance", p.stats.largest_distance},
                            {"kept_indices", p.kept_indices},
                            {"unchanged", outcome.end == import_end::unchanged},
                            {"matched", base64(png)},
                            {"inexact_mask", base64(p.inexact)}});
            return;
        }
        // A real request that had nothing to change: the file stands as it was, so the page's
        // version is still right and nothing is listed.
        send_json(res, {{"version", version}, {"backup", backup_json(s, *named)}, {"unchanged", true}});
        return;
    case import_end::written:
        break;
    }
    // The import counts from 0 and the page from 1. For an append this is how the page learns the
    // new picture's number.
    const int number = outcome.index + 1;
    log_write(s, *named, "picture " + std::to_string(number) + (append ? " appended" : " replaced"));
    nlohmann::json said = nlohmann::json::array();
    for (const import_said& line : outcome.said)
        said.push_back(said_as(line.text, from, named->rel));
    send_json(res, {{"version", version_of_bytes(outcome.new_bytes)},
                    {"backup", backup_json(s, *named)},
                    {"n", number},
                    {"said", said}});
}

// Puts the backup's bytes in the file's place, under the same locks and version check as
// write_offsets. It calls publish directly, not write_with_backup, so the bytes being replaced are
// not backed up first; the backup is only read.
void restore(studio& s, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<nlohmann::json> body = json_body(req, res);
    if (!body)
        return;
    const std::optional<served_file> named = checked(s, string_field(*body, "file"), res);
    if (!named)
        return;
    const std::string version = string_field(*body, "version");
    if (version.empty()) {
        send_error(res, 400, "give file and version");
        return;
    }
    const std::lock_guard<std::mutex> one_write(s.writes_lock);
    const file_lock lock(name_policy::exact, named->path.c_str());
    if (lock.in_use()) {
        send_error(res, 409, named->rel + ": " + lock.error().what + "; nothing written");
        return;
    }
    std::vector<uint8_t> now;
    // Reads plain bytes without decoding them, so a file that no longer reads as a picture can
    // still be put back.
    if (std::string why = read_bytes(named->path, now); !why.empty()) {
        send_error(res, 422, named->rel + ": " + why);
        return;
    }
    if (version_of_bytes(now) != version) {
        send_error(res, 409, stale_message(named->rel));
        return;
    }
    const fs::path bak = backup_path(named->path);
    std::vector<uint8_t> old;
    const file_outcome read = read_whole_file(name_policy::exact, bak.c_str(), 512u * 1024 * 1024, old, nullptr, false);
    // Any failure to read the backup ends here, not only a missing one; the reason is given in
    // brackets.
    if (!read) {
        send_error(res, 404, named->rel + ": no backup to put back (" + read.error.what + ")");
        return;
    }
    // It must read as the file it backs up.
    game_file check;
    check.path = named->path;
    heap& work = s.cache.pictures_heap();
    // The kind comes from the file's own name, not the backup's. Only the readers' verdict
    // matters; what they fill in `check` is dropped.
    if (*kind_from_name(named->rel) == file_kind::texture) {
        if (!read_texture_layout(old, check.texture, work).empty()) {
            send_error(res, 422, named->rel + ": its backup is not a texture file; nothing written");
            return;
        }
    } else if (read_picture_file(old, reader_options(named->path, *kind_from_name(named->rel), old.size()), work,
                                 check.records)
                   .error != fenpic_error::none) {
        send_error(res, 422, named->rel + ": its backup does not read as an IMG or CIF file; nothing written");
        return;
    }
    // Writes the bytes that were just checked, from memory, so a backup changed on disk since then
    // cannot slip in.
    if (std::string why = publish(named->path, old); !why.empty()) {
        send_error(res, 422, said_as(why, named->path.string(), named->rel));
        return;
    }
    log_write(s, *named, "put back from its backup");
    send_json(res, {{"version", version_of_bytes(old)}, {"backup", backup_json(s, *named)}});
}

}  // namespace

// Ties each address to its handler. Offsets and restore take their fields from a JSON body;
// replace and append take them from the query, since the body is the picture. The handlers keep a
// reference to s, so the studio must outlive the server.
void add_write_routes(studio& s, httplib::Server& server)
{
    server.Post("/api/offsets", [&s](const httplib::Request& req, httplib::Response& res) { write_offsets(s, req, res); });
    server.Post("/api/replace",
                [&s](const httplib::Request& req, httplib::Response& res) { write_picture(s, req, res, false); });
    server.Post("/api/append",
                [&s](const httplib::Request& req, httplib::Response& res) { write_picture(s, req, res, true); });
    server.Post("/api/restore", [&s](const httplib::Request& req, httplib::Response& res) { restore(s, req, res); });
    server.Get("/api/writes", [&s](const httplib::Request&, httplib::Response& res) {
        nlohmann::json writes = nlohmann::json::array();
        // Taken because a write on another thread may be adding to the list while it is copied.
        const std::lock_guard<std::mutex> hold(s.writes_lock);
        for (const studio_write& w : s.writes)
            writes.push_back({{"file", w.file},
                              {"what", w.what},
                              {"backup", w.backup.empty() ? nlohmann::json(nullptr) : nlohmann::json(w.backup)},
                              {"time", w.time}});
        // The list grows with each write, so a cached answer would soon be out of date.
        res.set_header("Cache-Control", "no-store");
        send_json(res, {{"writes", writes}});
    });
}
