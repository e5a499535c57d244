// The settings file commands: .dev save and load through the file dialog
// double, their refusals, a save that fails, the data-folder save, and the
// serial-channel reset.
#include <fstream>
#include <memory>
#include <random>

#include "config/config_workspace.h"
#include "config/dev_file.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/files/settings_files.h"
#include "platform/files/files.h"
#include "tests/frontend/main_fixture.h"
#include "tests/system_support.h"
#include "tests/test_support.h"

namespace fetest {
namespace {

using SettingsFiles = main_dialog_test;
using bytes = std::vector<uint8_t>;

// Command numbers handed to send_command in place of menu clicks. Every use asserts that
// send_command returns true.
constexpr int CMD_LOAD_DEV_LIST_MENU = 32777, CMD_SAVE_DEV_LIST_MENU = 32779, CMD_RESET_SERIAL = 32864;

using testsupport::read_bytes;
using testsupport::write_file;

// Builds a full default image in a fresh workspace under the given name and returns its raw bytes.
// The tests write these bytes to disk as a well-formed file that carries the signature.
bytes default_image(const std::string& name)
{
    config_workspace ws;
    build_default_config(ws);
    ws.config.set_name(name);
    return bytes(ws.config.raw.begin(), ws.config.raw.end());
}

TEST_F(SettingsFiles, SaveThenLoadIsByteExactAndCarriesThePageEdits)
{
    // Every byte in play, reserved ones included: a random image with the
    // signature, as the pages leave it after a load and the stores.
    std::mt19937 rng(8);
    // A fixed seed keeps the run repeatable. Because every byte is random, a byte the save or load
    // dropped would show up as a mismatch.
    for (auto& b : dlg().config().raw)
        b = static_cast<uint8_t>(rng());
    // Random bytes would almost surely lack the signature, and the later load would refuse the
    // file without it.
    dlg().config().set_magic();
    // Pushes the random image into the pages. The save stores the pages back first, so the file
    // holds what the pages keep of the image.
    dlg().reload_pages();
    dlg().base_page()->grid()->set_text(0, 1, "saved-name"); // an edit on a page, not yet stored

    const fs::path file = data_.path() / "out.dev";
    // The fake file dialog answers the next request with this path and records the request in
    // file_requests.
    fake_.file_answers.push_back(path_utf8(file));
    ASSERT_TRUE(dlg().send_command(CMD_SAVE_DEV_LIST_MENU));
    ASSERT_EQ(fake_.file_requests.size(), 1u);
    EXPECT_FALSE(fake_.file_requests[0].open);
    EXPECT_EQ(fake_.file_requests[0].proposed_name, "saved-name.dev") << "the stored name is proposed";
    EXPECT_EQ(fake_.file_requests[0].default_ext, "dev");
    const bytes saved = read_bytes(file);
    ASSERT_EQ(saved.size(), DEVICE_CONFIG_SIZE);
    // Compared with the image after the save, since the save stored the unsaved name edit into it
    // first.
    EXPECT_EQ(saved, bytes(dlg().config().raw.begin(), dlg().config().raw.end()));
    EXPECT_EQ(dlg().last_path(), file.string());

    // The reset makes the image differ from the file, so matching bytes after the load come from
    // the load itself.
    on_reset_defaults(dlg());
    ASSERT_NE(bytes(dlg().config().raw.begin(), dlg().config().raw.end()), saved);
    fake_.file_answers.push_back(path_utf8(file));
    ASSERT_TRUE(dlg().send_command(CMD_LOAD_DEV_LIST_MENU));
    EXPECT_EQ(bytes(dlg().config().raw.begin(), dlg().config().raw.end()), saved);
    EXPECT_EQ(dlg().base_page()->grid()->text(0, 1), "saved-name") << "pages reloaded";
    bool listed = false;
    for (int r = 0; r < devices_ctrl()->row_count(); ++r)
        listed = listed || devices_ctrl()->text(r, VIEW_COL_NAME) == "saved-name";
    EXPECT_TRUE(listed) << "the name is shown in the device list";
}

TEST_F(SettingsFiles, LoadRefusesFilesWithoutTheSignature)
{
    const bytes good = default_image("loaded");
    bytes one_bit = good;
    // Flipping the top bit of byte 47, inside the signature, checks that a single-bit difference
    // is refused.
    one_bit[47] ^= 0x80;
    struct load_case {
        const char* what;
        bytes content;
        bool accepted;
    };
    // The 47-byte file stops before byte 47 of the signature. The 100-byte file keeps the whole
    // signature and is taken, with the rest of the image zero-filled.
    const load_case cases[] = {
        {"one bit of the signature", one_bit, false},
        {"47 bytes", bytes(good.begin(), good.begin() + 47), false},
        {"empty", {}, false},
        {"100 bytes with the signature", bytes(good.begin(), good.begin() + 100), true},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from defaults plus an unstored page edit, so a refusal can be shown to
        // change neither the image nor the page.
        on_reset_defaults(dlg());
        dlg().base_page()->grid()->set_text(0, 1, "page-edit");
        dlg().set_text(MAIN_ID_STATUS, "");
        const auto before = dlg().config().raw;
        const fs::path file = data_.path() / "in.dev";
        write_file(file, c.content);
        fake_.file_answers.push_back(path_utf8(file));
        ASSERT_TRUE(dlg().send_command(CMD_LOAD_DEV_LIST_MENU));
        if (c.accepted) {
            EXPECT_EQ(drv().text(MAIN_ID_STATUS), "");
            // The file's bytes, zeros behind them, then what the loads did.
            device_config expect;
            // The expected result comes from the same path a real load takes: the file's bytes,
            // then a page reload and store.
            std::copy(c.content.begin(), c.content.end(), expect.raw.begin());
            dlg().config() = expect;
            dlg().reload_pages();
            const auto loaded_expect = dlg().config().raw;
            // The same path is queued again and the load runs from defaults, so the compared
            // result does not depend on the first load.
            fake_.file_answers.push_back(path_utf8(file));
            on_reset_defaults(dlg());
            ASSERT_TRUE(dlg().send_command(CMD_LOAD_DEV_LIST_MENU));
            EXPECT_EQ(dlg().config().raw, loaded_expect);
            EXPECT_EQ(dlg().base_page()->grid()->text(0, 1), "loaded");
        } else {
            EXPECT_EQ(drv().text(MAIN_ID_STATUS), "读取设备配置MAGIC错误");
            EXPECT_EQ(dlg().config().raw, before);
            EXPECT_EQ(dlg().base_page()->grid()->text(0, 1), "page-edit");
        }
    }
    // A file that cannot be opened, and a cancelled dialog: nothing at all.
    const auto before = dlg().config().raw;
    dlg().set_text(MAIN_ID_STATUS, "");
    // A missing file and a cancelled dialog must leave both the image and the status text as they
    // were.
    fake_.file_answers.push_back(path_utf8(data_.path() / "missing.dev"));
    ASSERT_TRUE(dlg().send_command(CMD_LOAD_DEV_LIST_MENU));
    ASSERT_TRUE(dlg().send_command(CMD_LOAD_DEV_LIST_MENU)); // no answer queued: cancel
    EXPECT_EQ(dlg().config().raw, before);
    EXPECT_EQ(drv().text(MAIN_ID_STATUS), "");
}

TEST_F(SettingsFiles, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const bytes old_content = default_image("old-file");
    struct failure {
        const char* what;
        bool needs_unprivileged;
        bool needs_modes, needs_size_limit;
        std::function<void(const fs::path& dir)> arrange, undo;
    };
    // Owned outside the cases so the size-limit case's arrange and undo lambdas can create and
    // drop it by reference.
    std::unique_ptr<testsupport::file_size_limit> limit;
    const failure cases[] = {
        {"read-only folder", true, true, false,
         [](const fs::path& d) { fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec); },
         [](const fs::path& d) { fs::permissions(d, fs::perms::owner_all); }},
        {"write fails part-way", false, false, true,
         [&](const fs::path&) { limit = std::make_unique<testsupport::file_size_limit>(4096); },
         [&](const fs::path&) { limit.reset(); }},
    };
    for (const failure& c : cases) {
        SCOPED_TRACE(c.what);
        // Root ignores folder permission bits, so the read-only case could not fail there.
        if (c.needs_unprivileged && testsupport::running_privileged()) {
            std::cout << "[ note ] " << c.what << ": not checked as root\n";
            continue;
        }
        if (c.needs_modes && !testsupport::posix_file_modes()) {
            std::cout << "[ note ] " << c.what << ": not checked where folders have no POSIX modes\n";
            continue;
        }

        const fs::path dir = data_.path() / "target";
        fs::create_directories(dir);
        const fs::path file = dir / "keep.dev";
        write_file(file, old_content);
        dlg().set_text(MAIN_ID_STATUS, "");
        c.arrange(dir);
        // When no limit could be set, undo and remove the folder before skipping, so the next case
        // starts clean.
        if (c.needs_size_limit && !limit->active()) {
            std::cout << "[ note ] " << c.what << ": not checked where file sizes cannot be limited\n";
            c.undo(dir);
            fs::remove_all(dir);
            continue;
        }
        fake_.file_answers.push_back(path_utf8(file));
        ASSERT_TRUE(dlg().send_command(CMD_SAVE_DEV_LIST_MENU));
        // Undone before reading, so the folder can be read and removed and the limit cannot hit
        // the test's own file access.
        c.undo(dir);
        EXPECT_EQ(read_bytes(file), old_content);
        EXPECT_EQ(drv().text(MAIN_ID_STATUS), "保存设备配置文件失败");
        size_t entries = 0;
        // Only keep.dev may remain. Any temporary file the failed save created beside it must have
        // been removed.
        for (const auto& e : fs::directory_iterator(dir)) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u) << "no temporary file left";
        fs::remove_all(dir);
    }
}

