// The settings backup block: its lines, its three embeddings, the writers'
// room rules and the comment-safe names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "export/backup/backup_block.h"
#include "tests/export/model_fixtures.h"
#include "tests/test_support.h"

using namespace modeltest;

namespace {

std::string repeat_joined(const char* value, int n)
{
    // Joins n copies of value with dots, so ("5", 3) gives 5.5.5 and n of zero gives an empty
    // string.
    std::string s;
    for (int i = 0; i < n; ++i) {
        // Appended piece by piece: a literal + temporary string here made
        // GCC 12 warn (-Wrestrict) about an overlap that cannot happen.
        if (i)
            s += '.';
        s += value;
    }
    return s;
}

// The lines of the default settings, as the block carries them, from the
// start marker to COM2.
std::vector<std::string> default_head()
{
    // Twenty lines: five head lines, six MOAIFL/MOTIFL pairs, then RTU, COM1 and COM2, which is
    // why the first channel line sits at index 20 in the tests below.
    std::vector<std::string> v = {
        "Quarvel Modbus Mdata Backup List xxxx",
        "DEVNM&rk7300$",
        "DEVTP0MEXT0.0.0.0.0.0MODEN0MODPORT502MODADR2DIFL0AOTP0.0IORP5IOSM5",
        "AIFL" + repeat_joined("5", 16),
        "TIFL" + repeat_joined("7", 16),
    };
    for (int m = 0; m < 6; ++m) {
        v.push_back("MOAIFL" + repeat_joined("5", 16));
        v.push_back("MOTIFL" + repeat_joined("7", 16));
    }
    v.push_back("RTUOV300OFFCLOSE1OFFCNNT1");
    v.push_back("COM1TYPE2BAUD9600DT8ST1CHK0STM5MODE0");
    v.push_back("COM2TYPE2BAUD9600DT8ST1CHK0STM5MODE0");
    return v;
}

std::string as_comments(const std::vector<std::string>& contents, int indent)
{
    std::string s;
    for (const std::string& c : contents)
        s += std::string(static_cast<size_t>(indent), ' ') + "<!--" + c + "-->\r\n";
    return s;
}

// The contents of the block's comment lines.
std::vector<std::string> comment_contents(const std::string& text)
{
    std::vector<std::string> v;
    // Each opener is paired with the next closer after it; an opener with no closer ends the scan,
    // so only complete comments are returned.
    for (size_t at = text.find("<!--"); at != std::string::npos; at = text.find("<!--", at + 4)) {
        const size_t end = text.find("-->", at + 4);
        if (end == std::string::npos)
            break;
        v.push_back(text.substr(at + 4, end - at - 4));
    }
    return v;
}

// Runs a writer into an area of `room` bytes pre-filled with 'Z' and returns
// the result; *area gets the area's bytes afterwards.
template <class Writer>
int run_into(size_t room, std::string* area, Writer w)
{
    // Sixteen 'Z' bytes past the room show whether the writer stayed inside it, and whether a
    // refused call wrote anything at all.
    area->assign(room + 16, 'Z');
    return w(area->data(), room);
}

} // namespace

TEST(BackupBlock, EsiEepromOfTheDefaultsByteForByte)
{
    const config_workspace ws = defaults();
    std::vector<std::string> lines = default_head();
    // The ESI variant puts a STATION line before the closing marker; the GSDML list below has
    // none.
    lines.push_back("STATION0");
    lines.push_back("Quarvel Modbus Mdata Backup List yyyy");
    const std::string expected = std::string(16, ' ') + "<Eeprom>\r\n" + as_comments(lines, 20) +
                                 std::string(20, ' ') + "<ByteSize>8192</ByteSize>\r\n" + std::string(20, ' ') +
                                 "<ConfigData>050E03440A0000000000</ConfigData>\r\n" + std::string(16, ' ') +
                                 "</Eeprom>\r\n";
    std::string area;
    const int n = run_into(4000, &area, [&](char* p, size_t room) { return esi_write_eeprom(p, room, ws); });
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    EXPECT_EQ(area.substr(0, expected.size()), expected);
    // The byte right after the reported length is still 'Z', so the return value is exactly the
    // number of bytes written.
    EXPECT_EQ(area[expected.size()], 'Z');
}

