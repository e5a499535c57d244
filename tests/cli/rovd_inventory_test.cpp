// rovd inventory against simulated devices on their own loopback addresses,
// run as the real program: one row per device in the order given, failures
// as rows with their texts, the settings CRC equal exactly where the images
// are, and each output form parsed back.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "cli/cli_inventory.h"
#include "config/image_fields.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"

#ifdef QT_CORE_LIB
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#endif

namespace clitest {
namespace {

using namespace std::chrono_literals;

// CRC-16/MODBUS bit by bit (0xA001 reflected, init 0xFFFF), as a CRC tool
// prints it ("123456789" gives 4B37).
std::string expected_crc(const device_config& cfg)
{
    // The sum covers every byte of the raw image, so any changed byte, named field or not, can
    // change the CRC.
    uint16_t crc = 0xFFFF;
    for (uint8_t b : cfg.raw) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    char buf[8];
    // "%04X" gives four uppercase hex digits, zero-padded; the 8-byte buffer holds them and the
    // NUL.
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(crc));
    return buf;
}

// The test's own reading of the CSV output: cells, quotes doubled inside
// quoted cells, CR LF line ends.
std::vector<std::vector<std::string>> parse_csv(const std::string& text)
{
    // rows starts with one empty row, which the first cell is added to. A new row is opened only
    // after each CR LF.
    std::vector<std::vector<std::string>> rows(1);
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes, two quotes in a row are one literal quote. For example, "x""y" reads as
        // x"y.
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            cell += '"';
            ++i;
        } else if (c == '"') {
            // Quote characters only switch the quoted state and are never kept in the cell.
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            rows.back().push_back(cell);
            cell.clear();
        } else if (!quoted && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(cell);
            cell.clear();
            rows.emplace_back();
            ++i;
        } else {
            cell += c;
        }
    }
    // Text ending in CR LF leaves an empty row after it, which is dropped here.
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

class RovdInventory : public ::testing::Test {
protected:
    void start(size_t n)
    {
        ASSERT_TRUE(devices.start(linktest::current_test_key(), n)) << "no loopback addresses free";
        for (size_t i = 0; i < n; ++i)
            devices[i].dev.edit([&](sim::device_state& s) {
                s.image = bytes_of(common);
                // Every device gets the same image but its own version, so each row's version
                // shows which device answered it.
                s.version = "RK7300 V2.0." + std::to_string(i);
            });
    }
    std::vector<std::string> addresses()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < devices.size(); ++i)
            out.push_back(devices[i].address);
        return out;
    }
    static device_config image_named(const std::string& name, const char* type = nullptr)
    {
        device_config cfg = factory_workspace().config;
        cfg.set_name(name);
        if (type) {
            // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and
            // can only be used in functions that return void.
            EXPECT_TRUE(set_image_field(cfg, "profinet.device_type", type).ok);
        }
        return cfg;
    }

    // common is set before any start() call, because start copies it into every device.
    const device_config common = image_named("line");
    testsupport::temp_dir dir;
    sim::fleet devices;
};

