// The real rovd program run as a subprocess (bounded in time), and the
// settings files the tests hand it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_workspace.h"
#include "config/dev_file.h"
#include "platform/files/files.h"
#include "tests/test_support.h"

namespace clitest {

// 2024-01-02 03:04:05 UTC: the generation time of every export in the tests.
inline constexpr const char* FIXED_EPOCH = "1704164645";

// rovd with `input` on its standard input (none: the null device); `started` is
// told its process id. It runs in Chinese, the devices' own texts, unless
// `env` names another locale.
inline testsupport::program_result rovd_fed(const std::vector<std::string>& args, std::vector<std::string> env,
                                            const std::string& input,
                                            const std::function<void(testsupport::process_id)>& started = {})
{
    std::vector<std::string> argv{ROVD_CLI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    env.insert(env.begin(), {"LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"});
    auto names = [&env](const char* prefix) {
        return std::any_of(env.begin(), env.end(), [prefix](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    };
    // A fixed generation time, unless the test names its own.
    if (!names("SOURCE_DATE_EPOCH="))
        env.push_back(std::string("SOURCE_DATE_EPOCH=") + FIXED_EPOCH);
    // The tests' schemas, unless the test names others.
    if (!names("ROVD_SCHEMA_DIR="))
        env.push_back("ROVD_SCHEMA_DIR=" + testsupport::schema_dir().string());
    return testsupport::run_program_fed(argv, env, std::chrono::seconds(120), input, started);
}

inline testsupport::program_result rovd(const std::vector<std::string>& args, std::vector<std::string> env = {})
{
    return rovd_fed(args, std::move(env), std::string());
}

// The 96 bytes of a password change as the device should receive them: old,
// new and new again, each in a 32-byte field, zero-padded.
inline std::vector<uint8_t> password_change_bytes(const std::string& old_pw, const std::string& new_pw,
                                                  const std::string& again)
{
    std::vector<uint8_t> b(96, 0);
    std::copy(old_pw.begin(), old_pw.end(), b.begin());
    std::copy(new_pw.begin(), new_pw.end(), b.begin() + 32);
    std::copy(again.begin(), again.end(), b.begin() + 64);
    return b;
}

// A password file as rovd takes one: readable by its owner alone (mode
// 0600; on Windows an access list of its own with the owner, the system and
// the administrators, none of it from the folder).
inline std::filesystem::path write_password_file(const std::filesystem::path& p, const std::string& text)
{
    // Made anew, never replaced: Wine keeps no list of a file's own (it
    // derives one from the file's POSIX mode), so a replacement there gets
    // the folder's.
    std::error_code ec;
    std::filesystem::remove(p, ec);
    EXPECT_EQ(atomic_replace(p, text.data(), text.size(), FILE_MODE_PRIVATE), 1) << p;
    std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return p;
}

inline config_workspace factory_workspace()
{
    config_workspace ws;
    build_default_config(ws);
    return ws;
}

inline std::filesystem::path write_dev(const std::filesystem::path& p, const device_config& cfg)
{
    EXPECT_EQ(dev_file_write(p, cfg), 1) << p;
    return p;
}

inline device_config read_dev(const std::filesystem::path& p)
{
    device_config cfg;
    EXPECT_EQ(dev_file_read(p, &cfg), dev_read_result::ok) << p;
    return cfg;
}

} // namespace clitest
