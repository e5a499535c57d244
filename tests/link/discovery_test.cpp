// The discovery datagrams byte by byte, and the reply filter, against the
// simulated device's own builder of replies.
#include <gtest/gtest.h>

#include <functional>

#include "link/discovery.h"
#include "tests/link/test_identity.h"

namespace {

bool parse(const sim::bytes& b, device_info* out)
{
    return parse_discovery_reply(b.data(), b.size(), out);
}

TEST(DiscoveryDatagrams, SearchIsTheBareHeader)
{
    // The search datagram is exactly 20 bytes: a 16-byte magic followed by the search command in
    // the last four bytes.
    const discovery_search s = make_discovery_search();
    const uint8_t expected[20] = {0x91, 0x78, 0x46, 0x23, 0xD3, 0xAB, 0x00, 0x23, 0xEE, 0x65,
                                  0xE9, 0xC2, 0x1C, 0x20, 0xF3, 0x79, // magic
                                  0x55, 0x23, 0x00, 0x00};            // DISC_CMD_SEARCH
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.end()), std::vector<uint8_t>(expected, expected + 20));
}

TEST(DiscoveryDatagrams, NewAddressForTheAssignment)
{
    struct row {
        uint32_t adapter, expected;
    } rows[] = {
        {0x0A000007, 0x0A000008}, // 10.0.0.7 -> 10.0.0.8
        {0xC0A801FE, 0xC0A80102}, // 192.168.1.254 -> 192.168.1.2
        {0xC0A801FF, 0xC0A80100}, // .255 wraps to .0, which is kept
        {0xC0A80100, 0xC0A80101},
    };
    // Only the last octet differs between adapter and expected address in every row.
    for (const row& r : rows)
        EXPECT_EQ(assign_new_address(r.adapter), r.expected) << ipv4_text(r.adapter);
}

TEST(DiscoveryDatagrams, AssignWordChosenByLabel)
{
    // The TAP word is chosen when the label contains "TAP-Windows Adapter V9", even with text
    // before or after it. A V8 adapter gets the plain word.
    EXPECT_EQ(assign_command_for_label("eth0==<10.0.0.7>"), DISC_CMD_ASSIGN_IP);
    EXPECT_EQ(assign_command_for_label("TAP-Windows Adapter V9==<10.8.0.2>"), DISC_CMD_ASSIGN_IP_TAP);
    EXPECT_EQ(assign_command_for_label("My TAP-Windows Adapter V9 #2==<10.8.0.2>"), DISC_CMD_ASSIGN_IP_TAP);
    EXPECT_EQ(assign_command_for_label("TAP-Windows Adapter V8==<10.8.0.2>"), DISC_CMD_ASSIGN_IP);
}

TEST(DiscoveryReplyFilter, TableOfReplies)
{
    struct row {
        const char* what;
        std::function<void(sim::disc_identity&)> fault;
        bool accepted;
    };
    // Each row alters a valid identity. A reply is accepted only with the reply word, at least 20
    // bytes and an intact magic: 19 bytes fails, 20 passes.
    std::vector<row> rows = {
        {"valid", [](sim::disc_identity&) {}, true},
        {"wrong word", [](sim::disc_identity& i) { i.word = 0x4356; }, false},
        {"search word", [](sim::disc_identity& i) { i.word = DISC_CMD_SEARCH; }, false},
        {"1 byte", [](sim::disc_identity& i) { i.length = 1; }, false},
        {"19 bytes", [](sim::disc_identity& i) { i.length = 19; }, false},
        {"20 bytes", [](sim::disc_identity& i) { i.length = 20; }, true},
        {"40 bytes", [](sim::disc_identity& i) { i.length = 40; }, true},
        {"200 bytes", [](sim::disc_identity& i) { i.length = 200; }, true},
    };
    // Adds one row per magic byte index 0 to 15, so a check that skipped any single byte would let
    // that row through.
    for (int b = 0; b < 16; ++b)
        rows.push_back({"magic byte", [b](sim::disc_identity& i) { i.corrupt_magic_byte = b; }, false});

    for (size_t k = 0; k < rows.size(); ++k) {
        sim::disc_identity id = test_identity(0x21, "dev-a");
        rows[k].fault(id);
        device_info info;
        // Filled with 0xEE so that a parse writing too little shows up.
        info.bytes.fill(0xEE);
        EXPECT_EQ(parse(sim::disc_reply_bytes(id), &info), rows[k].accepted) << rows[k].what << " #" << k;
    }
}