// Twenty devices; three fail, each its own way, and none holds up the others.
TEST_F(RovdInventory, TwentyDevicesThreeFailingEachARowWithItsText)
{
    start(20);
    // Each failing device is set to a different index, so a row in the wrong order or a failure
    // leaking into a neighbour shows as a mismatch.
    constexpr size_t REFUSES = 3, SILENT = 8, HANGS_UP = 13, OTHER_NAME = 5, OTHER_TYPE = 17;
    const char* other_type = "RK7308    8DI/8DQ/8AI/4AQ";
    devices[REFUSES].dev.edit([](sim::device_state& s) { s.password = "not-this"; });
    devices[SILENT].dev.edit([](sim::device_state& s) { s.silent = true; });
    devices[HANGS_UP].dev.edit([](sim::device_state& s) { s.hang_up = true; });
    const device_config renamed = image_named("line-b"), retyped = image_named("line", other_type);
    devices[OTHER_NAME].dev.edit([&](sim::device_state& s) { s.image = bytes_of(renamed); });
    devices[OTHER_TYPE].dev.edit([&](sim::device_state& s) { s.image = bytes_of(retyped); });

    std::vector<std::string> args{"inventory"};
    for (const std::string& a : addresses())
        args.push_back(a);
    args.push_back("--csv");
    const auto t0 = std::chrono::steady_clock::now();
    // The password is one that REFUSES's "not-this" does not match.
    const auto r = rovd(args, {"ROVD_PASSWORD=wrong"});
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(r.status, 1) << r.err;
    // The silent device costs its login query's 10 s and the read's 5 s,
    // on one worker while the others go on; nothing waits longer.
    EXPECT_LT(took, 25s);

    const auto rows = parse_csv(r.out);
    // One header row plus one row per device, in the order the addresses were given.
    ASSERT_EQ(rows.size(), 21u) << r.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"mac", "address", "name", "version", "device_type", "crc", "ok",
                                                 "status", "status_code"}));
    const std::string crc_common = expected_crc(common);
    // The two changed images must sum differently from common, or the crc column could not tell
    // them apart.
    EXPECT_NE(expected_crc(renamed), crc_common);
    EXPECT_NE(expected_crc(retyped), crc_common);
    for (size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::string>& row = rows[i + 1];
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[0], ""); // a loopback peer has no neighbour entry
        EXPECT_EQ(row[1], devices[i].address);
        if (i == REFUSES || i == SILENT || i == HANGS_UP) {
            const std::string text = i == REFUSES ? "密码更新错误" : "读取设备配置错误";
            const std::string code = i == REFUSES ? "login_refused" : "read_failed";
            // A failed device's row keeps only its address, ok "0", its text and its code. No
            // field is guessed or carried over from another row.
            EXPECT_EQ(row, (std::vector<std::string>{"", devices[i].address, "", "", "", "", "0", text, code}));
            continue;
        }
        const device_config& held = i == OTHER_NAME ? renamed : i == OTHER_TYPE ? retyped : common;
        EXPECT_EQ(row[2], i == OTHER_NAME ? "line-b" : "line");
        EXPECT_EQ(row[3], "RK7300 V2.0." + std::to_string(i));
        EXPECT_EQ(row[4], i == OTHER_TYPE ? other_type : "RK7304    16DI/14DQ/4AI");
        EXPECT_EQ(row[5], expected_crc(held));
        EXPECT_EQ(row[6], "1");
        EXPECT_EQ(row[7], "读取OK");
        EXPECT_EQ(row[8], "read_ok");
    }
    // Nothing was written to any device.
    for (size_t i = 0; i < 20; ++i)
        for (uint32_t code : devices.codes(i))
            EXPECT_NE(code, 5u) << i;
}

// The cells of a table line that begin at the terminal columns `starts`
// (a CJK ideograph, three bytes from 0xE4, takes two columns), without
// their padding; empty when a start falls inside a character or in the
// padding of the cell before, where the columns would not line up.
std::vector<std::string> cells_at(const std::string& line, const std::vector<size_t>& starts)
{
    // One entry per terminal column. The second column of a wide character holds npos, so a cell
    // cannot start there.
    std::vector<size_t> byte_at; // the byte offset of each terminal column's character
    for (size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        // The UTF-8 length comes from the lead byte: below 0x80 one byte, from 0xC0 two, from 0xE0
        // three, from 0xF0 four.
        const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        byte_at.push_back(i);
        // "一号线" is three 3-byte characters from 0xE4, so it gives six columns: byte offsets i, i+3
        // and i+6, each followed by npos.
        if (b >= 0xE4 && b <= 0xE9)
            byte_at.push_back(std::string::npos);
        i += len;
    }
    std::vector<std::string> cells;
    for (size_t k = 0; k < starts.size(); ++k) {
        // Returns empty when a start is past the line's end, falls on a wide character's second
        // column, lands on padding, or follows a non-space. The last case means two cells run
        // together with no gap.
        if (starts[k] >= byte_at.size() || byte_at[starts[k]] == std::string::npos || line[byte_at[starts[k]]] == ' ' ||
            (starts[k] > 0 && line[byte_at[starts[k] - 1]] != ' '))
            return {};
        const size_t from = byte_at[starts[k]];
        // A cell runs to the next cell's start, or to the line's end for the last cell. The
        // trailing padding is then trimmed.
        const size_t to = k + 1 < starts.size() ? byte_at[starts[k + 1]] : line.size();
        std::string cell = line.substr(from, to - from);
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
    }
    return cells;
}

