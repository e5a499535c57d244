// Small helpers shared by the test suites.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The folder holding esi/ and gsdml/ schemas ($ROVD_SCHEMA_DIR or the build's
// default); empty when the schemas are absent.
std::filesystem::path schema_dir();

// What the system needs before a suite's first test (Windows: its
// sockets started). Nothing on POSIX, where a test must still see a send
// that would raise SIGPIPE. false when it failed.
bool prepare_test_process();

// test-output/ in the build folder, created on demand, with `sub` below it.
std::filesystem::path output_dir(const std::string& sub = {});

// A fresh, empty temporary folder, removed when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A whole file's bytes, as text or as bytes; the test fails when it cannot
// be read (and gets nothing).
std::string read_file(const std::filesystem::path& p);
std::vector<uint8_t> read_bytes(const std::filesystem::path& p);
// Writes `bytes` as the whole file, making its folders; the test fails when
// it cannot be written.
void write_file(const std::filesystem::path& p, std::string_view bytes);
void write_file(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

// Runs `xmllint --noout --schema <xsd> <file>`; returns its exit status and
// puts its output in *log. -1 when xmllint is missing. On Windows the file
// goes through rovd's own validation instead (0 valid, 1 not, 2 when it
// could not be validated), as there is no xmllint there.
int xmllint_validate(const std::filesystem::path& xsd, const std::filesystem::path& file, std::string* log);
// Whether the file is well-formed XML: `xmllint --noout <file>`'s exit
// status (on Windows rovd's own reading: 0 or 1), its output in *log; -1
// when xmllint is missing.
int xml_well_formed(const std::filesystem::path& file, std::string* log);

// A process as the system numbers it.
using process_id = long long;
// This process's number.
process_id current_process_id();

// What a program run as a subprocess left: its exit status (-1 when it did
// not exit by itself), what it wrote to standard output and standard error.
struct program_result {
    int status = -1;
    bool timed_out = false;
    std::string out, err;
};
// Runs argv[0] with the arguments, the environment of this process plus
// `env` ("NAME=VALUE"; "NAME=" with nothing after unsets NAME), standard
// input from the null device. It is killed when it has not ended within
// `limit`.
program_result run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(60));
// The same with `input` (at most 64 KiB) on standard input, which then
// ends; `started` is told the child's process id as soon as it runs (to
// ask it to stop from another thread).
program_result run_program_fed(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                               std::chrono::milliseconds limit, const std::string& input,
                               const std::function<void(process_id)>& started = {});

// Asks a running child (of run_program_fed or spawn_program) to stop as a
// user or a service manager would: `interrupt` as Ctrl-C in its terminal
// (SIGINT), otherwise as a shutdown (SIGTERM). On Windows both are a
// Ctrl-Break event to the child's own process group. false when it could
// not be sent.
bool ask_program_to_stop(process_id pid, bool interrupt);

} // namespace testsupport
