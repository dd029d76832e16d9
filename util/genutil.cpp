#include "util/genutil.h"
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include "platform/console/console.h"
#include "platform/process/exit_hooks.h"
#include "platform/process/heap.h"
#include "pictures/little_endian.h"
#include "pictures/printable_name.h"

const char* err_header_string = nullptr;
const char* err_header_version = nullptr;
const char* const err_desc[5] = {
    "Read past End of File",
    "Invalid File Type",
    "Not Enough Data To Read",
    "Overflow error (array, pointer, or numerical)",
    "",
};

const char* err_text(uint16_t code)
{
    return code < 5 ? err_desc[code] : "";
}

namespace {

// A text of the report, each of its lines with its control bytes escaped.
std::string report_text(const char* text)
{
    std::string out;
    const std::string_view all(text);
    for (size_t start = 0;;) {
        const size_t end = all.find('\n', start);
        out += printable_name(all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace

const char* const contact_address = "fenview-bugs@users.noreply.invalid";

namespace {

// The plain line as a terminal may show it: a control byte or a byte that is not
// UTF-8 is written as \xNN.
std::string shown_plainly(const char* text)
{
    return printable_name(text);
}

[[noreturn]] void report(const char* plain, const char* msg, const char* string, va_list args)
{
    static bool reporting = false;
    if (reporting)  // failed while reporting: leave at once
        std::_Exit(fatal_exit_status);
    reporting = true;
    const int saved_errno = errno;
    // A question may have left its line open ("Overwrite? [y/n]?"). Text mode
    // clears a terminal's screen, but piped output keeps that line.
    const bool line_left_open = con_wherex() != 1;

    run_exit_hooks();  // back to text mode, window closed, terminal restored
    con_textmode();
    if (line_left_open && !con_output_is_terminal())
        con_write("\n", 1);

    if (err_header_string) {
        // The header is the program's own format with one %s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        con_printf(err_header_string, err_header_version ? err_header_version : "");
#pragma GCC diagnostic pop
    }
    con_printf("An error has occured.  You should record this information along with\n");
    con_printf("conditions before the crash (filenames, actions, etc...), system info\n");
    con_printf("(CPU type, OS, memory, etc...) and send a bug report to...\n");
    con_printf("                 %s\n\n", contact_address);
    con_printf("farheapcheck() = %1d   farcoreleft = %ld\n", farheapcheck(), farcoreleft());
    // Only codes the C library has a message for; 0 shows the message for 0.
    if (saved_errno >= 0 && strerrordesc_np(saved_errno) != nullptr)
        con_printf("System Error Code = %s (%d)\n\n", std::strerror(saved_errno), saved_errno);
    // The message and its detail carry file names: their control bytes are
    // escaped, the lines the texts themselves make kept.
    con_printf("BUG: %s\n", report_text(msg).c_str());
    if (string) {
        char detail[4096 + 64];
        std::vsnprintf(detail, sizeof detail, string, args);
        con_printf("    %s", report_text(detail).c_str());
    }
    con_printf("\n\n\n");
    std::fflush(stdout);
    // Last, so that it stays in sight under the report, and alone in sight when the
    // report goes to a file.
    if (plain)
        std::fprintf(stderr, "%s\n", shown_plainly(plain).c_str());
    std::exit(fatal_exit_status);
}

}  // namespace

void bug(const char* msg, const char* string, ...)
{
    va_list args;
    va_start(args, string);
    report(nullptr, msg, string, args);
}

void bug_saying(const std::string& plain, const char* msg, const char* string, ...)
{
    va_list args;
    va_start(args, string);
    report(plain.c_str(), msg, string, args);
}

void int_to_hex(uint16_t i, uint8_t* buf)
{
    put_le16(buf, i);
    buf[2] = 0;
}

void long_to_hex(uint32_t i, uint8_t* buf)
{
    put_le32(buf, i);
    buf[4] = 0;
}

void chrcat(char* buf, char ch)
{
    const size_t n = std::strlen(buf);
    buf[n + 1] = '\0';
    buf[n] = ch;
}
