/*
 * Turns the outcomes of the platform's file calls into the strings and results an import acts on,
 * an empty string meaning no objection. The two checks run while an import can still refuse with
 * nothing written; make_backup and then publish come later, under the file's lock. Both backup
 * functions take the name from backup_path, so what was checked is what gets made.
 */
#include "fenpix/game_writes.h"
#include "platform/files/files.h"
#include "platform/files/files_copy.h"

namespace fs = std::filesystem;

fs::path backup_path(const fs::path& file)
{
    return backup_name_of(name_policy::exact, file.string(), backup_naming::bak_added);
}

namespace {

// Shared by the early check and the backup itself, so both refuse in the same words.
std::string no_copy_text(const fs::path& file, const fs::path& bak, const backup_outcome& found)
{
    return bak.string() + ": the name is taken by no backup of " + file.string() + " (" + found.error.what + ")";
}

}  // namespace

std::string check_backup(const fs::path& file)
{
    const fs::path bak = backup_path(file);
    const backup_outcome found = check_backup_name(name_policy::exact, file.c_str(), bak.c_str());
    // Any status but not_a_copy gives an empty string, so an existing backup does not stop the
    // import.
    return found.status == backup_status::not_a_copy ? no_copy_text(file, bak, found) : std::string();
}

std::string check_replace(const fs::path& file)
{
    const file_outcome allowed = can_replace(name_policy::exact, file.c_str());
    return allowed ? std::string() : file.string() + ": cannot be rewritten (" + allowed.why() + ")";
}

backup_result make_backup(const fs::path& file, std::string& why)
{
    const fs::path bak = backup_path(file);
    const backup_outcome made = back_up_file(name_policy::exact, file.c_str(), bak.c_str());
    switch (made.status) {
    case backup_status::made:
        return backup_result::made;
    case backup_status::already_exists:
        // `why` stays untouched, as for made: import_picture publishes after either.
        return backup_result::already_there;
    case backup_status::not_a_copy:
        why = no_copy_text(file, bak, made);
        return backup_result::failed;
    case backup_status::failed:
        break;
    }
    why = bak.string() + ": " + made.error.what;
    return backup_result::failed;
}

std::string publish(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    // Whole blocks of zeros (a texture file's holes, read as zeros) stay holes.
    const file_outcome written = replace_file(name_policy::exact, file.c_str(),
                                              [&](FILE* f) { return file_write_sparse(f, bytes.data(), bytes.size()); });
    return written ? std::string() : file.string() + ": " + written.why() + "; it is as it was";
}
