#include "fenpix/manifest.h"
#include <libdeflate.h>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

constexpr int manifest_version = 2;
constexpr int first_manifest_version = 1;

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

bool bytes_of(const std::string& hex, std::span<uint8_t> out)
{
    if (hex.size() != out.size() * 2)
        return false;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned v = 0;
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1)
            return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        unsigned low = 0x80, high = 0xBF;  // the range of the byte after the first
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i <= more)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += more + 1;
    }
    return true;
}

std::string path_text(const std::string& path)
{
    if (is_utf8(path))
        return nlohmann::json(path).dump();
    return "{\"bytes\": \"" + hex_of({reinterpret_cast<const uint8_t*>(path.data()), path.size()}) + "\"}";
}

std::string path_of(const nlohmann::json& j)
{
    if (j.is_string())
        return j.get<std::string>();
    const std::string hex = j.at("bytes").get<std::string>();
    std::string path(hex.size() / 2, '\0');
    if (!bytes_of(hex, {reinterpret_cast<uint8_t*>(path.data()), path.size()}))
        throw nlohmann::json::other_error::create(501, "a path's bytes are not hex digits", &j);
    return path;
}

}  // namespace

std::string pixel_checksum(std::span<const uint8_t> pixels)
{
    char text[24];
    std::snprintf(text, sizeof text, "crc32:%08x", libdeflate_crc32(0, pixels.data(), pixels.size()));
    return text;
}

// Written by hand, one picture a line: nlohmann's objects cost more than the
// pictures themselves in an export of a few thousand.
std::string manifest_to_text(const std::vector<manifest_file>& files)
{
    auto quoted = [](const std::string& text) {
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out = "{\"fenpix_manifest\": " + std::to_string(manifest_version) + ", \"files\": [";
    for (size_t f = 0; f < files.size(); ++f) {
        const manifest_file& m = files[f];
        out += f ? ",\n" : "\n";
        out += " {\"source\": " + path_text(m.source) + ",\n  \"source_relative\": " + path_text(m.source_relative) +
               ", \"kind\": " + quoted(m.kind) +
               ", \"palette_from\": " + quoted(m.palette_from) + ",\n  \"palette\": \"" + hex_of(m.palette) +
               "\",\n  \"pictures\": [";
        for (size_t i = 0; i < m.pictures.size(); ++i) {
            const manifest_picture& p = m.pictures[i];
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

std::string manifest_from_text(const std::string& text, std::vector<manifest_file>& out)
{
    out.clear();
    try {
        const nlohmann::json all = nlohmann::json::parse(text);
        const int version = all.value("fenpix_manifest", 0);
        if (version != manifest_version && version != first_manifest_version)
            return "not a manifest of this fenpix";
        for (const nlohmann::json& f : all.at("files")) {
            manifest_file m;
            m.source = path_of(f.at("source"));
            if (f.contains("source_relative"))
                m.source_relative = path_of(f.at("source_relative"));
            m.kind = f.at("kind").get<std::string>();
            m.palette_from = f.value("palette_from", "");
            if (!bytes_of(f.at("palette").get<std::string>(), m.palette))
                return m.source + ": its palette is not 768 bytes";
            for (const nlohmann::json& p : f.at("pictures"))
                m.pictures.push_back({path_of(p.at("output")), p.at("picture").get<int>(),
                                      p.at("width").get<int>(), p.at("height").get<int>(),
                                      p.at("x_offset").get<int>(), p.at("y_offset").get<int>(),
                                      p.value("scale", 1), p.at("checksum").get<std::string>(),
                                      p.value("file_checksum", "")});
            out.push_back(std::move(m));
        }
    } catch (const nlohmann::json::exception& e) {
        return std::string("a broken manifest (") + e.what() + ")";
    }
    return {};
}

std::string name_text(const std::string& path)
{
    return path_text(path);
}
