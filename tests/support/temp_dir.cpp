/*
 * Gives a test a folder of its own, with helpers to write, read and list files in it, and removes
 * it at the end. Names are taken relative to the root through path(). work_folder adds a change of
 * the process's working folder for as long as it lives.
 */
#include "support/temp_dir.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

temp_dir::temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "fenview-test-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself, which afterwards holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

temp_dir::~temp_dir()
{
    // Every call here takes the error code, since an exception leaving a destructor would end the
    // test program.
    std::error_code ec;
    // Tests may take write permission away; give it back so removal works.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The loop above visits only what lies below root_, not root_ itself.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

std::string temp_dir::path(const std::string& name) const
{
    return name.empty() ? root_ : root_ + "/" + name;
}

void temp_dir::write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const fs::path p = path(name);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("could not write " + p.string());
}

void temp_dir::write_text(const std::string& name, const std::string& text) const
{
    write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that did not open yields an iterator already at its end, hence an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> temp_dir::read(const std::string& name) const
{
    return file_bytes(path(name));
}

std::string temp_dir::read_text(const std::string& name) const
{
    const std::vector<uint8_t> bytes = read(name);
    return std::string(bytes.begin(), bytes.end());
}

bool temp_dir::exists(const std::string& name) const
{
    std::error_code ec;
    return fs::exists(path(name), ec);
}

std::vector<std::string> temp_dir::list(const std::string& folder) const
{
    return names_in(path(folder));
}

work_folder::work_folder() : previous_(fs::current_path().string())
{
    fs::current_path(dir_.root());
}

work_folder::~work_folder()
{
    // This body runs before dir_ is destroyed, so the process has left the folder by the time it
    // is removed.
    std::error_code ec;
    fs::current_path(previous_, ec);
}