TEST(BackupBlock, GsdmlCategoryListOfTheDefaultsByteForByte)
{
    const config_workspace ws = defaults();
    std::vector<std::string> lines = default_head();
    lines.push_back("Quarvel Modbus Mdata Backup List yyyy");
    const std::string expected = std::string(12, ' ') + "<CategoryList>\r\n" + as_comments(lines, 16) +
                                 std::string(16, ' ') +
                                 "<CategoryItem ID=\"ID_Quarvel_REMIO\" TextId=\"RKXXX_IO_MOD\"/>\r\n" +
                                 std::string(12, ' ') + "</CategoryList>\r\n";
    const std::string expected_text = std::string(20, ' ') + "<Text TextId=\"RKXXX_IO_MOD\" Value=\"IOModule\"/>\r\n";
    std::string body(4000, 'Z'), text(300, 'Z');
    // Starting at -7 shows that the writer stores the text length itself.
    int text_bytes = -7;
    const int n = gsdml_write_category_list(body.data(), body.size(), text.data(), text.size(), ws, &text_bytes);
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    EXPECT_EQ(body.substr(0, expected.size()), expected);
    ASSERT_EQ(text_bytes, static_cast<int>(expected_text.size()));
    EXPECT_EQ(text.substr(0, expected_text.size()), expected_text);
    EXPECT_EQ(text[expected_text.size()], 'Z');
}

TEST(BackupBlock, ChannelLinesAndTheVariantsTail)
{
    config_workspace ws = defaults();
    set_channel(ws, 0, {.function = 7, .quantity = 300, .port = 1, .address = 40001, .station = 17, .flags = 5,
                        .name = "flow"});
    set_channel(ws, 1, {.function = 2, .quantity = 1, .name = "t"});
    // High byte 0x12 and low byte 0x34 make station 0x1234, which the ESI tail prints as
    // STATION4660.
    pio(ws).set_u8(PIO_STATION_HIGH, 0x12);
    pio(ws).set_u8(PIO_STATION_LOW, 0x34);
    // Network modules 1 and 3 configured, 2 empty, 4 with a type past 63.
    for (size_t i : {0, 2, 3}) {
        const net_module_entry e = cfg_net_module(ws.config, i);
        e.set_type(i == 3 ? 64 : static_cast<uint16_t>(10 + i));
        e.set_ipv4(NETM_ADDR, 10, 0, 0, static_cast<uint8_t>(i));
        e.set_ipv4(NETM_MASK, 255, 255, 0, 0);
        e.set_name("mod" + std::to_string(i));
    }
    // Flags follow EN, port COM, station ID, the function as two digits CMD, then address,
    // quantity and the name between & and $.
    const std::vector<std::string> channel_lines = {"EN5COM1ID17CMD07REG40001LEN300NAME&flow$",
                                                    "EN1COM0ID1CMD02REG0LEN1NAME&t$"};

    const auto esi = comment_contents(config_backup_block(ws, backup_variant::esi, 20));
    const auto gsdml = comment_contents(config_backup_block(ws, backup_variant::gsdml, 16));
    const auto pid = comment_contents(config_backup_block(ws, backup_variant::gsdml_pid, 16));
    for (const auto* v : {&esi, &gsdml, &pid}) {
        ASSERT_GE(v->size(), 23u);
        EXPECT_EQ(std::vector<std::string>(v->begin() + 20, v->begin() + 22), channel_lines);
    }
    EXPECT_EQ(std::vector<std::string>(esi.begin() + 22, esi.end()),
              (std::vector<std::string>{"STATION4660", "Quarvel Modbus Mdata Backup List yyyy"}));
    // Only the GSDML variant lists network modules: entries 0 and 2 get NETX lines, while the
    // empty entry 1 and entry 3 with type 64 are left out.
    EXPECT_EQ(std::vector<std::string>(gsdml.begin() + 22, gsdml.end()),
              (std::vector<std::string>{
                  "NETXzzToeeSteMEXT0Type10Addr10.0.0.0Mask255.255.0.0Name&mod0$",
                  "NETXzzToeeSteMEXT2Type12Addr10.0.0.2Mask255.255.0.0Name&mod2$",
                  "Quarvel Modbus Mdata Backup List yyyy",
              }));
    EXPECT_EQ(pid.at(22), "Quarvel Modbus Mdata Backup List yyyy");
    // In the PID variant no NETX lines follow the channels; the closing marker comes first and the
    // PID start marker after it.
    EXPECT_EQ(pid.at(23), "Quarvel PID info Mdata Backup List start xxxx");
}