TEST_F(SettingsFiles, DatabaseSaveStaysInTheDataFolder)
{
    dlg().base_page()->grid()->set_text(0, 1, "db-name");
    struct name_case {
        const char* name;
        const char* file;
    };
    // Each slash and backslash becomes '_'. "../../escape" keeps its dots and gives
    // ".._.._escape.dev", while ".." alone gives "_.dev".
    const name_case cases[] = {
        {"RK7300-PN", "RK7300-PN.dev"},
        {"../../escape", ".._.._escape.dev"},
        {"a\\b/c", "a_b_c.dev"},
        {"..", "_.dev"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save_dev_file_to_database(dlg(), c.name), 1);
        const fs::path file = data_.path() / c.file;
        const bytes saved = read_bytes(file);
        EXPECT_EQ(saved, bytes(dlg().config().raw.begin(), dlg().config().raw.end()));
        // The file takes its name from the argument, but the image's name comes from the page edit
        // stored before the save.
        EXPECT_EQ(dlg().config().name(), "db-name") << "the pages were stored first";
    }
    // No traversal case may create a file in the folder above the data folder.
    EXPECT_FALSE(fs::exists(data_.path().parent_path() / "escape.dev"));
}

TEST_F(SettingsFiles, SerialResetKeepsTheTcpPortsAndThePages)
{
    serial_channel_table& t = dlg().workspace().serial_channels;
    // Starting from a count of 3 shows the reset restoring the count to 11.
    t.set_count(3);
    for (size_t i = 0; i < SCT_PORTS; ++i) {
        // Non-default values and TCP ports 5000+i on every port make the reset's changes and what
        // it keeps visible.
        t.entry(i).set({static_cast<uint8_t>(20 + i), 0, 3, 115200, 7, 2, 2, 99});
        t.set_tcp_port(i, static_cast<uint16_t>(5000 + i));
    }
    // COM1 inside the image gets distinct values, held by the pages after the reload and store, to
    // show that the reset leaves the image alone.
    cfg_com1(dlg().config()).set({0, 0, 1, 19200, 7, 2, 1, 50});
    dlg().reload_pages();
    dlg().store_pages();
    const auto image_before = dlg().config().raw;

    ASSERT_TRUE(dlg().send_command(CMD_RESET_SERIAL));
    EXPECT_EQ(t.count(), 11u);
    for (size_t i = 0; i < SCT_PORTS; ++i) {
        SCOPED_TRACE(i);
        // Each port returns to the same defaults, except that its first field becomes its own
        // index i.
        EXPECT_EQ(t.entry(i).get(), (serial_port_values{static_cast<uint8_t>(i), 2, 0, 9600, 8, 1, 0, 5}));
        EXPECT_EQ(t.tcp_port(i), 5000 + i);
    }
    EXPECT_EQ(dlg().config().raw, image_before) << "COM1..COM3 inside the image keep what the pages held";
    EXPECT_EQ(cfg_com1(dlg().config()).baud(), 19200u);
}

} // namespace
} // namespace fetest
