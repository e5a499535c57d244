/*
 * Turns an address operand into a local device record and supplies the login password once per
 * run, from cli_password or a prompt without echo on a terminal. password_source resolves the
 * password on its first copy_to under its mutex, so threads of one run share one answer and one
 * prompt. cli_credentials feeds that password to the login and gathers the login's status texts.
 * cli_session moves those texts into its own history on each take_statuses, so failure_text can
 * still find a refused login after the texts were handed out. The read and write helpers return
 * the login texts first and then the operation's own status.
 */
#include "cli/cli_device.h"

#include <cstring>
#include <iostream>

#include "cli/cli_source.h"
#include "cli/cli_text.h"
#include "link/command_link.h"
#include "link/worker_ctx.h"
#include "ops/image_ops.h"
#include "ops/password_text.h"
#include "platform/net/sock.h"
#include "platform/term/terminal.h"
#include "platform/text/text.h"

namespace {

// A line typed at the prompt: at most this many bytes are kept.
constexpr size_t PROMPT_MAX_BYTES = 256;

} // namespace

bool prompt_secret(const char* prompt, std::string* out)
{
    // Echo goes off before the prompt shows; the handlers in force before
    // (a command's own Ctrl-C stop) come back after the prompt.
    char buf[PROMPT_MAX_BYTES] = {};
    size_t n = 0;
    const bool ended = read_line_without_echo([prompt] { std::cerr << prompt << std::flush; }, buf, sizeof buf, &n);
    std::cerr << "\n";
    if (ended)
        out->assign(buf, n);
    // The buffer is wiped whether or not a line came, so the typed text is left only in *out.
    wipe_bytes(buf, sizeof buf);
    return ended;
}

bool device_of(const std::string& text, device_record* out, std::string* error)
{
    std::string host = text;
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        if (text.substr(colon + 1) != std::to_string(LINK_PORT)) {
            *error = named_cell(text) + ": a device is reached on its command port " + std::to_string(LINK_PORT) + " only";
            return false;
        }
        host = text.substr(0, colon);
    }
    uint32_t addr = 0;
    if (!parse_ipv4_strict(host.c_str(), &addr)) {
        *error = named_cell(text) + ": not an IPv4 address";
        return false;
    }
    // No "this network", multicast or broadcast address names one device.
    if ((addr >> 24) == 0 || (addr >> 28) >= 0xE) {
        *error = named_cell(text) + ": not the address of one device";
        return false;
    }
    device_record d;
    d.mode = DEVICE_MODE_LOCAL;
    d.info.set_ipv4(addr);
    *out = d;
    return true;
}

password_source::~password_source()
{
    if (password_)
        wipe_string(*password_);
}

bool password_source::copy_to(char* out, size_t cap)
{
    std::lock_guard<std::mutex> g(mu_);
    // Only the first call resolves the password. Later calls, from any thread, wait on the mutex
    // and then reuse password_ or why_, so a refused prompt is never asked again.
    if (!tried_) {
        tried_ = true;
        std::string error;
        password_ = cli_password(args_, &error);
        // An error text from cli_password is kept as the reason, and no prompt follows it.
        if (!password_ && !error.empty()) {
            why_ = error;
        } else if (!password_) {
            std::string typed;
            bool answered = false;
            // Without a terminal nothing is asked and why_ names the two ways to give a password.
            if (stdin_is_terminal()) {
                if (before_prompt_)
                    before_prompt_();
                answered = prompt_secret("rovd: password of the device: ", &typed);
                if (after_prompt_)
                    after_prompt_();
            }
            if (answered)
                password_ = typed;
            else
                why_ = "the device asks for a password: give it with --password-file FILE or ROVD_PASSWORD";
            wipe_string(typed);
        }
    }
    // The copy needs room for the terminator, so with cap 64 a password of at most 63 bytes fits.
    // An embedded NUL would cut it short, so that is refused too. A password that exists but does
    // not fit leaves why_ empty.
    if (!password_ || password_->size() >= cap || password_->find('\0') != std::string::npos)
        return false;
    std::memcpy(out, password_->data(), password_->size());
    out[password_->size()] = '\0';
    return true;
}

std::string password_source::why() const
{
    std::lock_guard<std::mutex> g(mu_);
    return why_;
}

