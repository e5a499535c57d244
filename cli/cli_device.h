// Reaching devices from the command line: an address operand as a device
// record, and the login step's password from --password-file FILE, the
// environment variable ROVD_PASSWORD or, on a terminal, a prompt without
// echo. A password is never taken from the command line, never printed,
// and every buffer that held one is wiped.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_source.h"
#include "config/device_config.h"
#include "link/device_list.h"
#include "link/link_timeouts.h"
#include "ops/credentials.h"
#include "ops/device_session.h"

// The waits and pushed-files root of rovd's connections: the link's
// defaults, which no option of rovd changes.
inline const link_options ROVD_LINK{};

// The address of a device operand: an IPv4 literal (a port, when given,
// must be the command port 65333). false with *error set otherwise.
bool device_of(const std::string& text, device_record* out, std::string* error);

// The one password of a run, asked for at most once however many devices
// want it (apply asks from several threads). Wiped when it goes.
class password_source {
public:
    explicit password_source(const cli_args& args) : args_(args) {}
    ~password_source();
    password_source(const password_source&) = delete;
    password_source& operator=(const password_source&) = delete;

    // Copies the password into `out` (cap bytes, NUL-terminated). false when
    // there is none to give; why() then says why.
    bool copy_to(char* out, size_t cap);
    std::string why() const;
    // Called around a prompt on the terminal, for a command that draws
    // there meanwhile (progress bars) to stand aside. Set before the run.
    void set_prompt_hooks(std::function<void()> before, std::function<void()> after)
    {
        before_prompt_ = std::move(before);
        after_prompt_ = std::move(after);
    }

private:
    const cli_args& args_;
    mutable std::mutex mu_;
    bool tried_ = false;
    std::optional<std::string> password_;
    std::string why_;
    std::function<void()> before_prompt_, after_prompt_;
};

// One device's login owner: answers from the run's password source and
// keeps the login step's status texts in order, to be printed.
class cli_credentials : public credentials {
public:
    explicit cli_credentials(password_source& src) : src_(src) {}
    bool ask_password(char* utf8, size_t cap, const link_running* running) override;
    void show_status(std::string_view text) override { statuses.emplace_back(text); }
    // The text a failed operation is shown with: a refused or unanswered
    // login says more than the operation's own text that follows it.
    std::string failure_text(const std::string& op_status) const;

    std::vector<std::string> statuses; // login texts, then the problem of an unanswered question
private:
    password_source& src_;
};

// One device's job from the command line: one connection and one login
// (the run's password) for every step, closed when it goes. `running` is
// the job's stop flag (null: never stopped; the waits are bounded anyway).
// Built in place: it holds itself by address.
class cli_session {
public:
    cli_session(const device_record& dev, password_source& pw, const link_running* running = nullptr);
    cli_session(const cli_session&) = delete;
    cli_session& operator=(const cli_session&) = delete;

    device_session& ops() { return session_; }
    const device_record& device() const { return session_.device(); }
    // The login step's texts (and the problem of an unanswered password
    // question) that came since the last call, in order.
    std::vector<std::string> take_statuses();
    // The text a failed step is shown with (cli_credentials::failure_text
    // over every login text of the session).
    std::string failure_text(const std::string& op_status) const;

private:
    const link_running own_running_{1};
    cli_credentials creds_;
    std::vector<std::string> login_texts_; // every one taken so far
    device_session session_;
};

// Reading one device's image: the status texts of the login (when this
// step made it) and of the operation, in the order they came.
struct device_image_read {
    bool ok = false;
    device_config image;
    std::vector<std::string> statuses;
};
device_image_read read_device_image(cli_session& s);
// The same in a session of its own (one connection for this read alone).
device_image_read read_device_image(const device_record& dev, password_source& pw);

// Writing one device's image: the same, for LINK_CMD_WRITE_CONFIG.
struct device_image_write {
    bool ok = false;
    std::vector<std::string> statuses;
};
device_image_write write_device_image(cli_session& s, const device_config& image);

// Reading the firmware version: on success `version` is its text (the
// status of the operation, as the window shows it), the last status too.
struct device_version_read {
    bool ok = false;
    std::string version;
    std::vector<std::string> statuses;
};
device_version_read read_device_version(cli_session& s);

// Where "rovd show ADDRESS" and the other SOURCE commands read a device
// (the reader they give load_source).
source_settings read_device_source(const std::string& address, const cli_args& args);

// Reads one line typed on the terminal on standard input with echo off,
// after showing `prompt` on standard error (at most 255 bytes are kept; the
// terminal's settings come back whatever happens). false at end of input.
bool prompt_secret(const char* prompt, std::string* out);

// True when standard input is a terminal (a question can be asked there).
bool stdin_is_terminal();
// Asks a yes/no question on the terminal (the question on standard error);
// true only for an answer beginning with y or Y.
bool ask_yes(const std::string& question);
