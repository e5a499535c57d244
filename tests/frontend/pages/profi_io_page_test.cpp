// The PROFINET-IO page: the grid, serial ports and RTU rows between the
// image and the cells, the device-type change, and the page's controls.
#include <cstring>
#include <functional>

#include "config/option_text.h"
#include "frontend/pages/profi_io_grid.h"
#include "frontend/pages/profi_io_tables.h"
#include "frontend/pages/rtu_table_commands.h"
#include "tests/frontend/profi_io_fixture.h"

namespace {

using profi_io_test::page_fixture;
using profi_io_test::P;

// ---------------------------------------------------------------- images

void set_rtu(device_config& c, size_t i, uint8_t station, uint8_t function, uint16_t addr, uint16_t count,
             uint8_t flags, uint8_t port, const char* name)
{
    // r is a const handle, but its setters still write record i inside c.
    const rtu_channel r = cfg_rtu_channel(c, i);
    r.set_station(station);
    r.set_function(function);
    r.set_address(addr);
    r.set_quantity(count);
    r.set_flags(flags);
    r.set_port(port);
    r.set_name(name);
}

void set_counts(device_config& c, const device_type_io_counts& n)
{
    // The count fields are written in device_type_io_counts order: di, dout, ai, ao, ti, weigh,
    // pulse.
    c.set_u8(P + PIO_DI_COUNT, n.di);
    c.set_u8(P + PIO_DO_COUNT, n.dout);
    c.set_u8(P + PIO_AI_COUNT, n.ai);
    c.set_u8(P + PIO_AO_COUNT, n.ao);
    c.set_u8(P + PIO_TI_COUNT, n.ti);
    c.set_u8(P + PIO_WEIGH_COUNT, n.weigh);
    c.set_u8(P + PIO_PULSE_COUNT, n.pulse);
}

// What the store writes for a network module the image does not use.
void net_module_placeholders(device_config& c)
{
    for (size_t k = 0; k < NET_MODULE_COUNT; ++k) {
        const net_module_entry m = cfg_net_module(c, k);
        if (m.type() >= 1 && m.type() <= 63)
            continue;
        m.set_type(0);
        m.set_name(c_format("Name%zu", k + 1));
        m.set_ipv4(NETM_ADDR, 192, 10, 10, static_cast<uint8_t>(101 + k));
        m.set_ipv4(NETM_MASK, 255, 255, 255, 0);
    }
}

// Every field the page edits at a valid value of its own, written by raw
// image offset so the layout itself is checked: COM1 in its order (baud at
// image byte 1855), COM2 in the other order.
void every_field(device_config& c)
{
    // Each value differs from its default, so a field the load or store drops or misplaces shows
    // up as a byte difference.
    c.set_name("站点-7");
    c.set_u8(P + PIO_FIELDBUS_ENABLE, 0);
    c.set_u8(P + PIO_DEVICE_TYPE, 31);
    c.set_u8(P + PIO_NET_MODE, 1);
    c.set_u8(P + PIO_STREAM_CLOSE, 0);
    c.set_u16(P + PIO_IO_UPDATE_MS, 1234);
    c.set_u16(P + PIO_IO_SAMPLE_MS, 2345);
    // Distinct counts; the case's rewrites replace them with type 31's defaults, because the load
    // writes the device type's counts.
    set_counts(c, {3, 4, 5, 6, 7, 9, 11});
    c.set_u8(P + PIO_AO_TYPE, 3);
    c.set_u8(P + PIO_TC_TYPE, 8);
    c.set_u16(P + PIO_RTU_TIMEOUT_MS, 777);
    c.set_u8(P + PIO_WEIGH_OUTPUT, 1);
    c.set_u8(P + PIO_DI_FILTER_MS, 250);
    c.set_u8(P + PIO_OUTPUT_CLOSE, 0);
    c.set_u8(P + PIO_MBTCP_ENABLE, 1);
    c.set_u16(P + PIO_MBTCP_PORT, 5020);
    c.set_u8(P + PIO_MBTCP_UNIT, 9);
    const uint8_t mext[6] = {1, 5, 10, 20, 29, 30};
    for (size_t m = 0; m < 6; ++m)
        c.set_u8(P + PIO_MEXT_TYPES + m, mext[m]);
    // The per-index values differ (10+i, 30+i), so an element read or written at the wrong offset
    // shows up.
    for (size_t i = 0; i < 16; ++i) {
        c.set_u8(P + PIO_AI_FILTER + i, static_cast<uint8_t>(10 + i));
        c.set_u8(P + PIO_TI_FILTER + i, static_cast<uint8_t>(30 + i));
    }
    for (size_t i = 0; i < 96; ++i) {
        c.set_u8(P + PIO_MEXT_AI_FILTER + i, static_cast<uint8_t>(50 + i));
        c.set_u8(P + PIO_MEXT_TI_FILTER + i, static_cast<uint8_t>(150 + i));
    }
    for (size_t k = 0; k < NET_MODULE_COUNT; ++k) {
        const net_module_entry m = cfg_net_module(c, k);
        // Types 7, 14, … stay within 1..63 for the eight modules, so the store keeps them instead
        // of writing placeholders.
        m.set_type(static_cast<uint16_t>(7 * (k + 1)));
        m.set_name(c_format("模块%zu", k + 1));
        m.set_ipv4(NETM_ADDR, 10, 0, static_cast<uint8_t>(k), 1);
        m.set_ipv4(NETM_MASK, 255, 255, static_cast<uint8_t>(k), 0);
    }
    // COM1, `serial_port_settings` order from P+1.
    c.set_u8(1853, 1);          // port number (no control: kept)
    c.set_u8(1854, 0);          // RS232
    c.set_u32(1855, 115200);    // baud
    c.set_u8(1859, 7);          // data bits
    c.set_u8(1860, 2);          // stop bits
    c.set_u8(1861, 1);          // Odd
    c.set_u16(1862, 321);       // sampling interval
    c.set_u8(1864, 1);          // RTU/Slave
    // COM2, `serial_port_settings_b` order from P+4480.
    c.set_u8(P + 4481, 1);      // RS422
    // COM2's field order differs from COM1's: interface, mode, then baud at P+4483.
    c.set_u8(P + 4482, 3);      // MODBUS/POLLING
    c.set_u32(P + 4483, 19200);
    c.set_u8(P + 4487, 6);
    c.set_u8(P + 4488, 1);
    c.set_u8(P + 4489, 2);      // Even
    c.set_u16(P + 4490, 654);
    c.set_u16(P + PIO_COM1_TCP_PORT, 6001);
    c.set_u16(P + PIO_COM2_TCP_PORT, 6002);
    c.set_u16(P + PIO_RTU_COUNT, 3);
    // The three records differ in station, function, flags and port, so rows that are swapped or
    // merged are detected.
    set_rtu(c, 0, 1, 0, 40001, 10, RTU_FLAG_ENABLED, 0, "电表电流");
    set_rtu(c, 1, 17, 7, 65535, 125, RTU_FLAG_REALTIME_WRITE | RTU_FLAG_PN_POLLING, 2, "flow#2");
    set_rtu(c, 2, 255, 4, 0, 1, RTU_FLAG_ENABLED | RTU_FLAG_PN_POLLING, 1, "温度");
}

// Values outside their lists: the load puts them back to 0 in the image
// (P+4467 and P+4463 allow one past their lists, which shows an empty cell
// and stores 0), and a code without a text of its own ("NI") stores the
// first code with that text.
void out_of_range(device_config& c)
{
    // Each value lies one or more past the end of its list, so the load must replace it.
    c.set_u8(P + PIO_FIELDBUS_ENABLE, 2);
    c.set_u8(P + PIO_DEVICE_TYPE, 72);
    c.set_u8(P + PIO_NET_MODE, 2);
    c.set_u8(P + PIO_STREAM_CLOSE, 9);
    c.set_u8(P + PIO_AO_TYPE, 4);
    c.set_u8(P + PIO_TC_TYPE, 9);
    c.set_u8(P + PIO_WEIGH_OUTPUT, 2);
    c.set_u8(P + PIO_OUTPUT_CLOSE, 2);
    c.set_u8(P + PIO_MBTCP_ENABLE, 200);
    c.set_u8(P + PIO_MEXT_TYPES + 0, 31);
    c.set_u8(P + PIO_MEXT_TYPES + 5, 32);
    cfg_net_module(c, 0).set_type(64);
    cfg_net_module(c, 1).set_type(0x0105);
    c.set_u16(P + PIO_RTU_COUNT, 1);
    set_rtu(c, 0, 3, 8, 10, 2, RTU_FLAG_ENABLED, 3, "x");
}
// Builds the image that load + store of out_of_range() is expected to leave: every listed byte
// back to 0.
void out_of_range_rewrites(device_config& c)
{
    for (size_t f : {PIO_FIELDBUS_ENABLE, PIO_DEVICE_TYPE, PIO_NET_MODE, PIO_STREAM_CLOSE, PIO_AO_TYPE, PIO_TC_TYPE,
                     PIO_WEIGH_OUTPUT, PIO_OUTPUT_CLOSE, PIO_MBTCP_ENABLE, PIO_MEXT_TYPES, PIO_MEXT_TYPES + 5})
        c.set_u8(P + f, 0);
    // Device type 0 brings its own defaults, and the load writes them into the count fields.
    set_counts(c, {16, 14, 4, 0, 0, 0, 0});
    // Module types 64 and 0x0105 lie outside 1..63, so both modules get type 0 and their
    // placeholders.
    cfg_net_module(c, 0).set_type(0);
    cfg_net_module(c, 1).set_type(0);
    net_module_placeholders(c);
    // RTU port 3 stores 0, and function 8 stores 2, as described above out_of_range().
    cfg_rtu_channel(c, 0).set_port(0);
    cfg_rtu_channel(c, 0).set_function(2);
}

// setup shapes the image before the load; rewrites applies the same edits to a copy to form the
// expected result.
struct image_case {
    const char* what;
    std::function<void(device_config&)> setup;
    std::function<void(device_config&)> rewrites; // what load + store is documented to change
};

const image_case IMAGE_CASES[] = {
    {"defaults", [](device_config&) {}, net_module_placeholders},
    {"every field at its own value", every_field,
     [](device_config& c) { set_counts(c, *device_type_io_for(31)); }},
    {"values outside their lists", out_of_range, out_of_range_rewrites},
    {"an NI device type", [](device_config& c) { c.set_u8(P + PIO_DEVICE_TYPE, 66); },
     [](device_config& c) {
         // Code 66 is one of the "NI" codes 64..69, so the store writes 64, the first code with
         // that text.
         c.set_u8(P + PIO_DEVICE_TYPE, 64);
         net_module_placeholders(c);
     }},
};

// Reports at most eight differing bytes, each with its absolute offset and its offset from P; e.g.
// byte 1855 prints as "[1855 (P+3)]".
std::string first_differences(const device_config& got, const device_config& want)
{
    std::string s;
    int shown = 0;
    for (size_t i = 0; i < DEVICE_CONFIG_SIZE && shown < 8; ++i)
        if (got.raw[i] != want.raw[i]) {
            // Bytes before P print a negative P offset, hence the signed ptrdiff_t and %td.
            s += c_format(" [%zu (P+%td)] %u, want %u;", i, static_cast<ptrdiff_t>(i) - 1852, got.raw[i], want.raw[i]);
            ++shown;
        }
    return s;
}

using ProfiIoPage = page_fixture;

TEST_F(ProfiIoPage, LoadThenStoreKeepsEveryByteButTheDocumentedRewrites)
{
    for (const image_case& c : IMAGE_CASES) {
        // Each case starts from a fresh default image, so one case's bytes cannot leak into the
        // next.
        build_default_config(ws());
        // A reserved byte and a field without an editor come back as they were.
        cfg().set_u8(P + 20, 0xA5);
        cfg().set_u8(P + PIO_AO_TYPE2, 3);
        c.setup(cfg());
        // want is taken before the load, because the load itself writes counts into the image.
        device_config want = cfg();
        c.rewrites(want);
        page->load_config();
        // store_config reports 1 on each case here.
        EXPECT_EQ(page->store_config(), 1);
        // The whole image is compared, not only the fields the page shows.
        EXPECT_TRUE(cfg() == want) << c.what << ":" << first_differences(cfg(), want);
    }
}

TEST_F(ProfiIoPage, SerialPortsShowTheirOwnFieldOrder)
{
    every_field(cfg());
    page->load_config();
    struct shown {
        int id;
        const char* text;
    };
    // Each pair is a control id and the text it should show after the load of every_field().
    const shown cases[] = {
        {1012, "RS232"}, {1007, "115200"}, {1008, "7"}, {1009, "2"}, {1010, "Odd"}, {1059, "321"}, {1020, "RTU/Slave"},
        {1060, "6001"},  {3015, "RS422"},  {3016, "19200"}, {3017, "6"}, {3018, "1"}, {1018, "Even"}, {3020, "654"},
        {3019, "MODBUS/POLLING"}, {3021, "6002"},
    };
    for (const shown& s : cases) {
        EXPECT_EQ(page->text(s.id), s.text) << "control " << s.id;
        EXPECT_TRUE(drive->shown(s.id)) << "control " << s.id;
    }
    EXPECT_EQ(page->text(PIO_ID_NAME_EDIT), "站点-7");

    // Edits go back into each port's own order.
    ASSERT_TRUE(drive->set_text(3016, "38400"));
    ASSERT_TRUE(drive->select_combo(3015, 2));
    ASSERT_TRUE(drive->set_text(1007, "9600"));
    // Text that does not parse as a port number leaves COM1's TCP port at 6001.
    ASSERT_TRUE(drive->set_text(1060, "not a port"));
    page->store_config();
    // Each edit lands in its own port's layout: COM2 baud at P+4483, COM2 interface at P+4481,
    // COM1 baud at raw 1855.
    EXPECT_EQ(cfg().u32(P + 4483), 38400u);
    EXPECT_EQ(cfg().u8(P + 4481), 2);
    EXPECT_EQ(cfg().u32(1855), 9600u);
    EXPECT_EQ(cfg().u16(P + PIO_COM1_TCP_PORT), 6001) << "unparsable text leaves the field";
}

TEST_F(ProfiIoPage, SerialListWithoutSelectionKeepsTheImageByte)
{
    // Bytes with no entry in their lists load with no selection (-1), and the store then leaves
    // each byte as it was.
    cfg().set_u8(P + PIO_COM1 + SPS_INTERFACE, 7);
    cfg().set_u8(P + PIO_COM1 + SPS_PARITY, 0x33);
    cfg().set_u8(P + PIO_COM2 + SPSB_MODE, 9);
    page->load_config();
    EXPECT_EQ(page->combo_sel(1012), -1);
    page->store_config();
    EXPECT_EQ(cfg().u8(P + PIO_COM1 + SPS_INTERFACE), 7);
    EXPECT_EQ(cfg().u8(P + PIO_COM1 + SPS_PARITY), 0x33);
    EXPECT_EQ(cfg().u8(P + PIO_COM2 + SPSB_MODE), 9);
}

TEST_F(ProfiIoPage, DeviceTypeChangeSetsCountsAndResetsTheFilterRows)
{
    page->load_config();
    // Non-default cell values, so the reset that follows a type change can be seen.
    grid().set_text(GRID_ROW_RTU_TIMEOUT, 1, "999");
    grid().set_text(GRID_ROW_DI_FILTER, 1, "77");
    grid().set_text(GRID_ROW_AI_FILTER, 1, "<1>");
    const device_config before = cfg();

    // Picks entry 20 from the device-type row's drop-down, as a user would.
    pick(PIO_ID_GRID, GRID_ROW_DEVICE_TYPE, 1, 20);
    EXPECT_EQ(cell(GRID_ROW_DEVICE_TYPE), "PW7309W    8WH");
    EXPECT_EQ(cfg().u8(P + PIO_DEVICE_TYPE), 20);
    // The count rows follow the same order as device_type_io_counts; type 20's {0,0,0,0,0,8,0}
    // puts 8 in row 13 (weigh).
    const int rows[] = {6, 7, 8, 10, 12, 13, 14};
    const char* want[] = {"0", "0", "0", "0", "0", "0", "8"};
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(cell(rows[i]), want[i]) << "row " << rows[i];
    const device_type_io_counts counts{cfg().u8(P + PIO_DI_COUNT), cfg().u8(P + PIO_DO_COUNT),
                                       cfg().u8(P + PIO_AI_COUNT), cfg().u8(P + PIO_AO_COUNT),
                                       cfg().u8(P + PIO_TI_COUNT), cfg().u8(P + PIO_WEIGH_COUNT),
                                       cfg().u8(P + PIO_PULSE_COUNT)};
    EXPECT_EQ(counts, (device_type_io_counts{0, 0, 0, 0, 0, 8, 0}));
    // A type change resets the RTU timeout to 300, the DI filter to 0 and every filter row to
    // sixteen <0> entries.
    EXPECT_EQ(cell(GRID_ROW_RTU_TIMEOUT), "300");
    EXPECT_EQ(cell(GRID_ROW_DI_FILTER), "0");
    const std::string zeros = "<0><0><0><0><0><0><0><0><0><0><0><0><0><0><0><0>";
    EXPECT_EQ(cell(GRID_ROW_AI_FILTER), zeros);
    EXPECT_EQ(cell(GRID_ROW_TI_FILTER), zeros);
    for (int r = GRID_ROW_MEXT_FILTERS_FIRST; r <= GRID_ROW_MEXT_FILTERS_LAST; ++r)
        EXPECT_EQ(cell(r), zeros) << "row " << r;
    // Only the type and the counts reached the image; the rest waits for a store.
    device_config want_image = before;
    want_image.set_u8(P + PIO_DEVICE_TYPE, 20);
    set_counts(want_image, {0, 0, 0, 0, 0, 8, 0});
    EXPECT_TRUE(cfg() == want_image) << first_differences(cfg(), want_image);

    // Choosing the same type again changes nothing.
    grid().set_text(GRID_ROW_RTU_TIMEOUT, 1, "555");
    grid().set_text(GRID_ROW_AI_FILTER, 1, "<9>");
    pick(PIO_ID_GRID, GRID_ROW_DEVICE_TYPE, 1, 20);
    EXPECT_EQ(cell(GRID_ROW_RTU_TIMEOUT), "555");
    EXPECT_EQ(cell(GRID_ROW_AI_FILTER), "<9>");
    EXPECT_TRUE(cfg() == want_image);

    // A drop-down change on another row is no device-type change.
    pick(PIO_ID_GRID, 15, 1, 3);
    EXPECT_EQ(cell(GRID_ROW_RTU_TIMEOUT), "555");
}

TEST_F(ProfiIoPage, LoadSetsTheCountsOfTheDeviceType)
{
    cfg().set_u8(P + PIO_DEVICE_TYPE, 3);
    // Counts far from type 3's defaults, so the load's overwrite of both the cells and the image
    // is visible.
    set_counts(cfg(), {99, 98, 97, 96, 95, 94, 93});
    page->load_config();
    const int rows[] = {6, 7, 8, 10, 12, 13, 14};
    const char* want[] = {"8", "8", "8", "4", "0", "0", "0"};
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(cell(rows[i]), want[i]) << "row " << rows[i];
    EXPECT_EQ(cfg().u8(P + PIO_DI_COUNT), 8) << "written into the image";

    // Codes without defaults keep whatever counts the image holds.
    for (unsigned code : {64u, 69u}) {
        cfg().set_u8(P + PIO_DEVICE_TYPE, static_cast<uint8_t>(code));
        set_counts(cfg(), {1, 2, 3, 4, 5, 6, 7});
        page->load_config();
        EXPECT_EQ(cell(6), "1") << code;
        EXPECT_EQ(cell(13), "7") << code;
    }
}

TEST_F(ProfiIoPage, FilterAndNumberRowsStoreOnlyWhatParses)
{
    page->load_config();
    struct cell_case {
        int row;
        const char* text;
        size_t field;
        std::vector<uint8_t> want; // the field's bytes after the store
    };
    // The default AI filter is sixteen 5s, which is also what the load shows in row 9.
    const std::vector<uint8_t> defaults_ai(16, 5);
    std::vector<uint8_t> sixteen;
    std::string sixteen_text;
    for (int i = 0; i < 16; ++i) {
        // Values 1, 17, …, 241 written as "< 1>", so a space inside the brackets must be accepted.
        sixteen.push_back(static_cast<uint8_t>(i * 16 + 1));
        sixteen_text += c_format("< %d>", i * 16 + 1);
    }
    // Fifteen entries, or a stray character between entries, keep the default filter. "70000"
    // stores 70000 − 65536 = 4464 = 0x1170, little-endian {0x70, 0x11}. " 300x" stores 300 mod 256
    // = 44.
    const cell_case cases[] = {
        {9, "<1><2><3><4><5><6><7><8><9><10><11><12><13><14><15>", PIO_AI_FILTER, defaults_ai},
        {9, "<1><2><3><4><5><6><7><8>x<9><10><11><12><13><14><15><16>", PIO_AI_FILTER, defaults_ai},
        {9, sixteen_text.c_str(), PIO_AI_FILTER, sixteen},
        {4, "abc", PIO_IO_UPDATE_MS, {5, 0}},
        {4, "70000", PIO_IO_UPDATE_MS, {0x70, 0x11}},
        {23, " 300x", PIO_MBTCP_UNIT, {44}},
    };
    for (const cell_case& c : cases) {
        build_default_config(ws());
        page->load_config();
        grid().set_text(c.row, 1, c.text);
        page->store_config();
        // Only want.size() bytes at P + field are compared: 16 for a filter, 2 for the update
        // period, 1 for the unit.
        const std::vector<uint8_t> got(cfg().raw.begin() + P + c.field, cfg().raw.begin() + P + c.field + c.want.size());
        EXPECT_EQ(got, c.want) << "row " << c.row << " \"" << c.text << "\"";
    }
}

TEST_F(ProfiIoPage, NetworkModuleWithoutTypeShowsItsPlaceholders)
{
    // Module index 2 occupies grid rows 52..55 (42 + 5·2) and its placeholders are "Name3" and
    // 192.10.10.103.
    const net_module_entry m = cfg_net_module(cfg(), 2);
    // 57 and 58 are unused codes that show "NULL" as 0 does: one store
    // leaves what a second one would (it wrote the old name under type 0).
    for (uint16_t type : {0, 57, 58}) {
        m.set_type(type);
        m.set_name("old name");
        // A real-looking name and address that the placeholders must replace.
        m.set_ipv4(NETM_ADDR, 1, 2, 3, 4);
        page->load_config();
        EXPECT_EQ(cell(52), "NULL");
        EXPECT_EQ(cell(53), "Name3") << "type " << type;
        EXPECT_EQ(cell(54), "192.10.10.103");
        EXPECT_EQ(cell(55), "255.255.255.0");
        page->store_config();
        EXPECT_EQ(m.type(), 0);
        EXPECT_EQ(m.name(), "Name3") << "type " << type;
        EXPECT_EQ(m.addr(), (std::array<uint8_t, 4>{192, 10, 10, 103}));
        // A second load and store must leave the image exactly as the first store did.
        const device_config once = cfg();
        page->load_config();
        page->store_config();
        EXPECT_TRUE(cfg() == once) << "type " << type << ": " << first_differences(cfg(), once);
    }

    // Unparsable addresses store the fallbacks.
    grid().set_text(54, 1, "1.2.3");
    grid().set_text(55, 1, "mask");
    page->store_config();
    EXPECT_EQ(m.addr(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(m.mask(), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST_F(ProfiIoPage, NamesAreReadWithinTheirFieldsAndCutAtCharacters)
{
    // Fields filled to their last byte, no terminator, a three-byte
    // character across the limit: the text ends before that character.
    const std::string net_name = std::string(29, 'a') + "中"; // bytes 29..31
    const net_module_entry m = cfg_net_module(cfg(), 0);
    m.set_type(1);
    // Exactly 32 bytes are copied, so the name field has no terminator.
    std::memcpy(m.data() + NETM_NAME, net_name.data(), 32);
    const std::string rtu_name = std::string(21, 'b') + "中"; // bytes 21..23
    cfg().set_u16(P + PIO_RTU_COUNT, 1);
    std::memcpy(cfg_rtu_channel(cfg(), 0).data() + RTU_NAME, rtu_name.data(), 24);
    // The device name field gets the same 32 bytes; the name edit must show the same cut.
    std::memcpy(cfg().data() + CFG_NAME, net_name.data(), 32);
    page->load_config();
    EXPECT_EQ(cell(43), std::string(29, 'a'));
    EXPECT_EQ(rtu().text(0, RTU_COL_NAME), std::string(21, 'b'));
    EXPECT_EQ(page->text(PIO_ID_NAME_EDIT), std::string(29, 'a'));

    // A long name typed into a cell is stored cut at a character boundary.
    grid().set_text(43, 1, std::string(30, 'c') + "中文");
    page->store_config();
    EXPECT_EQ(m.name(), std::string(30, 'c'));
}

TEST_F(ProfiIoPage, RtuRowsBetweenImageAndTable)
{
    // A count of 200 exceeds the table's limit: the load shows 130 rows and the store writes 130
    // back.
    cfg().set_u16(P + PIO_RTU_COUNT, 200);
    for (size_t i = 0; i < RTU_CHANNEL_MAX; ++i)
        set_rtu(cfg(), i, static_cast<uint8_t>(i), 1, static_cast<uint16_t>(i), 1, 0, 0, "n");
    const device_config before = cfg();
    page->load_config();
    ASSERT_EQ(rtu().row_count(), 130);
    EXPECT_EQ(rtu().text(0, RTU_COL_NUMBER), "1");
    EXPECT_EQ(rtu().text(129, RTU_COL_NUMBER), "130");
    EXPECT_EQ(rtu().text(129, RTU_COL_STATION), "129");
    page->store_config();
    EXPECT_EQ(cfg().u16(P + PIO_RTU_COUNT), 130);
    device_config want = before;
    want.set_u16(P + PIO_RTU_COUNT, 130);
    // Apart from the count, the round trip may only add the network-module placeholders.
    net_module_placeholders(want);
    EXPECT_TRUE(cfg() == want) << first_differences(cfg(), want);

    // A row as the store writes it.
    rtu().delete_all_rows();
    // Five filled records, so it can be seen which records the store rewrites and which it keeps.
    const device_config five = [&] {
        device_config c = cfg();
        for (size_t i = 0; i < 5; ++i)
            set_rtu(c, i, 1, 1, 1, 1, 1, 1, "keep");
        return c;
    }();
    cfg() = five;
    // Starts from the texts of a new row and overrides the cells under test.
    rtu_row_texts t = rtu_first_row();
    t[RTU_COL_NAME] = "a-b\tc";
    t[RTU_COL_ENABLE] = "";
    t[RTU_COL_PORT] = "COM4";
    t[RTU_COL_FUNCTION] = "H05 Write Coil";
    t[RTU_COL_REALTIME] = "Enable";
    t[RTU_COL_STATION] = "258";
    t[RTU_COL_ADDRESS] = "x";
    rtu_table_set_row(rtu(), rtu().append_row(""), t);
    page->store_config();
    const rtu_channel r = cfg_rtu_channel(cfg(), 0);
    // The '-' and the tab in the name are each stored as '#'.
    EXPECT_EQ(r.name(), "a#b#c");
    EXPECT_EQ(r.flags(), RTU_FLAG_REALTIME_WRITE) << "only \"Enable\" sets a bit";
    EXPECT_EQ(r.port(), 0) << "a port text without an entry stores 0";
    EXPECT_EQ(r.function(), 4);
    // 258 stored in 8 bits is 258 − 256 = 2.
    EXPECT_EQ(r.station(), 2) << "258 in 8 bits";
    // "x" does not parse; the record is rebuilt from zero bytes, so the address is 0, not the 1
    // the image held before.
    EXPECT_EQ(r.address(), 0) << "the record starts from zero bytes";
    EXPECT_EQ(cfg().u16(P + PIO_RTU_COUNT), 1);
    EXPECT_EQ(cfg_rtu_channel(cfg(), 1).name(), "keep") << "records past the rows keep their bytes";
}

// A load over a table already filled gives what a load into an empty one
// gives: exactly the image's rows, every cell from its record, no selection,
// and no editor left open to write into a cell afterwards.
TEST_F(ProfiIoPage, LoadOverAFilledTableReplacesEveryRow)
{
    // Checks the row count, each row's number and cells against its record, and that no selection
    // or open editor is left.
    auto expect_table_is_image = [&](int n) {
        ASSERT_EQ(rtu().row_count(), n);
        for (int r = 0; r < n; ++r) {
            const rtu_row_texts want = rtu_record_to_row(cfg_rtu_channel(cfg(), static_cast<size_t>(r)));
            EXPECT_EQ(rtu().text(r, RTU_COL_NUMBER), c_format("%d", r + 1));
            for (int c = 1; c < RTU_COLUMN_COUNT; ++c)
                EXPECT_EQ(rtu().text(r, c), want[c]) << "row " << r << " column " << c;
        }
        EXPECT_TRUE(rtu().selected_rows().empty());
        EXPECT_EQ(rtu().open_editor_widget(), nullptr);
    };
    for (size_t i = 0; i < 8; ++i)
        set_rtu(cfg(), i, static_cast<uint8_t>(7 + i), 3, static_cast<uint16_t>(100 + i), 2, RTU_FLAG_REALTIME_WRITE,
                1, c_format("img%zu", i).c_str());
    // The counts 2, 6, 0, 8, 3 cover shrinking, equal, empty and growing tables against the six
    // rows filled each round.
    for (int n : {2, 6, 0, 8, 3}) {
        // Six rows, row 4 selected and an editor open on row 5: the load must discard all three.
        rtu_rows(6);
        rtu().select_row(4);
        ASSERT_TRUE(drive->double_click_cell(PIO_ID_RTU_TABLE, 5, RTU_COL_NAME));
        ASSERT_NE(rtu().open_editor_widget(), nullptr);
        cfg().set_u16(P + PIO_RTU_COUNT, static_cast<uint16_t>(n));
        page->load_config();
        expect_table_is_image(n);
        page->store_config();
        EXPECT_EQ(cfg().u16(P + PIO_RTU_COUNT), n);
        if (n > 0) {
            // The last row's name "img<n-1>" shows it came from the image, not from the row that
            // was there before.
            EXPECT_EQ(cfg_rtu_channel(cfg(), static_cast<size_t>(n - 1)).name(), c_format("img%d", n - 1));
        }
    }
    // Fewer rows than the image asks for grow to its count.
    rtu_rows(1);
    cfg().set_u16(P + PIO_RTU_COUNT, 4);
    page->load_config();
    expect_table_is_image(4);
}

TEST_F(ProfiIoPage, GridRowsTitlesAndEditors)
{
    ASSERT_EQ(grid().row_count(), PROFI_IO_GRID_ROWS);
    struct title {
        int row;
        const char* text;
    };
    const title titles[] = {
        {0, "允许"}, {2, "Profinet模式///网口扩展模式"}, {9, "模拟输入通道滤波系数"}, {16, "RTU超时时间(毫秒)"},
        {23, "MODBUS-TCP地址"}, {24, "扩展模块1"}, {29, "扩展模块6"}, {30, "扩展模块1模拟滤波系数"},
        {41, "扩展模块6温度滤波系数"}, {42, "网口扩展模块<1>类型"}, {43, "网口扩展模块<1>名称"},
        {79, "网口扩展模块<8>IP"}, {80, "网口扩展模块<8>掩码"},
    };
    for (const title& t : titles)
        EXPECT_EQ(grid().text(t.row, 0), t.text) << "row " << t.row;
    // Rows 46, 51, …, 81 are dash-only separators; each network module takes five rows (type,
    // name, IP, mask, separator) from row 42 + 5k.
    for (int r = 46; r <= 81; r += 5) {
        EXPECT_EQ(grid().text(r, 0).find_first_not_of('-'), std::string::npos) << "row " << r;
        EXPECT_EQ(grid().text(r, 1), grid().text(r, 0)) << "row " << r;
    }
    page->load_config();
    EXPECT_EQ(cell(0), "Enable");
    EXPECT_EQ(cell(1), "RK7304    16DI/14DQ/4AI");
    EXPECT_EQ(cell(9), "<5><5><5><5><5><5><5><5><5><5><5><5><5><5><5><5>");
    EXPECT_EQ(cell(15), " K");
    EXPECT_EQ(cell(22), "502");

    // Row 0 and the separators open nothing; the type rows open their tables.
    for (int r : {0, 46, 81}) {
        ASSERT_TRUE(drive->double_click_cell(PIO_ID_GRID, r, 1));
        EXPECT_EQ(grid().open_editor_widget(), nullptr) << "row " << r;
    }
    const struct {
        int row;
        int entries;
    } lists[] = {{1, 72}, {24, 31}, {42, 64}, {77, 64}, {11, 4}, {15, 9}};
    for (const auto& l : lists) {
        ASSERT_TRUE(drive->double_click_cell(PIO_ID_GRID, l.row, 1));
        auto* box = qobject_cast<QComboBox*>(grid().open_editor_widget());
        ASSERT_NE(box, nullptr) << "row " << l.row;
        EXPECT_EQ(box->count(), l.entries) << "row " << l.row;
        grid().commit();
    }
    ASSERT_TRUE(drive->double_click_cell(PIO_ID_GRID, 43, 1));
    EXPECT_NE(qobject_cast<QLineEdit*>(grid().open_editor_widget()), nullptr);
    grid().commit();
    // The RTU table's option lists are checked by column index: 8 entries in column 4, 3 entries
    // in column 2.
    ASSERT_NE(rtu().option_list(4), nullptr);
    EXPECT_EQ(rtu().option_list(4)->size(), 8u);
    EXPECT_EQ(rtu().option_list(2)->size(), 3u);
}

TEST(ProfiIoTables, EveryDeviceTypeHasItsDefaultsOnce)
{
    EXPECT_EQ(option_count(device_type_table), DEVICE_TYPE_COUNT);
    EXPECT_EQ(option_count(mext_type_table), MEXT_TYPE_COUNT);
    EXPECT_EQ(option_count(netx_type_table), NETX_TYPE_COUNT);
    int seen[DEVICE_TYPE_COUNT] = {};
    // Negative entries in a codes list are skipped; each non-negative code must occur in exactly
    // one defaults entry.
    for (size_t i = 0; i < device_type_io_defaults_count; ++i)
        for (int16_t c : device_type_io_defaults[i].codes)
            if (c >= 0) {
                ASSERT_LT(static_cast<size_t>(c), DEVICE_TYPE_COUNT);
                ++seen[c];
            }
    for (unsigned code = 0; code < DEVICE_TYPE_COUNT; ++code) {
        // Codes 64..69 have no defaults, no counts and the text "NI"; every other code has exactly
        // one defaults entry.
        const bool unused = code >= 64 && code <= 69;
        EXPECT_EQ(seen[code], unused ? 0 : 1) << "code " << code;
        EXPECT_EQ(device_type_io_for(code) == nullptr, unused) << "code " << code;
        EXPECT_EQ(std::string(device_type_table[code]) == "NI", unused) << "code " << code;
    }
    // 72 is one past the table, so there are no defaults for it.
    EXPECT_EQ(device_type_io_for(72), nullptr);
    EXPECT_EQ(*device_type_io_for(56), (device_type_io_counts{8, 8, 0, 0, 0, 4, 0}));
    EXPECT_EQ(*device_type_io_for(26), (device_type_io_counts{0, 0, 0, 0, 0, 0, 8}));
}

TEST_F(ProfiIoPage, ButtonsRegistrationAndHooks)
{
    // The main window reaches its page through its accessor: a child of the
    // window, the one shown.
    EXPECT_EQ(dlg().profi_io_page(), page);
    EXPECT_TRUE(dlg().isAncestorOf(page));
    EXPECT_TRUE(page->isVisibleTo(&dlg()));
    EXPECT_TRUE(drive->shown(PIO_ID_GSDML_BUTTON));
    EXPECT_FALSE(drive->shown(PIO_ID_ESI_BUTTON));
    EXPECT_FALSE(drive->shown(PIO_ID_MODBUS_MODULE_CHECK));
    EXPECT_EQ(page->text(PIO_ID_GSDML_BUTTON), "生成GSDML文件");

    // A page runs the exports it was given; one given none does nothing.
    int gsdml = 0;
    // The first hook handles the GSDML button; the second is left empty.
    quar_dev_profi_io given(dlg(), ws(), {[&](quar_dev_profi_io& p) {
                                              EXPECT_EQ(&p, &given);
                                              ++gsdml;
                                              p.status_printf("%s OK", "x.xml");
                                          },
                                          {}});
    given.create(false);
    ui::test_driver given_drive(given);
    EXPECT_TRUE(given_drive.click(PIO_ID_GSDML_BUTTON));
    // A page built without hooks: clicking GSDML must neither fail nor write a status.
    quar_dev_profi_io bare(dlg(), ws());
    bare.create(false);
    ui::test_driver bare_drive(bare);
    EXPECT_TRUE(bare_drive.click(PIO_ID_GSDML_BUTTON)) << "no hook: nothing happens";
    EXPECT_EQ(gsdml, 1);
    EXPECT_EQ(given.status_text(), "x.xml OK");
    EXPECT_EQ(bare.status_text(), "");

    // The status edit holds at most 767 characters.
    page->status_printf("%s", std::string(2000, 'z').c_str());
    EXPECT_EQ(page->status_text().size(), 767u);

    // Forty characters typed into the name edit give a 31-character description name.
    ASSERT_TRUE(drive->set_text(PIO_ID_NAME_EDIT, std::string(40, 'n')));
    EXPECT_EQ(page->description_name(), std::string(31, 'n'));
}

TEST_F(ProfiIoPage, ContextMenuOnlyOverTheRtuTable)
{
    page->load_config();
    rtu_rows(2);
    // The answer is queued before the menu opens; the fake returns it as the chosen command, which
    // disables both rows.
    fake().popup_answers.push_back(RTU_CMD_DISABLE_ALL);
    ASSERT_TRUE(drive->context_menu(PIO_ID_RTU_TABLE));
    ASSERT_EQ(fake().popups_shown.size(), 1u);
    EXPECT_EQ(fake().popups_shown[0], (std::vector<int>{32837, 32838, 32834, 32859, 32861, 32833, 32836, 32839, 32841,
                                                      32862, 32863}));
    EXPECT_EQ(column(RTU_COL_ENABLE), (std::vector<std::string>{"Disable", "Disable"}));
    ASSERT_TRUE(drive->context_menu(PIO_ID_GRID));
    // Still one popup: a right-click over the grid shows no menu.
    EXPECT_EQ(fake().popups_shown.size(), 1u) << "no menu over the grid";
}

TEST_F(ProfiIoPage, OpenFolderButtonOpensTheDataFolder)
{
    // The button opens exactly one folder, the fixture's temporary data path.
    EXPECT_TRUE(drive->click(PIO_ID_OPEN_FOLDER));
    EXPECT_EQ(fake().opened_folders, (std::vector<std::string>{data_path().string()}));
}

} // namespace
