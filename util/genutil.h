#pragma once
// GENUTIL: the fatal report, the file-format error texts and small byte helpers.
#include <cstdint>
#include <string>
#include "platform/process/boolean.h"

// The header line of every fatal report: a printf format with one %s for the version.
extern const char* err_header_string;
extern const char* err_header_version;

enum : uint16_t {
    ERR_READ_PAST_EOF = 0,
    ERR_INVALID_FILE_TYPE = 1,
    ERR_NOT_ENOUGH_DATA = 2,
    ERR_OVERFLOW = 3,
};
// The texts of the kinds of file-format error a reader finds (its err_code).
extern const char* const err_desc[5];
// err_desc[code], or an empty text when the code is out of range.
const char* err_text(uint16_t code);

// The maintainer's address, named by the fatal report and the help text.
extern const char* const contact_address;

// The exit status of a run that ended in the fatal report: a failure, so that
// scripts, loops and `&&` can tell it from a finished run (status 0).
constexpr int fatal_exit_status = 1;

// Ends the program with the fatal report: text mode back and the console cleared,
// the header line, the fixed lines, the memory line, the system error line, "BUG: msg",
// the detail line (`string` formatted, or none when null), then fatal_exit_status.
[[noreturn]] void bug(const char* msg, const char* string, ...) __attribute__((format(printf, 2, 3)));
// The same, and then `plain` on standard error: one line that says what went wrong
// in the user's words ("fenview: NOSUCH.CIF: no such file"), so that a run whose
// output goes to a file still says why it failed. Its control bytes are written as
// \xNN. (bug writes nothing there: a failure that has its own words on standard
// error says them before.)
[[noreturn]] void bug_saying(const std::string& plain, const char* msg, const char* string, ...)
    __attribute__((format(printf, 3, 4)));

// Little-endian bytes of a number, with a 0 byte after them (3 and 5 bytes written).
void int_to_hex(uint16_t i, uint8_t* buf);
void long_to_hex(uint32_t i, uint8_t* buf);

// Appends one character; `buf` must have room for it and the terminator.
void chrcat(char* buf, char ch);