TEST(DiscoveryReplyFilter, ShortReplyIsZeroFilled)
{
    sim::disc_identity id = test_identity(0x22, "dev-b");
    id.length = 40; // header and address, no MAC, no name
    device_info info;
    info.bytes.fill(0xEE);
    ASSERT_TRUE(parse(sim::disc_reply_bytes(id), &info));
    // The address ends in the 0x22 passed to test_identity, and the reply's bytes from 40 on are
    // missing.
    EXPECT_EQ(info.ipv4(), 0xC0A80122u);
    EXPECT_EQ(info.mac(), (mac_address{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(info.name(), "");
    // Bytes the reply did not carry must be zero, not the 0xEE fill.
    for (size_t i = 40; i < DEVICE_INFO_SIZE; ++i)
        EXPECT_EQ(info.bytes[i], 0) << i;
}

TEST(DiscoveryReplyFilter, LongReplyKeepsTheFirst79Bytes)
{
    sim::disc_identity id = test_identity(0x23, "dev-c");
    id.length = 300;
    sim::bytes b = sim::disc_reply_bytes(id);
    // b[78] is the last byte of the 79-byte record and b[79] the first beyond it. The parse must
    // keep the first and drop the second.
    b[78] = 0x5A;
    b[79] = 0xA5; // beyond the record
    device_info info;
    ASSERT_TRUE(parse(b, &info));
    EXPECT_EQ(std::vector<uint8_t>(info.bytes.begin(), info.bytes.end()), sim::bytes(b.begin(), b.begin() + 79));
    EXPECT_EQ(info.name(), "dev-c");
}

TEST(DiscoveryReplyFilter, NameIsReadWithinItsField)
{
    sim::disc_identity id = test_identity(0x24, "");
    id.name_field = sim::bytes(32, 'N'); // no terminator in the field
    sim::bytes b = sim::disc_reply_bytes(id);
    b[78] = 'X'; // the byte after the field must not join the name
    device_info info;
    ASSERT_TRUE(parse(b, &info));
    // name() stops at the field's 32 bytes even when no terminator is found in the field.
    EXPECT_EQ(info.name(), std::string(32, 'N'));
}

TEST(DiscoveryReplyFilter, DeviceInfoFromAConnectionIsTakenUnchecked)
{
    sim::disc_identity id = test_identity(0x25, "dev-d");
    id.corrupt_magic_byte = 3;
    id.word = 0x1234;
    id.length = 50;
    const sim::bytes b = sim::disc_reply_bytes(id);
    // device_info_from_bytes does not check the magic, word or length. It copies what it gets and
    // zero-fills the rest, so 50 bytes keep only the name's first four characters.
    const device_info info = device_info_from_bytes(b.data(), b.size());
    EXPECT_EQ(info.mac(), id.mac);
    EXPECT_EQ(info.bytes[3], b[3]);
    EXPECT_EQ(info.name(), "dev-"); // the 50 bytes end inside the name
    EXPECT_EQ(info.bytes[50], 0);
}

TEST(DiscoveryText, MacAndAddressTexts)
{
    // Each MAC byte is written as two upper-case hex digits, joined by colons.
    EXPECT_EQ(mac_text({0xC2, 0x46, 0xFF, 0x0A, 0x00, 0x01}), "C2:46:FF:0A:00:01");
    EXPECT_EQ(ipv4_text(0xC0A80102), "192.168.1.2");
    struct row {
        const char* text;
        bool ok;
        mac_address mac;
    } rows[] = {
        {"C2:46:FF:0A:00:01", true, {0xC2, 0x46, 0xFF, 0x0A, 0x00, 0x01}},
        {"c2:46:ff:a:0:1", true, {0xC2, 0x46, 0xFF, 0x0A, 0x00, 0x01}},
        {"C2:46:FF:0A:00", false, {}},
        {"C2-46-FF-0A-00-01", false, {}},
        {"", false, {}},
        {"G2:46:FF:0A:00:01", false, {}},
    };
    for (const row& r : rows) {
        mac_address m{};
        // Accepts six colon-separated hex groups of one or two digits in either case. Dashes, five
        // groups, empty text or a non-hex digit fail. m is compared only when the parse succeeds.
        EXPECT_EQ(parse_mac_text(r.text, &m), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(m, r.mac) << r.text;
        }
    }
}

TEST(DiscoveryText, SetNameCutsAtACharacterBoundary)
{
    device_info info;
    // 10 three-byte characters = 30 bytes, then one more that would need 33.
    std::string name;
    // "设" is three UTF-8 bytes, so eleven of them make 33 bytes.
    for (int i = 0; i < 11; ++i)
        name += "设";
    info.set_name(name);
    EXPECT_EQ(info.name().size(), 30u);
    // The cut falls before the eleventh character rather than inside it, so byte 31 of the field
    // is still zero.
    EXPECT_EQ(info.bytes[device_info::NAME_OFFSET + 31], 0);
}

} // namespace
