#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <cstdint>
#include <string>
#include <vector>

class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& root() const { return root_; }
    // root/name
    std::string path(const std::string& name) const;
    // Writes a file under root (folders on the way are made).
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void write_text(const std::string& name, const std::string& text) const;
    // The bytes of a file under root; empty when it does not exist.
    std::vector<uint8_t> read(const std::string& name) const;
    std::string read_text(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Names of the entries of root (or of a folder under it), sorted.
    std::vector<std::string> list(const std::string& folder = "") const;

private:
    std::string root_;
};

// The bytes of the file at `path`; empty when it does not exist.
std::vector<uint8_t> file_bytes(const std::string& path);
// Names of the entries of `folder`, sorted; empty when it does not exist.
std::vector<std::string> names_in(const std::string& folder);

// A fresh folder that is the working folder while this lives (the texture reader
// writes texerr.txt into the working folder); the old working folder comes back after.
class work_folder {
public:
    work_folder();
    ~work_folder();
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;

    const temp_dir& dir() const { return dir_; }

private:
    temp_dir dir_;
    std::string previous_;
};

// Little-endian builders for fixtures.
struct byte_builder {
    std::vector<uint8_t> bytes;
    byte_builder& u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); return *this; }
    byte_builder& u16(unsigned v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
    byte_builder& u32(uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    byte_builder& fill(size_t count, unsigned v) { bytes.insert(bytes.end(), count, static_cast<uint8_t>(v)); return *this; }
    byte_builder& append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); return *this; }
    byte_builder& text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
    // Pads with `v` up to the absolute position `pos`.
    byte_builder& pad_to(size_t pos, unsigned v = 0) { if (bytes.size() < pos) fill(pos - bytes.size(), v); return *this; }
    size_t size() const { return bytes.size(); }
};
