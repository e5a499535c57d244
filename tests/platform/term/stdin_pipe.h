// Standard input swapped for a pipe the test writes, and back at the end.
#pragma once

#include <string_view>

class stdin_pipe {
public:
    stdin_pipe();
    ~stdin_pipe();
    stdin_pipe(const stdin_pipe&) = delete;
    stdin_pipe& operator=(const stdin_pipe&) = delete;
    bool ok() const { return ok_; }
    bool write(std::string_view bytes);
    void close_writer();

private:
    bool ok_ = false;
    long long saved_ = -1;
    long long writer_ = -1;
};
