// rovd_sim's per-device options: the address, the password and the upload
// faults they set up, and the arguments that are refused.
#include <gtest/gtest.h>

#include "tests/sim/sim_upload_faults.h"

namespace {

TEST(SimUploadOptions, DeviceArgumentsGiveAddressPasswordAndFaults)
{
    sim::device_options o;
    std::string error;
    // The text is an address followed by comma-separated key=value options; each of the four fault
    // keys adds one fault on file data, in the order written, so the indexes below follow the
    // string.
    ASSERT_TRUE(sim::parse_device_options("127.0.0.3,password=pw,withhold-ack=5,close-at=2,other-reply=1,push-at=0",
                                          &o, &error))
        << error;
    EXPECT_EQ(o.addr, 127u << 24 | 3u);
    EXPECT_EQ(o.password, "pw");
    ASSERT_EQ(o.faults.size(), 4u);
    for (const sim::fault& f : o.faults)
        EXPECT_EQ(f.on_code, sim::SIM_CMD_FILE_DATA);
    EXPECT_TRUE(o.faults[0].silence);
    EXPECT_EQ(o.faults[0].at, 5);
    EXPECT_TRUE(o.faults[1].close);
    EXPECT_EQ(o.faults[1].at, 2);
    ASSERT_EQ(o.faults[2].before.size(), 1u);
    EXPECT_EQ(o.faults[2].before[0].kind, sim::step::frame);
    // other-reply puts one frame before the reply, and that frame's first four bytes, read
    // little-endian, are 0x8006.
    EXPECT_EQ(sim::get_le32(o.faults[2].before[0].data.data()), 0x8006u);
    ASSERT_EQ(o.faults[3].before.size(), 1u);
    EXPECT_EQ(o.faults[3].before[0].kind, sim::step::push);
    EXPECT_FALSE(o.corrupt_write_at.has_value());

    // The same options object is parsed again: the faults from the first string are gone, so a
    // parse replaces what it fills rather than adding to it.
    ASSERT_TRUE(sim::parse_device_options("127.0.0.4,corrupt-write=6617", &o, &error)) << error;
    EXPECT_EQ(o.corrupt_write_at, 6617u);
    EXPECT_TRUE(o.faults.empty());

    ASSERT_TRUE(sim::parse_device_options("127.0.0.5,new-version=RK7300 V2.0", &o, &error)) << error;
    EXPECT_EQ(o.version_after_restart, "RK7300 V2.0");
    // Without store-ms the value stays 0.
    EXPECT_EQ(o.store_ms, 0);

    ASSERT_TRUE(sim::parse_device_options("127.0.0.6,store-ms=20", &o, &error)) << error;
    EXPECT_EQ(o.store_ms, 20);

    // Each is refused and must give a reason: an address outside 127.x or with an octet over 255,
    // a negative or non-numeric count, an empty value, an unknown key, corrupt-write one past the
    // accepted 6617, store-ms over 10000, and an empty string.
    for (const char* bad : {"10.0.0.1", "127.0.0.300", "127.0.0.2,withhold-ack=-1", "127.0.0.2,withhold-ack=x",
                            "127.0.0.2,password=", "127.0.0.2,speed=9", "127.0.0.2,corrupt-write=6618",
                            "127.0.0.2,corrupt-write=", "127.0.0.2,new-version=", "127.0.0.2,store-ms=10001",
                            "127.0.0.2,store-ms=", ""}) {
        std::string why;
        EXPECT_FALSE(sim::parse_device_options(bad, &o, &why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

} // namespace
