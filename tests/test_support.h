// Small helpers shared by the test suites.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The folder holding esi/ and gsdml/ schemas ($ROVD_SCHEMA_DIR or the build's
// default); empty when the schemas are absent.
std::filesystem::path schema_dir();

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

// Runs `xmllint --noout --schema <xsd> <file>`; returns its exit status and
// puts its output in *log. -1 when xmllint is missing.
int xmllint_validate(const std::filesystem::path& xsd, const std::filesystem::path& file, std::string* log);

} // namespace testsupport
