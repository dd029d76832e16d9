#include "fenpix/game_writes.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

fs::path backup_path(const fs::path& file)
{
    return backup_name_of(name_policy::exact, file.string(), backup_naming::bak_added);
}

backup_result make_backup(const fs::path& file, std::string& why)
{
    const fs::path bak = backup_path(file);
    const backup_outcome made = back_up_file(name_policy::exact, file.c_str(), bak.c_str());
    switch (made.status) {
    case backup_status::made:
        return backup_result::made;
    case backup_status::already_exists:
        return backup_result::already_there;
    case backup_status::not_a_copy:
        why = bak.string() + ": the name is taken by no backup of " + file.string() + " (" + made.error.what + ")";
        return backup_result::failed;
    case backup_status::failed:
        break;
    }
    why = bak.string() + ": " + made.error.what;
    return backup_result::failed;
}

std::string publish(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    const file_outcome written = replace_file(name_policy::exact, file.c_str(),
                                              [&](FILE* f) { return file_write(f, bytes.data(), bytes.size()); });
    return written ? std::string() : file.string() + ": " + written.why() + "; it is as it was";
}
