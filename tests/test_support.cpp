/*
 * Implements the shared test helpers for locating schemas and output folders, making and removing
 * temporary folders, and reading and writing whole files. File helpers report trouble as non-fatal
 * gtest failures and return empty results, so a test keeps running and its later checks fail on
 * the content.
 */
#include "tests/test_support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace testsupport {

std::filesystem::path schema_dir()
{
    const char* env = std::getenv("ROVD_SCHEMA_DIR");
    // An empty ROVD_SCHEMA_DIR counts as unset.
    std::filesystem::path dir = env && *env ? env : ROVD_SCHEMA_DIR_DEFAULT;
    std::error_code ec;
    // A missing folder or an error checking it both give an empty path.
    if (!std::filesystem::is_directory(dir, ec))
        return {};
    return dir;
}

std::filesystem::path output_dir(const std::string& sub)
{
    std::filesystem::path dir = ROVD_TEST_OUTPUT_DIR;
    if (!sub.empty())
        dir /= sub;
    // Without an error_code this throws when the folder cannot be made.
    std::filesystem::create_directories(dir);
    return dir;
}

temp_dir::temp_dir()
{
    std::random_device rd;
    for (;;) {
        // The process id keeps parallel test processes apart, and the random number keeps folders
        // within one process apart. A name already taken just makes the loop try another.
        auto p = std::filesystem::temp_directory_path() /
                 ("rovd-test-" + std::to_string(current_process_id()) + "-" + std::to_string(rd()));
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
    // Owner rights are added back first, so a test that took them away from its folder does not
    // stop remove_all. Errors are ignored.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << p << ": cannot be read";
        return {};
    }
    // Binary mode keeps bytes as they are on every platform, carriage returns included.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& p)
{
    const std::string s = read_file(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_file(const std::filesystem::path& p, std::string_view bytes)
{
    std::error_code ec;
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    // trunc replaces any old content; a folder that could not be made shows up as the stream
    // failing.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush count as a failed write.
    out.close();
    if (!out)
        ADD_FAILURE() << p << ": cannot be written";
}

void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    write_file(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

program_result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           std::chrono::milliseconds limit)
{
    // Empty input means the child's standard input ends at once.
    return run_program_fed(argv, env, limit, std::string(), {});
}

} // namespace testsupport