bool cli_credentials::ask_password(char* utf8, size_t cap, const link_running*)
{
    if (!utf8 || cap == 0)
        return false;
    // A failed call leaves an empty string in the caller's buffer.
    utf8[0] = '\0';
    if (src_.copy_to(utf8, cap))
        return true;
    if (const std::string why = src_.why(); !why.empty())
        statuses.push_back(why);
    return false;
}

namespace {

// The last login text that is not the password accepted; null when none.
const std::string* last_problem(const std::vector<std::string>& texts)
{
    // Searching from the end makes the latest problem win over earlier ones.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        if (*it != LOGIN_TEXT_ACCEPTED)
            return &*it;
    return nullptr;
}

} // namespace

std::string cli_credentials::failure_text(const std::string& op_status) const
{
    const std::string* p = last_problem(statuses);
    return p ? *p : op_status;
}

// own_running_ and creds_ are declared before session_, so both exist when session_ is built from
// their addresses; a null `running` uses own_running_.
cli_session::cli_session(const device_record& dev, password_source& pw, const link_running* running)
    : creds_(pw), session_(dev, &creds_, running ? running : &own_running_, ROVD_LINK)
{
}

std::vector<std::string> cli_session::take_statuses()
{
    std::vector<std::string> out = std::move(creds_.statuses);
    // The moved-from vector is cleared so the next login texts start from a known empty state.
    creds_.statuses.clear();
    login_texts_.insert(login_texts_.end(), out.begin(), out.end());
    return out;
}

std::string cli_session::failure_text(const std::string& op_status) const
{
    // The texts not taken yet came last.
    const std::string* p = last_problem(creds_.statuses);
    if (!p)
        p = last_problem(login_texts_);
    return p ? *p : op_status;
}

device_image_read read_device_image(cli_session& s)
{
    image_read_result r = s.ops().read_image();
    device_image_read out;
    out.ok = r.ok;
    out.image = r.image;
    // Taken after the operation, so any login it set off comes before the operation's status.
    out.statuses = s.take_statuses();
    out.statuses.push_back(r.status);
    return out;
}

device_image_read read_device_image(const device_record& dev, password_source& pw)
{
    // The session lives only for this call, so its connection closes when the call returns.
    cli_session s(dev, pw);
    return read_device_image(s);
}

device_image_write write_device_image(cli_session& s, const device_config& image)
{
    const op_result r = s.ops().write_image(image);
    device_image_write out;
    out.ok = r.ok;
    out.statuses = s.take_statuses();
    out.statuses.push_back(r.status);
    return out;
}

device_version_read read_device_version(cli_session& s)
{
    const op_result r = s.ops().read_version();
    device_version_read out;
    out.ok = r.ok;
    if (r.ok)
        out.version = r.status;
    out.statuses = s.take_statuses();
    out.statuses.push_back(r.status);
    return out;
}

source_settings read_device_source(const std::string& address, const cli_args& args)
{
    source_settings s;
    device_record dev;
    if (!device_of(address, &dev, &s.error))
        return s;
    password_source pw(args);
    const device_image_read r = read_device_image(dev, pw);
    for (size_t i = 0; i < r.statuses.size(); ++i)
        s.error += (i ? "; " : "") + r.statuses[i];
    s.error = address + ": " + s.error;
    if (!r.ok) {
        s.status = ROVD_EXIT_FAILED;
        return s;
    }
    // Defaults come first so every setting outside the image is set, then the device's image
    // replaces the config. The joined texts become a note instead of an error.
    build_default_config(s.ws);
    s.ws.config = r.image;
    s.status = ROVD_EXIT_OK;
    s.note = std::move(s.error);
    s.error.clear();
    return s;
}

bool stdin_is_terminal() { return is_terminal(std_stream::in); }

bool ask_yes(const std::string& question)
{
    std::cerr << question << " [y/N] " << std::flush;
    std::string line;
    char c = 0;
    // The answer is read one byte at a time until a newline, the end of input or 64 bytes. "yes"
    // gives true, while an empty line or the end of input gives false.
    while (line.size() < 64 && stdin_read(&c, 1) == 1 && c != '\n')
        line += c;
    return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}
