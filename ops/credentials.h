// Where the login step gets the device password. The command link asks a
// login_owner; every caller of an operation supplies one: the main dialog
// with its password dialog (a blocking call to the user-interface thread
// that stopping the worker cancels), another program from a file or a
// prompt. The same interface also takes the login step's status texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "link/login_owner.h"

using credentials = login_owner;

// Answers the password question with the first line of a file (without its
// line end; at most LOGIN_PASSWORD_BUF - 1 bytes, a longer line is no
// answer), and keeps the login step's status texts for the caller to print.
// The file is read at each question and nothing of it is kept; its path is
// UTF-8 text.
class file_credentials : public credentials {
public:
    explicit file_credentials(std::string path) : path_(std::move(path)) {}
    bool ask_password(char* utf8, size_t cap, const link_running* running) override;
    void show_status(std::string_view text) override { statuses_.emplace_back(text); }
    const std::vector<std::string>& statuses() const { return statuses_; }

private:
    std::string path_;
    std::vector<std::string> statuses_;
};
