#include "pictures/pcx_overwrite.h"
#include "platform/files/files.h"

namespace {

// A name taken by anything (a file that cannot be read, a folder, a link to
// nothing) is not new.
boolean only_new_files(char* filename, size_t) { return as_boolean(!dos_name_taken(filename)); }
void say_nothing(const char*, const char*) {}

pcx_overwrite_questions asked{only_new_files, say_nothing};

}  // namespace

void set_pcx_overwrite_questions(const pcx_overwrite_questions& questions)
{
    asked.may_write = questions.may_write ? questions.may_write : only_new_files;
    asked.not_written = questions.not_written ? questions.not_written : say_nothing;
}

boolean pcx_may_write(char* filename, size_t filename_size) { return asked.may_write(filename, filename_size); }

void pcx_not_written(const char* filename, const char* reason) { asked.not_written(filename, reason); }