// The table has the CSV file's columns in its order (its ok column aside),
// and they line up with a name in wide characters.
TEST_F(RovdInventory, TableColumnsAreTheCsvColumnsLinedUp)
{
    start(3);
    const device_config wide = image_named("一号线");
    devices[0].dev.edit([&](sim::device_state& s) { s.image = bytes_of(wide); });
    devices[2].dev.edit([](sim::device_state& s) { s.hang_up = true; });
    std::vector<std::string> args{"inventory"};
    for (const std::string& a : addresses())
        args.push_back(a);
    // One job gives a fixed order of work. Appending --csv to the same args makes both runs ask
    // the same devices.
    args.push_back("--jobs");
    args.push_back("1");
    const auto table = rovd(args, {"ROVD_PASSWORD="});
    args.push_back("--csv");
    const auto csv = rovd(args, {"ROVD_PASSWORD="});
    EXPECT_EQ(table.status, 1) << table.err;

    std::vector<std::vector<std::string>> want = parse_csv(csv.out);
    ASSERT_EQ(want.size(), 4u) << csv.out;
    for (auto& row : want) {
        ASSERT_EQ(row.size(), 9u);
        // The table has no status_code or ok column and shows "-" for an empty cell, so the CSV
        // rows are reduced to match.
        row.pop_back();             // status_code
        row.erase(row.begin() + 6); // ok
        for (std::string& cell : row)
            if (cell.empty())
                cell = "-";
    }
    std::istringstream lines(table.out);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    ASSERT_EQ(got.size(), 4u) << table.out;
    std::vector<size_t> starts;
    // The header is ASCII only, so each name's byte offset in it is also its terminal column.
    for (const std::string& name : want[0])
        starts.push_back(got[0].find(name));
    EXPECT_EQ(cells_at(got[0], starts), want[0]);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(cells_at(got[i], starts), want[i]) << table.out;
    // Checks that the wide name did reach the table, so the alignment above was tested with wide
    // characters.
    EXPECT_EQ(want[1][2], "一号线");
}

TEST_F(RovdInventory, JsonAndTableOfTheSameDevices)
{
    start(3);
    devices[1].dev.edit([](sim::device_state& s) { s.hang_up = true; });
    std::vector<std::string> args{"inventory"};
    for (const std::string& a : addresses())
        args.push_back(a);
    args.push_back("--jobs");
    // Two jobs for three devices, so the hung device runs beside another while the rows stay in
    // address order.
    args.push_back("2");
    const auto table = rovd(args, {"ROVD_PASSWORD="});
    EXPECT_EQ(table.status, 1) << table.err;
    std::istringstream lines(table.out);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    ASSERT_EQ(got.size(), 4u) << table.out;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::istringstream f(got[i + 1]);
        std::string mac, address, name;
        // Whitespace splitting works for the first three columns only because "-", the address and
        // "line" contain no spaces.
        f >> mac >> address >> name;
        EXPECT_EQ(mac, "-");
        EXPECT_EQ(address, devices[i].address);
        EXPECT_EQ(name, i == 1 ? "-" : "line");
        EXPECT_NE(got[i + 1].find(i == 1 ? "读取设备配置错误" : "读取OK"), std::string::npos) << got[i + 1];
    }

    args.push_back("--json");
    const auto json = rovd(args, {"ROVD_PASSWORD="});
    EXPECT_EQ(json.status, 1) << json.err;
#ifdef QT_CORE_LIB
    // The CLI's JSON is checked by an independent parser when Qt is available.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.out));
    ASSERT_TRUE(doc.isObject()) << json.out;
    // The default of true makes a missing or non-boolean "ok" fail the check.
    EXPECT_FALSE(doc["ok"].toBool(true));
    const QJsonArray rows = doc["devices"].toArray();
    ASSERT_EQ(rows.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject o = rows[i].toObject();
        // QJsonObject keeps its keys sorted, so this compares the set of keys and not their order
        // in the output.
        EXPECT_EQ(o.keys(),
                  (QStringList{"address", "crc", "device_type", "mac", "name", "ok", "status", "status_code", "version"}));
        EXPECT_EQ(o["status_code"].toString().toStdString(), i == 1 ? "read_failed" : "read_ok");
        // The empty MAC that the CSV prints as "" is null in JSON. A failed device's crc is also
        // null.
        EXPECT_TRUE(o["mac"].isNull());
        EXPECT_EQ(o["address"].toString().toStdString(), devices[static_cast<size_t>(i)].address);
        EXPECT_EQ(o["ok"].toBool(), i != 1);
        if (i == 1) {
            EXPECT_TRUE(o["crc"].isNull());
            EXPECT_EQ(o["status"].toString(), QString::fromUtf8("读取设备配置错误"));
        } else {
            EXPECT_EQ(o["crc"].toString().toStdString(), expected_crc(common));
            EXPECT_EQ(o["version"].toString().toStdString(), "RK7300 V2.0." + std::to_string(i));
        }
    }