TEST(BackupBlock, NoChannelLeavesCom2NextToTheTail)
{
    const config_workspace ws = defaults();
    const auto esi = comment_contents(config_backup_block(ws, backup_variant::esi, 0));
    // Twenty head lines plus STATION0 and the closing marker make 22; the GSDML variant, without
    // STATION, has 21.
    ASSERT_EQ(esi.size(), 22u);
    EXPECT_EQ(esi[20], "STATION0");
    const auto gsdml = comment_contents(config_backup_block(ws, backup_variant::gsdml, 0));
    ASSERT_EQ(gsdml.size(), 21u);
    EXPECT_EQ(gsdml[20], "Quarvel Modbus Mdata Backup List yyyy");
}

TEST(BackupBlock, PidBlockClampsTheCountInTheTable)
{
    config_workspace ws = defaults();
    pio(ws).set_u8(PIO_DEVICE_TYPE, 70);
    ws.config.set_u8(CFG_PID_ENABLE, 1);
    // Twelve is more than the eight entry lines written below, so writing the block clamps the
    // count.
    ws.pid.set_count(12);
    const pid_entry e = ws.pid.entry(3);
    // Entry 3 gets distinct values, a negative Ki and QMax at 65535 among them, so its line shows
    // every field and the six-decimal float format.
    e.set_f32(PIDE_KP, 1.5f);
    e.set_f32(PIDE_KI, -0.25f);
    e.set_u16(PIDE_QMIN, 10);
    e.set_u16(PIDE_QMAX, 65535);
    e.set_u16(PIDE_TS, 100);
    e.set_u8(PIDE_SCH, 2);
    e.set_u8(PIDE_CCH, 3);
    e.set_u8(PIDE_MODE, 1);

    std::string body(20000, 'Z'), text(300, 'Z');
    int text_bytes = 0;
    const int n = gsdml_write_category_list_pid(body.data(), body.size(), text.data(), text.size(), ws, &text_bytes);
    ASSERT_GT(n, 0);
    EXPECT_EQ(ws.pid.count(), 8); // the clamp stays
    const auto c = comment_contents(body.substr(0, static_cast<size_t>(n)));
    // Twenty head lines and the closing marker make 21, then PID start, PIDEN and PIDMAX, eight
    // entry lines and the end marker: 33, with entry 3 at index 24 + 3 = 27.
    ASSERT_EQ(c.size(), 21u + 3 + 8 + 1);
    EXPECT_EQ(c[22], "PIDEN1");
    EXPECT_EQ(c[23], "PIDMAX8");
    EXPECT_EQ(c[24], "AV20.000000SV60.000000Kp0.000000Ki0.000000Kd0.000000QMin0QMax0Ts0Sch0CCh0Mode0");
    EXPECT_EQ(c[27], "AV20.000000SV60.000000Kp1.500000Ki-0.250000Kd0.000000QMin10QMax65535Ts100Sch2CCh3Mode1");
    EXPECT_EQ(c[32], "Quarvel PID info Mdata Backup List end xxxx");
    EXPECT_EQ(body.find("NETX"), std::string::npos);
    // The CategoryItem follows the PID block.
    EXPECT_LT(body.find("Backup List end xxxx"), body.find("<CategoryItem"));

    ws.pid.set_count(2);
    const auto two = comment_contents(config_backup_block(ws, backup_variant::gsdml_pid, 16));
    // With a count of 2 only two entry lines are written: 21 + 3 + 2 + 1 = 27.
    EXPECT_EQ(two.size(), 21u + 3 + 2 + 1);
}

