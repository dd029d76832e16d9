#include "fenpix/game_writes.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

fs::path backup_path(const fs::path& file)
{
    fs::path bak = file;
    bak += ".bak";
    return bak;
}

backup_result make_backup(const fs::path& file, const std::vector<uint8_t>& bytes, std::string& why)
{
    const fs::path bak = backup_path(file);
    // Never replaces: a backup that exists, or appears meanwhile, stays as it is.
    switch (create_new_file(
        bak.c_str(), [&](FILE* f) { return file_write(f, bytes.data(), bytes.size()); }, file.c_str())) {
    case publish_result::written:
        return backup_result::made;
    case publish_result::already_exists:
        return backup_result::already_there;
    case publish_result::failed:
        break;
    }
    why = bak.string() + ": " + write_failure_reason();
    return backup_result::failed;
}

std::string publish(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    const boolean ok = replace_file(file.c_str(), [&](FILE* f) { return file_write(f, bytes.data(), bytes.size()); });
    return ok ? std::string() : file.string() + ": " + write_failure_reason() + "; it is as it was";
}
