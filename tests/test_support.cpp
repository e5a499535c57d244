#include "tests/test_support.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::filesystem::path schema_dir()
{
    const char* env = std::getenv("ROVD_SCHEMA_DIR");
    std::filesystem::path dir = env && *env ? env : ROVD_SCHEMA_DIR_DEFAULT;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return {};
    return dir;
}

std::filesystem::path output_dir(const std::string& sub)
{
    std::filesystem::path dir = ROVD_TEST_OUTPUT_DIR;
    if (!sub.empty())
        dir /= sub;
    std::filesystem::create_directories(dir);
    return dir;
}

temp_dir::temp_dir()
{
    std::random_device rd;
    for (;;) {
        auto p = std::filesystem::temp_directory_path() /
                 ("rovd-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
}

temp_dir::~temp_dir()
{
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

int xmllint_validate(const std::filesystem::path& xsd, const std::filesystem::path& file, std::string* log)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        execlp("xmllint", "xmllint", "--noout", "--nonet", "--schema", xsd.c_str(), file.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(pipefd[1]);
    std::string out;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(pipefd[0], buf.data(), buf.size())) > 0)
        out.append(buf.data(), static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (log)
        *log = out;
    if (!WIFEXITED(status))
        return -1;
    int rc = WEXITSTATUS(status);
    return rc == 127 ? -1 : rc;
}

} // namespace testsupport