TEST(BackupBlock, RoomRules)
{
    config_workspace ws = defaults();
    std::string area;
    // Below 2000 bytes the ESI writer returns 0 and leaves the area untouched; 2000 bytes are
    // enough for the defaults.
    EXPECT_EQ(run_into(1999, &area, [&](char* p, size_t r) { return esi_write_eeprom(p, r, ws); }), 0);
    EXPECT_TRUE(area == std::string(1999 + 16, 'Z')) << "the area was written";
    EXPECT_GT(run_into(2000, &area, [&](char* p, size_t r) { return esi_write_eeprom(p, r, ws); }), 0);

    // 130 channels need more than 2000 bytes: the writer reports it and writes
    // nothing rather than a cut element.
    for (size_t k = 0; k < 130; ++k)
        set_channel(ws, k, {.name = "channel" + std::to_string(k)});
    // Here the room meets the 2000-byte minimum but the content does not fit, and the answer is -1
    // rather than 0.
    EXPECT_EQ(run_into(2000, &area, [&](char* p, size_t r) { return esi_write_eeprom(p, r, ws); }), -1);
    EXPECT_TRUE(area == std::string(2000 + 16, 'Z')) << "the area was written";
    const int full = run_into(20000, &area, [&](char* p, size_t r) { return esi_write_eeprom(p, r, ws); });
    ASSERT_GT(full, 2000);
    // Room of exactly the written length is enough and one byte less is refused, so the writer
    // needs no byte past its output.
    EXPECT_EQ(run_into(static_cast<size_t>(full), &area, [&](char* p, size_t r) { return esi_write_eeprom(p, r, ws); }),
              full);
    EXPECT_EQ(run_into(static_cast<size_t>(full) - 1, &area,
                       [&](char* p, size_t r) { return esi_write_eeprom(p, r, ws); }),
              -1);

    std::string big(20000, 'Z'), big_text(300, 'Z');
    int big_text_bytes = 0;
    const int gsdml_full =
        gsdml_write_category_list(big.data(), big.size(), big_text.data(), big_text.size(), ws, &big_text_bytes);
    ASSERT_GT(gsdml_full, 2000);
    struct gsdml_case {
        size_t body_room, text_room;
        bool ok;
    };
    // The body needs at least 2000 bytes and must hold the whole block, and the text area needs at
    // least 200; a refusal on either leaves both areas as they were and sets text_bytes to 0,
    // which is why it starts at 99.
    const gsdml_case cases[] = {{1999, 300, false},
                                {20000, 199, false},
                                {static_cast<size_t>(gsdml_full) - 1, 300, false},
                                {static_cast<size_t>(gsdml_full), 200, true}};
    for (const gsdml_case& c : cases) {
        SCOPED_TRACE("body " + std::to_string(c.body_room) + " text " + std::to_string(c.text_room));
        std::string body(c.body_room, 'Z'), text(c.text_room, 'Z');
        int text_bytes = 99;
        const int n = gsdml_write_category_list(body.data(), body.size(), text.data(), text.size(), ws, &text_bytes);
        if (c.ok) {
            EXPECT_GT(n, 0);
            EXPECT_GT(text_bytes, 0);
            continue;
        }
        EXPECT_EQ(n, -1);
        EXPECT_EQ(text_bytes, 0);
        EXPECT_TRUE(body == std::string(c.body_room, 'Z')) << "the body area was written";
        EXPECT_TRUE(text == std::string(c.text_room, 'Z')) << "the text area was written";
    }
}

