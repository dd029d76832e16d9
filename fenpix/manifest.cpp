/*
 * Turns a list of manifest_file into JSON text and back. Writing joins strings, with path_text and
 * hex_of making the parts that are not plain text. Reading runs nlohmann's parser with a callback
 * that hands each finished entry of "files" to file_of, which checks it through path_of,
 * whole_number and bytes_of. Those helpers throw not_taken or let nlohmann's exceptions pass;
 * manifest_from_text catches both and returns the reason as a string, leaving the output list
 * empty.
 */
#include "fenpix/manifest.h"
#include "pictures/printable_name.h"
#include <libdeflate.h>
#include <cstdint>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>

namespace {

// Written by manifest_to_text and taken by manifest_from_text along with first_manifest_version.
// Raising it alone would make the reader refuse manifests numbered 2.
constexpr int manifest_version = 2;
constexpr int first_manifest_version = 1;

// The high four bits come first, so the byte 0x3f becomes "3f"; bytes_of relies on that order.
std::string hex_of(std::span<const uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// Takes capitals too, though hex_of writes small letters. Any other character gives -1, which
// bytes_of must test before using the value.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly two hex digits a byte: no sign, no space.
bool bytes_of(const std::string& hex, std::span<uint8_t> out)
{
    if (hex.size() != out.size() * 2)
        return false;
    // "3f" gives 3 * 16 + 15 = 63. A bad digit stops the loop with the earlier bytes already
    // stored, so `out` is of use only after true.
    for (size_t i = 0; i < out.size(); ++i) {
        const int high = hex_digit(hex[2 * i]);
        const int low = hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

std::string path_text(const std::string& path)
{
    // dump() throws on a string that is not UTF-8, so such a name is written as hex: the bytes 41
    // ff become {"bytes": "41ff"}.
    if (is_utf8(path))
        return nlohmann::json(path).dump();
    return "{\"bytes\": \"" + hex_of({reinterpret_cast<const uint8_t*>(path.data()), path.size()}) + "\"}";
}

// What a manifest holds that this fenpix will not take; its text says why.
struct not_taken {
    std::string why;
};

// The reverse of path_text. A value that is neither a string nor an object with "bytes" throws an
// nlohmann exception, which manifest_from_text reports just as it does not_taken.
std::string path_of(const nlohmann::json& j)
{
    if (j.is_string())
        return j.get<std::string>();
    const std::string hex = j.at("bytes").get<std::string>();
    if (hex.size() % 2 != 0)
        throw not_taken{"a path's bytes are not pairs of hex digits"};
    std::string path(hex.size() / 2, '\0');
    if (!bytes_of(hex, {reinterpret_cast<uint8_t*>(path.data()), path.size()}))
        throw not_taken{"a path's bytes are not pairs of hex digits"};
    return path;
}

// A whole number from `low` to `high`: 1.5, -1 or 4294967297 where a picture's
// number belongs is refused, never rounded or wrapped.
int whole_number(const nlohmann::json& j, const char* key, int low, int high)
{
    const nlohmann::json& v = j.at(key);
    bool in_range = false;
    // Read as int64_t, 18446744073709551615 would be -1 and pass as an x_offset, so the upper
    // bound is tested as uint64_t first.
    if (v.is_number_unsigned())  // above INT64_MAX too: compared as it is
        in_range = v.get<uint64_t>() <= static_cast<uint64_t>(high) && v.get<int64_t>() >= low;
    else if (v.is_number_integer())
        in_range = v.get<int64_t>() >= low && v.get<int64_t>() <= high;
    if (!in_range)
        throw not_taken{std::string("\"") + key + "\": " + v.dump(-1, ' ', true) + " is not a whole number from " +
                        std::to_string(low) + " to " + std::to_string(high)};
    return static_cast<int>(v.get<int64_t>());
}

// The widest a picture's fields can be in any of the game's files.
constexpr int most_pictures = 65535;
constexpr int most_side = 65535;
constexpr int most_scale = 16;

// Fields read with at() must be there, or it throws. source_relative, palette_from, scale and
// file_checksum may be missing; scale is then 1 and the others empty.
manifest_file file_of(const nlohmann::json& f)
{
    manifest_file m;
    m.source = path_of(f.at("source"));
    if (f.contains("source_relative"))
        m.source_relative = path_of(f.at("source_relative"));
    m.kind = f.at("kind").get<std::string>();
    m.palette_from = f.value("palette_from", "");
    if (!bytes_of(f.at("palette").get<std::string>(), m.palette))
        throw not_taken{"its palette is not 768 bytes"};
    for (const nlohmann::json& p : f.at("pictures")) {
        manifest_picture mp;
        mp.output = path_of(p.at("output"));
        mp.picture = whole_number(p, "picture", 1, most_pictures);
        mp.width = whole_number(p, "width", 0, most_side);
        mp.height = whole_number(p, "height", 0, most_side);
        mp.x_offset = whole_number(p, "x_offset", INT16_MIN, INT16_MAX);
        mp.y_offset = whole_number(p, "y_offset", INT16_MIN, INT16_MAX);
        mp.scale = p.contains("scale") ? whole_number(p, "scale", 1, most_scale) : 1;
        mp.checksum = p.at("checksum").get<std::string>();
        mp.file_checksum = p.value("file_checksum", "");
        m.pictures.push_back(std::move(mp));
    }
    return m;
}

}  // namespace

std::string pixel_checksum(std::span<const uint8_t> pixels)
{
    // "crc32:", 8 digits and the final NUL take 15 of the 24 bytes. The 0 starts a fresh CRC: the
    // bytes of "123456789" give "crc32:cbf43926".
    char text[24];
    std::snprintf(text, sizeof text, "crc32:%08x", libdeflate_crc32(0, pixels.data(), pixels.size()));
    return text;
}

// Written by hand, one picture a line: nlohmann's objects cost more than the
// pictures themselves in an export of a few thousand.
std::string manifest_to_text(const std::vector<manifest_file>& files)
{
    // Bytes that are not UTF-8 become U+FFFD here instead of making dump() throw. That loses the
    // original bytes, so paths go through path_text.
    auto quoted = [](const std::string& text) {
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out = "{\"fenpix_manifest\": " + std::to_string(manifest_version) + ", \"files\": [";
    for (size_t f = 0; f < files.size(); ++f) {
        const manifest_file& m = files[f];
        // The comma goes before each entry but the first, so an empty list still gives valid JSON.
        out += f ? ",\n" : "\n";
        out += " {\"source\": " + path_text(m.source) + ",\n  \"source_relative\": " + path_text(m.source_relative) +
               ", \"kind\": " + quoted(m.kind) +
               ", \"palette_from\": " + quoted(m.palette_from) + ",\n  \"palette\": \"" + hex_of(m.palette) +
               "\",\n  \"pictures\": [";
        for (size_t i = 0; i < m.pictures.size(); ++i) {
            const manifest_picture& p = m.pictures[i];
            // The fixed text is 89 characters and six ints take at most 11 each, so with the NUL
            // 156 bytes are enough. Count again when adding a field.
            char numbers[200];
            std::snprintf(numbers, sizeof numbers,
                          ", \"picture\": %d, \"width\": %d, \"height\": %d, \"x_offset\": %d, \"y_offset\": %d, "
                          "\"scale\": %d, \"checksum\": ",
                          p.picture, p.width, p.height, p.x_offset, p.y_offset, p.scale);
            out += i ? ",\n   " : "\n   ";
            out += "{\"output\": " + path_text(p.output) + numbers + quoted(p.checksum);
            if (!p.file_checksum.empty())
                out += ", \"file_checksum\": " + quoted(p.file_checksum);
            out += "}";
        }
        out += "]}";
    }
    out += "\n]}\n";
    return out;
}

// Each entry of "files" is taken as soon as it is read and its JSON let go, so a
// manifest costs about its own size and never that of a tree of JSON objects.
std::string manifest_from_text(std::string_view text, std::vector<manifest_file>& out)
{
    out.clear();
    std::string top_key;   // the key of the top object being read
    bool in_files = false;  // inside its "files" array
    bool files_seen = false;
    size_t entry = 0;
    std::string refused;    // the first entry refused, and why
    // The top object is at depth 0, its keys and the "files" array at 1, the entries at 2 and
    // their pictures at 4. Only the end of an object at depth 2 inside "files" is an entry;
    // returning true keeps everything else.
    auto take = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using event_t = nlohmann::json::parse_event_t;
        if (depth == 1 && event == event_t::key)
            top_key = parsed.get<std::string>();
        if (depth == 1 && event == event_t::array_start && top_key == "files")
            in_files = files_seen = true;
        if (depth == 1 && event == event_t::array_end)
            in_files = false;
        if (!in_files || depth != 2 || event != event_t::object_end)
            return true;
        // Entries count from 1 in the message. After a refusal the later ones are dropped unread,
        // so the first reason is the one reported.
        ++entry;
        if (!refused.empty())
            return false;
        // Running out of memory is not caught here: it ends the parse and reaches the outer
        // handler.
        try {
            out.push_back(file_of(parsed));
        } catch (const not_taken& e) {
            refused = "entry " + std::to_string(entry) + ": " + e.why;
        } catch (const nlohmann::json::exception& e) {
            refused = "entry " + std::to_string(entry) + ": " + e.what();
        }
        return false;  // the entry is in `out` now
    };
    try {
        // `all` keeps the top object without the entries taken. The version is looked at only now
        // because JSON keys may come in any order, so "files" may stand before it.
        const nlohmann::json all = nlohmann::json::parse(text.begin(), text.end(), take);
        const nlohmann::json* version = all.is_object() && all.contains("fenpix_manifest") ? &all.at("fenpix_manifest") : nullptr;
        // Tested before the list and the refusals, so JSON of some other kind is called no
        // manifest rather than a broken one. 2.0 or "2" is not an integer and is refused.
        if (!version || !version->is_number_integer() ||
            (version->get<int64_t>() != manifest_version && version->get<int64_t>() != first_manifest_version)) {
            out.clear();
            return "not a manifest of this fenpix";
        }
        if (!files_seen) {
            out.clear();
            return "a broken manifest (no list of files)";
        }
        if (!refused.empty()) {
            out.clear();
            return "a broken manifest (" + refused + ")";
        }
    } catch (const nlohmann::json::exception& e) {
        out.clear();
        return std::string("a broken manifest (") + e.what() + ")";
    } catch (const std::bad_alloc&) {
        out.clear();
        return "too large to read: no memory for it";
    }
    return {};
}

// Makes path_text, private to this file, available to others, so that a name they show matches the
// manifest's text.
std::string name_text(const std::string& path)
{
    return path_text(path);
}
