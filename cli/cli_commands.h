// The commands of `rovd` as a table: name, the options each takes, its
// one-line summary and help text, and its handler. rovd_main parses the
// words, routes them and returns the exit status.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"

// Where a command writes: the result only on `out`, messages on `err`.
struct cli_io {
    std::ostream& out;
    std::ostream& err;
};

struct cli_command {
    const char* name;
    const char* usage;   // "rovd show SOURCE [--json]"
    const char* summary; // one line
    const char* help;    // the rest of `rovd help NAME`
    std::vector<std::string> options; // the options it takes besides --help
    std::function<int(const cli_args&, cli_io&)> run;
};

// The commands: show, diff, set, export, check, read, write, apply, patch.
std::span<const cli_command> file_commands();

// The lines of `rovd help` besides the commands': help itself and
// --version, which rovd_main answers without a handler.
struct cli_builtin {
    const char* usage;
    const char* summary;
};
std::span<const cli_builtin> builtin_commands();

// The manual page, rovd(1), in man(7) markup: the commands and their help
// from the table above, between the fixed sections (cli_man.cpp).
void print_man_page(std::ostream& out);

int rovd_main(const std::vector<std::string>& words, cli_io& io);

// The configuration tool's text for a .dev file it could not save.
constexpr const char* CLI_TEXT_DEV_SAVE_FAILED = "保存设备配置文件失败";

// Text helpers the commands share. json_quote is the one JSON string writer
// (RFC 8259): a byte that is not UTF-8 becomes U+FFFD, so the output is
// JSON whatever the input. json_text_member writes `"key": "text"` and,
// when the text is not UTF-8, `, "key_raw": "<its bytes in hex>"` beside it,
// so what was replaced is still there.
std::string json_quote(std::string_view s);
bool is_utf8(std::string_view s);
std::string json_text_member(std::string_view key, std::string_view text);
int usage_error(cli_io& io, const std::string& message);

// The command handlers (cli_fields.cpp, cli_export.cpp, cli_check.cpp).
int run_show(const cli_args& a, cli_io& io);
int run_diff(const cli_args& a, cli_io& io);
int run_set(const cli_args& a, cli_io& io);
int run_export(const cli_args& a, cli_io& io);
int run_check(const cli_args& a, cli_io& io);
// The device commands (cli_write.cpp, cli_apply.cpp).
int run_read(const cli_args& a, cli_io& io);
int run_write(const cli_args& a, cli_io& io);
int run_apply(const cli_args& a, cli_io& io);
// The small device commands (cli_small_commands.cpp), the incoming-device
// server (cli_listen.cpp) and the debug console (cli_console.cpp).
int run_version(const cli_args& a, cli_io& io);
int run_reboot(const cli_args& a, cli_io& io);
int run_passwd(const cli_args& a, cli_io& io);
int run_listen(const cli_args& a, cli_io& io);
int run_console(const cli_args& a, cli_io& io);
// rovd patch (cli_patch.cpp).
int run_patch(const cli_args& a, cli_io& io);
// rovd site (cli_site.cpp).
int run_site(const cli_args& a, cli_io& io);
// rovd iocheck (cli_iocheck.cpp).
int run_iocheck(const cli_args& a, cli_io& io);
// `rovd help fields`: every named field with its offset, width and rule.
void print_field_table(cli_io& io, bool json);