TEST(BackupBlock, NamesAreCommentSafeAndBounded)
{
    struct name_case {
        std::string stored;
        std::string written;
    };
    // The device name field is 32 bytes; a field without its zero is read to
    // its end and cut to 31 bytes at a character boundary.
    const std::string han = "\xE6\xB5\x8B"; // a 3-byte character
    // Each "--" has its second dash turned into '#', so a---b becomes a-#-b; '$', which ends a
    // name in its line, and control characters become '#', and a byte that is not valid UTF-8
    // becomes '?'.
    const name_case cases[] = {
        {"a--b", "a-#b"},
        {"a---b", "a-#-b"},
        {"--", "-#"},
        {"x$y$", "x#y#"},
        {"-", "-"},
        {"tab\there", "tab#here"},
        {"bad\xFF", "bad?"},
        {"<&>'\"", "<&>'\""}, // comments need no entities
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.stored);
        config_workspace ws = defaults();
        ws.config.set_name(c.stored);
        set_channel(ws, 0, {.name = c.stored});
        cfg_net_module(ws.config, 0).set_type(1);
        cfg_net_module(ws.config, 0).set_name(c.stored);
        const auto lines = comment_contents(config_backup_block(ws, backup_variant::gsdml, 0));
        EXPECT_EQ(lines[1], "DEVNM&" + c.written + "$");
        EXPECT_EQ(lines[20], "EN1COM0ID1CMD03REG0LEN1NAME&" + c.written + "$");
        EXPECT_EQ(lines[21], "NETXzzToeeSteMEXT0Type1Addr0.0.0.0Mask0.0.0.0Name&" + c.written + "$");
    }

    config_workspace ws = defaults();
    // 11 characters of 3 bytes: 33 bytes with no zero inside the 32-byte field.
    std::string long_name;
    for (int i = 0; i < 11; ++i)
        long_name += han;
    std::memcpy(ws.config.data() + CFG_NAME, long_name.data(), CFG_NAME_SIZE);
    const rtu_channel ch = cfg_rtu_channel(ws.config, 0);
    // Counting one channel makes its line appear even though its other fields print as zeros.
    pio(ws).set_u16(PIO_RTU_COUNT, 1);
    // Raw copies skip the setters' own cutting, so both fields hold bytes with no zero inside.
    std::memcpy(ch.data() + RTU_NAME, long_name.data(), RTU_NAME_SIZE);
    const auto lines = comment_contents(config_backup_block(ws, backup_variant::esi, 0));
    // The 32-byte device name holds ten whole characters and two bytes of the eleventh; cut to 31
    // bytes it keeps ten (30 bytes). The 24-byte channel name holds eight, and 23 bytes keep seven
    // (21 bytes).
    std::string ten, seven;
    for (int i = 0; i < 10; ++i)
        ten += han;
    for (int i = 0; i < 7; ++i)
        seven += han;
    EXPECT_EQ(lines[1], "DEVNM&" + ten + "$");
    EXPECT_EQ(lines[20], "EN0COM0ID0CMD00REG0LEN0NAME&" + seven + "$");
}

TEST(BackupBlock, HostileNamesStillMakeWellFormedXml)
{
    config_workspace ws = defaults();
    // Names full of dashes, comment closers, control bytes and cut UTF-8 sequences must still
    // yield comments an XML parser accepts.
    ws.config.set_name("a--b$-\x01\x1F\xC3(--");
    set_channel(ws, 0, {.name = "-->\x7F\xE6\xB5"});
    set_channel(ws, 1, {.name = "x-"});
    cfg_net_module(ws.config, 4).set_type(3);
    cfg_net_module(ws.config, 4).set_name("<!-- -- -->");
    std::string body(30000, '\0'), text(300, '\0');
    int text_bytes = 0;
    const int n = gsdml_write_category_list(body.data(), body.size(), text.data(), text.size(), ws, &text_bytes);
    ASSERT_GT(n, 0);
    const std::string block = body.substr(0, static_cast<size_t>(n));
    // XML allows no "--" inside a comment and no '-' right before its closer, so each content is
    // checked for both.
    for (const std::string& c : comment_contents(block)) {
        EXPECT_EQ(c.find("--"), std::string::npos) << c;
        EXPECT_NE(c.back(), '-') << c;
    }
    const auto file = testsupport::output_dir("backup") / "hostile_names.xml";
    // The block is wrapped in a root element with an XML declaration so the file parses as a whole
    // document.
    std::ofstream(file, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n" << block << "</r>\r\n";
    std::string log;
    const int rc = testsupport::xml_well_formed(file, &log);
    // A result of -1 means the checker could not be run, so the test is skipped rather than
    // failed.
    if (rc == -1)
        GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(rc, 0) << log << block;
}