#else
    // Without Qt, only the 27-byte start of the object is checked.
    EXPECT_EQ(json.out.substr(0, 27), "{\"ok\": false, \"devices\": [\n");
#endif
}

TEST_F(RovdInventory, TargetsFileGivesTheAddressColumnOnly)
{
    start(2);
    const auto targets = dir.path() / "plant.csv";
    // Columns that are no fields are not read.
    std::ofstream(targets, std::ios::binary) << "address,hall,\"note, free\"\r\n" << devices[1].address << ",B,\"x\"\"y\"\r\n"
                           << devices[0].address << ",A,\n";
    const auto r = rovd({"inventory", "--targets", targets.string(), "--csv"}, {"ROVD_PASSWORD="});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = parse_csv(r.out);
    // The rows follow the targets file's order, device 1 before device 0, and not the devices' own
    // order.
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[1][1], devices[1].address);
    EXPECT_EQ(rows[2][1], devices[0].address);
}

TEST_F(RovdInventory, UsageErrorsReachNoDevice)
{
    start(1);
    const std::string a = devices[0].address;
    const auto dup = dir.path() / "dup.csv";
    // The same address twice, which the --targets case below refuses as "named twice".
    std::ofstream(dup) << "address\n" << a << "\n" << a << "\n";
    struct usage_case {
        std::vector<std::string> args;
        const char* err_has;
    };
    const usage_case cases[] = {
        {{"inventory"}, "usage: rovd inventory"},
        {{"inventory", a, "--targets", dup.string()}, "usage: rovd inventory"},
        {{"inventory", a, "--jobs", "0"}, "--jobs takes a number from 1 to 64"},
        {{"inventory", a, "--jobs", "65"}, "--jobs takes a number from 1 to 64"},
        {{"inventory", a, "--csv", "--json"}, "--csv and --json"},
        {{"inventory", "--targets", dup.string()}, "is named twice"},
        {{"inventory", "127.0.0.256"}, "not an IPv4 address"},
        {{"inventory", a, "--yes"}, "takes no --yes"},
    };
    for (const usage_case& c : cases) {
        SCOPED_TRACE(c.err_has);
        const auto r = rovd(c.args, {"ROVD_PASSWORD="});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // No usage error may send any request to the device.
    EXPECT_TRUE(devices.codes(0).empty());
}

TEST(ArpTable, MacOfACompleteEntryOnly)
{
    const std::string table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.20     0x1         0x2         c2:46:00:0a:0b:0c     *        eth0\n"
        "192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.2      0x1         0x6         c2:46:00:00:00:02     *        eth1\n";
    struct arp_case {
        uint32_t addr;
        bool found;
        mac_address mac;
    };
    const arp_case cases[] = {
        {0xC0A80114, true, {0xC2, 0x46, 0x00, 0x0A, 0x0B, 0x0C}},
        {0xC0A80115, false, {}}, // still incomplete
        {0xC0A80102, true, {0xC2, 0x46, 0x00, 0x00, 0x00, 0x02}}, // not the prefix of .20/.21
        {0xC0A80116, false, {}},
    };
    for (const arp_case& c : cases) {
        SCOPED_TRACE(c.addr);
        // got starts zeroed, and is compared only for the entries expected to be found.
        mac_address got{};
        EXPECT_EQ(arp_table_mac(table, c.addr, &got), c.found);
        if (c.found) {
            EXPECT_EQ(got, c.mac);
        }
    }
    mac_address untouched{};
    // An empty table finds nothing and returns false.
    EXPECT_FALSE(arp_table_mac("", 0xC0A80114, &untouched));
}

} // namespace
} // namespace clitest
