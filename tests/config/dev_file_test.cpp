// `.dev` files: byte-exact save and load, and the signature check.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_workspace.h"
#include "config/dev_file.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::read_bytes;
using testsupport::write_file;

// Defaults with every reserved stretch of the image filled with a pattern, as
// an image from a newer device may carry.
device_config image_with_reserved_bytes()
{
    config_workspace ws;
    build_default_config(ws);
    device_config& c = ws.config;
    // Each row is an offset into the image and a byte count. Offsets are plain numbers; 1852 +
    // 4464 counts from the section that starts at 1852, which gives 6316.
    const struct {
        size_t off, n;
    } reserved[] = {{80, 72},   {217, 81},   {303, 2},    {372, 1},          {389, 1},
                    {399, 1},   {410, 6},    {480, 1},    {515, 2},          {520, 139},
                    {670, 32},  {1585, 267}, {1868, 12},  {1852 + 4464, 1},  {6588, 30}};
    // One counter runs across every stretch, so the filled bytes go 1, 2, … 255 and then wrap back
    // to 1 (1 + 255 % 255), never 0. Each filled byte therefore differs from a zeroed default.
    unsigned v = 0;
    for (const auto& r : reserved)
        for (size_t i = 0; i < r.n; ++i)
            c.set_u8(r.off + i, static_cast<uint8_t>(1 + v++ % 255));
    // Reserved bytes reached through the section views and the image's last byte get marks too, so
    // a save that dropped them would show.
    cfg_rtu_channel(c, 0).set_u8(RTU_RESERVED, 0xAB);
    cfg_net_module(c, 7).set_u8(NETM_RESERVED + 63, 0xCD);
    c.set_u8(DEVICE_CONFIG_SIZE - 1, 0xFF);
    return c;
}

class dev_files : public ::testing::Test {
protected:
    testsupport::temp_dir dir;
};

TEST_F(dev_files, save_writes_exactly_the_image_and_load_gives_it_back)
{
    const device_config img = image_with_reserved_bytes();
    fs::path file = dir.path() / "box.dev";
    // dev_file_write gives 1 on success and -1 on failure.
    ASSERT_EQ(dev_file_write(file, img), 1);

    std::vector<uint8_t> on_disk = read_bytes(file);
    ASSERT_EQ(on_disk.size(), DEVICE_CONFIG_SIZE);
    // The file holds exactly the image, reserved bytes included, and nothing around it.
    EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), img.raw.begin()));

    device_config loaded;
    // A fill unlike the image, so any byte the load left unwritten would break the equality.
    loaded.raw.fill(0x5A);
    ASSERT_EQ(dev_file_read(file, &loaded), dev_read_result::ok);
    EXPECT_TRUE(loaded == img);
}

TEST_F(dev_files, save_replaces_an_existing_file_and_leaves_no_temporary)
{
    fs::path file = dir.path() / "box.dev";
    // The old file is larger than the image, so a save that only overwrote from the start would
    // leave 9000 bytes behind.
    write_file(file, std::vector<uint8_t>(9000, 0x11));
    device_config img = image_with_reserved_bytes();
    ASSERT_EQ(dev_file_write(file, img), 1);
    EXPECT_EQ(read_bytes(file).size(), DEVICE_CONFIG_SIZE);
    // The saved file must be the folder's only entry.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(dev_files, save_into_a_missing_folder_fails)
{
    device_config img = image_with_reserved_bytes();
    EXPECT_EQ(dev_file_write(dir.path() / "no-such-folder" / "box.dev", img), -1);
}

TEST_F(dev_files, missing_file_cannot_be_opened_and_leaves_the_image)
{
    device_config c;
    // A known fill, to show that a failed open writes nothing into the image.
    c.raw.fill(0x33);
    EXPECT_EQ(dev_file_read(dir.path() / "absent.dev", &c), dev_read_result::cannot_open);
    EXPECT_EQ(c.u8(0), 0x33);
}

// One row per file: its bytes and what the load must make of them.
struct magic_case {
    std::string name;
    std::vector<uint8_t> bytes;
    dev_read_result want;
};

std::vector<uint8_t> signed_bytes(size_t n)
{
    // A running pattern of i * 7 + 3, wrapping past 255, so every offset holds a byte of its own.
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    // The guard cuts the signature short on small files: at 47 bytes its last byte is never
    // written.
    for (size_t i = 0; i < 16 && 32 + i < n; ++i)
        b[32 + i] = device_config_magic[i];
    return b;
}

std::vector<magic_case> magic_cases()
{
    std::vector<magic_case> cases;
    cases.push_back({"full image", signed_bytes(DEVICE_CONFIG_SIZE), dev_read_result::ok});
    // 16 signature bytes times 3 masks gives 48 files, each with one signature byte changed.
    for (size_t i = 0; i < 16; ++i) {
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            auto b = signed_bytes(DEVICE_CONFIG_SIZE);
            b[32 + i] ^= mask;
            cases.push_back({"byte " + std::to_string(32 + i) + " xor " + std::to_string(mask), b,
                             dev_read_result::bad_magic});
        }
    }
    cases.push_back({"empty file", {}, dev_read_result::bad_magic});
    // 47 bytes ends one byte inside the signature and is refused. 48 is the shortest file
    // accepted, and 7000 runs past the image's size.
    cases.push_back({"47 bytes", signed_bytes(47), dev_read_result::bad_magic});
    cases.push_back({"48 bytes", signed_bytes(48), dev_read_result::ok});
    cases.push_back({"7000 bytes", signed_bytes(7000), dev_read_result::ok});
    return cases;
}

TEST_F(dev_files, signature_table)
{
    for (const magic_case& mc : magic_cases()) {
        SCOPED_TRACE(mc.name);
        fs::path file = dir.path() / "case.dev";
        write_file(file, mc.bytes);

        device_config c;
        c.raw.fill(0xEE);
        ASSERT_EQ(dev_file_read(file, &c), mc.want);
        if (mc.want != dev_read_result::ok) {
            // A refused file changes nothing.
            EXPECT_TRUE(std::all_of(c.raw.begin(), c.raw.end(), [](uint8_t b) { return b == 0xEE; }));
            continue;
        }
        // The first 6618 bytes of the file, zeros past a short file's end.
        size_t kept = std::min(mc.bytes.size(), DEVICE_CONFIG_SIZE);
        EXPECT_TRUE(std::equal(mc.bytes.begin(), mc.bytes.begin() + kept, c.raw.begin()));
        EXPECT_TRUE(std::all_of(c.raw.begin() + kept, c.raw.end(), [](uint8_t b) { return b == 0; }));
    }
}

} // namespace
