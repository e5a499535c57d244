// Reading the backup block back: the round trip through each writer, and
// hand-made blocks that probe the reader's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/backup/backup_block.h"
#include "export/backup/backup_import.h"
#include "tests/export/model_fixtures.h"

using namespace modeltest;

namespace {

// A byte range inside the PROFINET-IO section, with its offset counted from the section start. The
// same list fills the source and builds the expected image, so the two always name the same bytes.
struct field {
    size_t off; // in the PROFINET-IO section
    size_t width;
};

// The fields of the PROFINET-IO section the block carries in every variant,
// written down from the block's line table.
std::vector<field> carried_section_fields()
{
    // Adding PROFI_IO_SECTION turns these offsets into image offsets. The COM1 ranges start at +1,
    // which leaves the byte at the port's base offset out of the list. COM2's interface and mode
    // share one 2-byte range.
    std::vector<field> f = {
        {PIO_DEVICE_TYPE, 1}, {PIO_MBTCP_ENABLE, 1},  {PIO_MBTCP_PORT, 2},   {PIO_MBTCP_UNIT, 1},
        {PIO_DI_FILTER_MS, 1}, {PIO_AO_TYPE, 1},      {PIO_AO_TYPE2, 1},     {PIO_IO_UPDATE_MS, 2},
        {PIO_IO_SAMPLE_MS, 2}, {PIO_RTU_TIMEOUT_MS, 2}, {PIO_OUTPUT_CLOSE, 1}, {PIO_STREAM_CLOSE, 1},
        // COM1 in its order: interface, baud, data and stop bits, parity,
        // sampling interval, mode (the port number is not carried).
        {PIO_COM1 + 1, 1}, {PIO_COM1 + 2, 4}, {PIO_COM1 + 6, 3}, {PIO_COM1 + 9, 2}, {PIO_COM1 + 11, 1},
        // COM2 in the other order: interface, mode, baud, bits, parity, interval.
        {PIO_COM2 + 1, 2}, {PIO_COM2 + 3, 4}, {PIO_COM2 + 7, 3}, {PIO_COM2 + 10, 2},
    };
    // One type byte per extension slot, so the list grows with MEXT_SLOTS.
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        f.push_back({PIO_MEXT_TYPES + s, 1});
    // AIFL, TIFL, then 6 x 16 analog and 6 x 16 temperature module filters.
    f.push_back({PIO_AI_FILTER, 16 + 16 + 96 + 96});
    return f;
}

// The value is truncated to a byte: offset 0 gives 11, and offset 7 gives 270, which wraps to 14.
// Because 37 is odd, any 256 consecutive offsets get 256 different values, so a byte copied to the
// wrong place reads differently.
uint8_t pattern(size_t i) { return static_cast<uint8_t>(i * 37 + 11); }

// A workspace whose carried fields all differ from the defaults, with the
// given channels and network modules.
config_workspace distinctive_source(size_t channels)
{
    // Starting from defaults means bytes outside the carried fields keep their default values.
    config_workspace ws = defaults();
    // The writes made through p are what give ws its distinctive section bytes.
    const profi_io_section p = pio(ws);
    for (const field& f : carried_section_fields())
        for (size_t i = 0; i < f.width; ++i)
            p.set_u8(f.off + i, pattern(f.off + i));
    // Overwrites the pattern on the COM1 baud with a value whose signed reading is negative. The
    // round-trip test checks it again as an unsigned 32-bit number.
    p.set_u32(PIO_COM1 + SPS_BAUD, 0x89ABCDEFu); // above INT32_MAX: written negative
    p.set_u32(PIO_COM2 + SPSB_BAUD, 115200);
    // The station bytes are outside the carried list; expected_after_import takes them back only
    // for the ESI variant.
    p.set_u8(PIO_STATION_HIGH, 0xA5);
    p.set_u8(PIO_STATION_LOW, 0x5A);
    // Mixes 3-byte, ASCII and 2-byte UTF-8 characters so the name is carried byte for byte.
    ws.config.set_name("设备 Nr.7 (ä)");
    // Every value depends on k, so the channel records differ from each other and from the
    // target's. The casts wrap: for k = 129, station 200 + 129 = 329 becomes 73, while address
    // 65129 still fits in 16 bits.
    for (size_t k = 0; k < channels; ++k)
        set_channel(ws, k, {.function = static_cast<uint8_t>(k % 8), .quantity = static_cast<uint16_t>(1000 + k),
                            .port = static_cast<uint8_t>(k % 3), .address = static_cast<uint16_t>(65000 + k),
                            .station = static_cast<uint8_t>(200 + k), .flags = static_cast<uint8_t>(k % 8),
                            .name = "通道 " + std::to_string(k)});
    // Only modules 1 and 6 are set, and only the GSDML variant is expected to carry them back.
    for (size_t i : {1, 6}) {
        const net_module_entry e = cfg_net_module(ws.config, i);
        e.set_type(static_cast<uint16_t>(40 + i));
        e.set_ipv4(NETM_ADDR, 192, 168, 7, static_cast<uint8_t>(i));
        e.set_ipv4(NETM_MASK, 255, 255, 252, 0);
        e.set_name("网 module " + std::to_string(i));
    }
    return ws;
}

// A target unlike the source in every byte the block carries and in those it
// does not: the import must change exactly the carried ones.
config_workspace target()
{
    // Nine target channels outnumber the five-channel cases, so records past the imported count
    // must keep their "old" names.
    config_workspace ws = defaults();
    for (size_t k = 0; k < 9; ++k)
        set_channel(ws, k, {.function = 1, .quantity = 3, .port = 0, .address = 7, .station = 9, .flags = 2,
                            .name = "old" + std::to_string(k)});
    // A reserved byte inside channel 0's record. The expected image copies only the first 8 bytes
    // and the name, so this byte must survive the import.
    cfg_rtu_channel(ws.config, 0).set_u8(RTU_RESERVED, 0x77);
    // Module 2 is never set in the source, so its type and name must stay even in the GSDML
    // variant.
    cfg_net_module(ws.config, 2).set_type(5);
    cfg_net_module(ws.config, 2).set_name("keep me");
    // GSDML imports module 6 only up to NETM_RESERVED, so this byte must stay.
    cfg_net_module(ws.config, 6).set_u8(NETM_RESERVED, 0x66);
    // A byte outside both the section and the name, which no variant changes.
    ws.config.set_u8(CFG_IP_ADDR, 10);
    // pid and serial_channels lie outside the image and are compared apart from it; the import
    // must leave both alone.
    ws.pid.set_count(3);
    ws.serial_channels.entry(4).set_u8(SPS_MODE, 4);
    return ws;
}

// image_off counts from the start of the whole image, not the section. There is no bounds check,
// so callers keep image_off + n within the image.
void copy_bytes(device_config& to, const device_config& from, size_t image_off, size_t n)
{
    std::memcpy(to.data() + image_off, from.data() + image_off, n);
}

// What the target must look like after importing the source's block.
config_workspace expected_after_import(const config_workspace& src, config_workspace dst, backup_variant v,
                                       size_t channels)
{
    // Section-relative offsets from carried_section_fields become image offsets by adding P.
    const size_t P = PROFI_IO_SECTION;
    copy_bytes(dst.config, src.config, CFG_NAME, CFG_NAME_SIZE);
    for (const field& f : carried_section_fields())
        copy_bytes(dst.config, src.config, P + f.off, f.width);
    // Only the first `channels` records change; with 0 channels nothing is copied here and only
    // the count below is taken.
    for (size_t k = 0; k < channels; ++k) {
        // For k = 2 the record starts at P + PIO_RTU_CHANNELS + 2 * RTU_CHANNEL_SIZE.
        const size_t rec = P + PIO_RTU_CHANNELS + k * RTU_CHANNEL_SIZE;
        copy_bytes(dst.config, src.config, rec, 8);                              // up to the reserved bytes
        copy_bytes(dst.config, src.config, rec + RTU_NAME, RTU_NAME_SIZE);       // the name field
    }
    // The count is copied in every variant. A 0-channel source therefore sets the target's count
    // to 0 while its nine records stay.
    copy_bytes(dst.config, src.config, P + PIO_RTU_COUNT, 2);
    // The station bytes come back only through ESI.
    if (v == backup_variant::esi) {
        copy_bytes(dst.config, src.config, P + PIO_STATION_HIGH, 1);
        copy_bytes(dst.config, src.config, P + PIO_STATION_LOW, 1);
    }
    // Network modules come back only through plain GSDML, not the PID variant.
    if (v == backup_variant::gsdml) {
        for (size_t i : {1, 6}) {
            // CFG_NET_MODULES is already an image offset, so P is not added.
            const size_t rec = CFG_NET_MODULES + i * NET_MODULE_ENTRY_SIZE;
            // NETM_RESERVED serves as a length here: every byte of the entry before its reserved
            // field.
            copy_bytes(dst.config, src.config, rec, NETM_RESERVED);
        }
    }
    // dst arrives by value, so the caller's target is left as it was.
    return dst;
}

// Reports only the first differing byte, by image offset and by offset from the section (negative
// before it). It then stops, so one shifted field yields one message.
void expect_same_workspace(const config_workspace& got, const config_workspace& want)
{
    for (size_t i = 0; i < DEVICE_CONFIG_SIZE; ++i)
        if (got.config.raw[i] != want.config.raw[i]) {
            ADD_FAILURE() << "image byte " << i << " (P+" << static_cast<long>(i) - static_cast<long>(PROFI_IO_SECTION)
                          << ") is " << int(got.config.raw[i]) << ", expected " << int(want.config.raw[i]);
            break;
        }
    // These are compared whole, since they sit outside the image.
    EXPECT_EQ(got.serial_channels, want.serial_channels);
    EXPECT_EQ(got.pid, want.pid);
}

std::string document_of(const config_workspace& ws, backup_variant v)
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Root>\r\n";
    // A 1 MiB buffer for the writer's output; n is the number of bytes written.
    std::string area(1 << 20, '\0');
    if (v == backup_variant::esi) {
        const int n = esi_write_eeprom(area.data(), area.size(), ws);
        EXPECT_GT(n, 0);
        // A non-positive count appends nothing, so a failed write yields a document with no block,
        // and the EXPECT above reports it.
        doc.append(area.data(), static_cast<size_t>(n > 0 ? n : 0));
    } else {
        // The GSDML writers also fill a second 1000-byte text buffer and report its length in
        // text_bytes. Only the first output goes into the document.
        std::string text(1000, '\0');
        int text_bytes = 0;
        // The writers are handed a copy, so ws itself is not touched.
        config_workspace w = ws;
        const int n = v == backup_variant::gsdml
                          ? gsdml_write_category_list(area.data(), area.size(), text.data(), text.size(), w, &text_bytes)
                          : gsdml_write_category_list_pid(area.data(), area.size(), text.data(), text.size(), w,
                                                          &text_bytes);
        EXPECT_GT(n, 0);
        doc.append(area.data(), static_cast<size_t>(n > 0 ? n : 0));
    }
    return doc + "</Root>\r\n";
}

// A hand-made block around the given content lines.
std::string block_of(const std::vector<std::string>& lines)
{
    // These start and end marker lines match the ones NoBlockChangesNothing spells out. Each
    // content line becomes its own XML comment ending in CRLF.
    std::string s = "<x>\r\n<!--Quarvel Modbus Mdata Backup List xxxx-->\r\n";
    for (const std::string& l : lines)
        s += "<!--" + l + "-->\r\n";
    return s + "<!--Quarvel Modbus Mdata Backup List yyyy-->\r\n</x>\r\n";
}

// A block of the name line, the fixed lines every block carries, then
// `rest` (channel lines, the STATION line, network-module lines).
std::string named_block(const std::string& name_line, const std::vector<std::string>& rest)
{
    // Nineteen lines come before `rest`, in this order: the name, the device line, AIFL, TIFL, six
    // MOAIFL/MOTIFL pairs, RTUOV, COM1 and COM2. The RTUOV line is therefore 17th.
    std::vector<std::string> lines{name_line,
        "DEVTP0MEXT0.0.0.0.0.0MODEN0MODPORT502MODADR2DIFL0AOTP0.0IORP5IOSM5",
        "AIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5",
        "TIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
        "MOAIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5", "MOTIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
        "MOAIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5", "MOTIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
        "MOAIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5", "MOTIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
        "MOAIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5", "MOTIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
        "MOAIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5", "MOTIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
        "MOAIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5", "MOTIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
        "RTUOV300OFFCLOSE1OFFCNNT1",
        "COM1TYPE2BAUD9600DT8ST1CHK0STM5MODE0",
        "COM2TYPE2BAUD9600DT8ST1CHK0STM5MODE0",
    };
    // rest follows the fixed lines, so channel and module lines come after COM2.
    lines.insert(lines.end(), rest.begin(), rest.end());
    return block_of(lines);
}

} // namespace

// Each case writes the source with one writer and imports it into a target that differs
// everywhere. The whole result is then compared with exactly the bytes that variant carries.
TEST(BackupImport, RoundTripGivesBackEveryCarriedField)
{
    struct round_case {
        backup_variant v;
        size_t channels;
        const char* what;
    };
    // 0 and 130 channels are the two ends of the channel range; the PID variant is tried only with
    // 5.
    const round_case cases[] = {
        {backup_variant::esi, 5, "ESI, 5 channels"},
        {backup_variant::gsdml, 5, "GSDML, 5 channels"},
        {backup_variant::gsdml_pid, 5, "GSDML PID, 5 channels"},
        {backup_variant::esi, 0, "ESI, no channel"},
        {backup_variant::gsdml, 0, "GSDML, no channel"},
        {backup_variant::esi, 130, "ESI, 130 channels"},
        {backup_variant::gsdml, 130, "GSDML, 130 channels"},
    };
    for (const round_case& c : cases) {
        SCOPED_TRACE(c.what);
        const config_workspace src = distinctive_source(c.channels);
        const config_workspace dst = target();
        // dst is the base the import starts from; the result comes back in r.ws.
        const backup_import_result r = import_backup_xml(document_of(src, c.v), dst);
        ASSERT_EQ(r.status, backup_import_status::ok);
        expect_same_workspace(r.ws, expected_after_import(src, dst, c.v, c.channels));
        // Checks the COM1 baud as a whole unsigned number, since a value above INT32_MAX must come
        // back unchanged.
        EXPECT_EQ(cfg_profi_io(r.ws.config).u32(PIO_COM1 + SPS_BAUD), 0x89ABCDEFu);
    }
}

// No text here holds a start marker followed by an end marker. Each case must report its status
// and return the target unchanged.
TEST(BackupImport, NoBlockChangesNothing)
{
    const config_workspace dst = target();
    const std::string full = block_of({"DEVNM&x$"});
    const std::string start = "<!--Quarvel Modbus Mdata Backup List xxxx-->";
    const std::string end = "<!--Quarvel Modbus Mdata Backup List yyyy-->";
    struct no_block_case {
        std::string text;
        backup_import_status status;
    };
    // In the fourth case the end marker comes only before the start. In the last, full ends with
    // the 44-byte end marker, CRLF and "</x>\r\n". Cutting 20 bytes removes 6, then 2, then the
    // marker's last 12, so no whole end marker remains.
    const no_block_case cases[] = {
        {"", backup_import_status::no_start_marker},
        {"<r><!--DEVNM&x$--></r>", backup_import_status::no_start_marker},
        {start + "\r\n<!--DEVNM&x$-->\r\n", backup_import_status::no_end_marker},
        {end + "\r\n" + start + "\r\n<!--DEVNM&x$-->\r\n", backup_import_status::no_end_marker},
        {full.substr(0, full.size() - 20), backup_import_status::no_end_marker},
    };
    for (const no_block_case& c : cases) {
        const backup_import_result r = import_backup_xml(c.text, dst);
        EXPECT_EQ(r.status, c.status) << c.text;
        expect_same_workspace(r.ws, dst);
    }
}

TEST(BackupImport, OverLongNamesStayInTheirFields)
{
    // 60 bytes, longer than any name field tested here.
    const std::string long_name(60, 'N');
    std::string han_name; // 3-byte characters: cut before the one that would split
    // 20 characters of 3 bytes each, 60 bytes in all.
    for (int i = 0; i < 20; ++i)
        han_name += "\xE7\xBD\x91";
    const std::string text = named_block("DEVNM&" + han_name + "$", {
        "EN1COM0ID11CMD03REG0LEN1NAME&" + long_name + "$",
        "EN1COM0ID22CMD03REG0LEN1NAME&" + han_name + "$",
        "NETXzzToeeSteMEXT3Type9Addr1.2.3.4Mask255.0.0.0Name&" + long_name + "$",
    });
    config_workspace dst = defaults();
    // Channel 2 is set beforehand to show that the import writes only the records its lines reach.
    set_channel(dst, 2, {.station = 33, .name = "third"});
    const backup_import_result r = import_backup_xml(text, dst);
    ASSERT_EQ(r.status, backup_import_status::ok);
    const device_config& c = r.ws.config;
    EXPECT_TRUE(c.has_magic());
    // The device name keeps 30 of the 60 bytes: 10 whole characters, since an 11th would not fit.
    // Byte 31 of the field is zero.
    EXPECT_EQ(c.name(), han_name.substr(0, 30)); // 10 characters of 3 bytes
    EXPECT_EQ(c.u8(CFG_NAME + 31), 0);
    EXPECT_EQ(cfg_profi_io(c).u16(PIO_RTU_COUNT), 2);
    // A channel name keeps 23 ASCII bytes, but only 21 bytes of 3-byte characters: the 7 whole
    // characters that fit.
    EXPECT_EQ(cfg_rtu_channel(c, 0).name(), long_name.substr(0, 23));
    // Channel 0's 60-byte name did not spill into channel 1's record, whose first byte is its
    // station.
    EXPECT_EQ(cfg_rtu_channel(c, 1).station(), 22); // the neighbour's first byte
    EXPECT_EQ(cfg_rtu_channel(c, 1).name(), han_name.substr(0, 21));
    EXPECT_EQ(cfg_rtu_channel(c, 2).station(), 33);
    EXPECT_EQ(cfg_rtu_channel(c, 2).name(), "third");
    // The index 3 in the module line selects module 3. Its name keeps 31 bytes, and the type after
    // the name field still reads 9.
    const const_net_module_entry m = cfg_net_module(c, 3);
    EXPECT_EQ(m.name(), long_name.substr(0, 31));
    EXPECT_EQ(m.type(), 9); // right behind the name field
    EXPECT_EQ(m.addr(), (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

// A name the field's rule refuses (not UTF-8, or a NUL) is not stored: the
// field keeps what it held, so an export of the result imported again gives
// the same workspace.
TEST(BackupImport, NamesThatAreNotUtf8AreRefusedAsTheFieldRulesDo)
{
    // taken tells whether the name is stored; a refused name leaves each field as it was.
    const struct {
        std::string name;
        bool taken;
    } cases[] = {
        {"plain", true},
        {"网关 ok", true},
        {"bad\xFF", false},
        {"\xC3", false},             // a lead byte alone
        {"\xE7\xBD", false},         // a character cut short
        {"\xC0\xAF", false},         // an over-long '/'
        {"\xED\xA0\x80", false},     // a UTF-16 surrogate
        {std::string("a\0b", 3), false},
    };
    // The digit after this prefix selects the network module, here module 2.
    const std::string netx = "NETXzzToeeSteMEXT";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config_workspace dst = defaults();
        dst.config.set_name("before");
        set_channel(dst, 0, {.station = 1, .name = "chan before"});
        cfg_net_module(dst.config, 2).set_name("module before");
        // The same name goes into the device, channel and module lines, so each field's rule meets
        // identical input.
        const std::string text =
            named_block("DEVNM&" + c.name + "$", {"EN1COM0ID11CMD03REG0LEN1NAME&" + c.name + "$", "STATION1",
                                                  netx + "2Type9Addr1.2.3.4Mask255.0.0.0Name&" + c.name + "$"});
        const backup_import_result r = import_backup_xml(text, dst);
        ASSERT_EQ(r.status, backup_import_status::ok);
        const device_config& cfg = r.ws.config;
        EXPECT_EQ(cfg.name(), c.taken ? c.name : "before");
        EXPECT_EQ(cfg_profi_io(cfg).u16(PIO_RTU_COUNT), 1) << "a refused name still counts its channel";
        // Only the name is refused; the rest of the channel line, station 11, is still stored.
        EXPECT_EQ(cfg_rtu_channel(cfg, 0).station(), 11);
        EXPECT_EQ(cfg_rtu_channel(cfg, 0).name(), c.taken ? c.name : "chan before");
        EXPECT_EQ(cfg_net_module(cfg, 2).name(), c.taken ? c.name : "module before");
        // Likewise, the module's type 9 is taken whatever happens to the name.
        EXPECT_EQ(cfg_net_module(cfg, 2).type(), 9);
        // Exported and imported again: nothing changes.
        for (const backup_variant v : {backup_variant::esi, backup_variant::gsdml}) {
            // The result is exported and imported onto itself. Equal workspaces show that what was
            // stored or kept survives another round trip.
            const backup_import_result again = import_backup_xml(document_of(r.ws, v), r.ws);
            ASSERT_EQ(again.status, backup_import_status::ok);
            expect_same_workspace(again.ws, r.ws);
        }
    }
}

TEST(BackupImport, ChannelPartRules)
{
    // The same head as named_block, except that COM1 ends with a PORT part.
    const std::vector<std::string> head = {
        "DEVNM&dev$", "DEVTP0MEXT0.0.0.0.0.0MODEN0MODPORT502MODADR2DIFL0AOTP0.0IORP5IOSM5",
        "AIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5", "TIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7",
    };
    std::vector<std::string> lines = head;
    for (int m = 0; m < 6; ++m) {
        lines.push_back("MOAIFL5.5.5.5.5.5.5.5.5.5.5.5.5.5.5.5");
        lines.push_back("MOTIFL7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7");
    }
    lines.push_back("RTUOV300OFFCLOSE1OFFCNNT1");
    lines.push_back("COM1TYPE2BAUD9600DT8ST1CHK0STM5MODE0PORT5009");
    lines.push_back("COM2TYPE2BAUD9600DT8ST1CHK0STM5MODE0");
    // The index of the first channel line, used to cut back to the head later.
    const size_t channels_at = lines.size();

    // A line without its name part counts for nothing: the next line takes
    // the same record. The name search stays inside its own comment.
    lines.push_back("EN1COM0ID1CMD03REG0LEN1NAME&unclosed");
    // Record 0 goes to this line. CMD0A reads as hex, giving function 10.
    lines.push_back("EN1COM0ID2CMD0AREG5LEN2NAME&second$");
    // No name part, so this line is dropped and the next line takes record 1.
    lines.push_back("EN1COM0ID3CMD04REG0LEN1");
    // COM1 gives port 1, and CMD7 gives function 7.
    lines.push_back("EN1COM1ID4CMD7REG6LEN9NAME&fourth$");
    // 513 is 0x0201: high byte 2, low byte 1.
    lines.push_back("STATION513");
    const backup_import_result r = import_backup_xml(block_of(lines), defaults());
    ASSERT_EQ(r.status, backup_import_status::ok);
    const device_config& c = r.ws.config;
    EXPECT_EQ(cfg_profi_io(c).u16(PIO_COM1_TCP_PORT), 5009);
    // COM2's line has no PORT part, so its TCP port keeps 5002.
    EXPECT_EQ(cfg_profi_io(c).u16(PIO_COM2_TCP_PORT), 5002);
    EXPECT_EQ(cfg_profi_io(c).u16(PIO_RTU_COUNT), 2);
    EXPECT_EQ(cfg_rtu_channel(c, 0).station(), 2);
    EXPECT_EQ(cfg_rtu_channel(c, 0).function(), 10);
    EXPECT_EQ(cfg_rtu_channel(c, 0).name(), "second");
    EXPECT_EQ(cfg_rtu_channel(c, 1).station(), 4);
    EXPECT_EQ(cfg_rtu_channel(c, 1).function(), 7);
    EXPECT_EQ(cfg_rtu_channel(c, 1).port(), 1);
    EXPECT_EQ(cfg_rtu_channel(c, 1).name(), "fourth");
    EXPECT_EQ(cfg_profi_io(c).u8(PIO_STATION_HIGH), 2);
    EXPECT_EQ(cfg_profi_io(c).u8(PIO_STATION_LOW), 1);

    // After exactly 130 channel lines the STATION line is still read.
    lines.resize(channels_at);
    for (int k = 0; k < 130; ++k)
        lines.push_back("EN1COM0ID" + std::to_string(k) + "CMD03REG0LEN1NAME&c$");
    // 4660 is 0x1234: high byte 0x12, low byte 0x34.
    lines.push_back("STATION4660");
    const backup_import_result full = import_backup_xml(block_of(lines), defaults());
    EXPECT_EQ(cfg_profi_io(full.ws.config).u16(PIO_RTU_COUNT), 130);
    EXPECT_EQ(cfg_rtu_channel(full.ws.config, 129).station(), 129);
    EXPECT_EQ(cfg_profi_io(full.ws.config).u8(PIO_STATION_HIGH), 0x12);
    EXPECT_EQ(cfg_profi_io(full.ws.config).u8(PIO_STATION_LOW), 0x34);

    // A 131st channel line is not taken.
    lines.back() = "EN1COM0ID99CMD03REG0LEN1NAME&extra$";
    const backup_import_result over = import_backup_xml(block_of(lines), defaults());
    EXPECT_EQ(cfg_profi_io(over.ws.config).u16(PIO_RTU_COUNT), 130);
    EXPECT_EQ(cfg_rtu_channel(over.ws.config, 129).station(), 129);
}

TEST(BackupImport, NetworkModulePartRules)
{
    // Module 1 is set beforehand. The line for index 1 comes after index 8, so it must not be
    // read.
    config_workspace dst = defaults();
    cfg_net_module(dst.config, 1).set_name("untouched");
    cfg_net_module(dst.config, 1).set_type(4);
    const std::string netx = "NETXzzToeeSteMEXT";
    // A module line for index 5, placed before the start marker.
    const std::string outside = "<!--" + netx + "5Type7Addr9.9.9.9Mask9.9.9.9Name&outside$-->\r\n";
    // The block's lines, in order: index 0 with every part, index 2 with no name part, index 8,
    // then index 1.
    const std::string text =
        outside + block_of({"DEVNM&d$", netx + "0Type3Addr1.1.1.1Mask2.2.2.2Name&zero$",
                            netx + "2Type63Addr3.3.3.3Mask4.4.4.4",                       // no name part
                            netx + "8Type3Addr1.1.1.1Mask2.2.2.2Name&eight$",              // index 8 ends it
                            netx + "1Type3Addr1.1.1.1Mask2.2.2.2Name&one$"});
    const backup_import_result r = import_backup_xml(text, dst);
    ASSERT_EQ(r.status, backup_import_status::ok);
    const device_config& c = r.ws.config;
    EXPECT_EQ(cfg_net_module(c, 0).type(), 3);
    EXPECT_EQ(cfg_net_module(c, 0).name(), "zero");
    EXPECT_EQ(cfg_net_module(c, 0).mask(), (std::array<uint8_t, 4>{2, 2, 2, 2}));
    // Unlike a channel line, a module line without its name part is still taken, with an empty
    // name.
    EXPECT_EQ(cfg_net_module(c, 2).type(), 63);
    EXPECT_EQ(cfg_net_module(c, 2).addr(), (std::array<uint8_t, 4>{3, 3, 3, 3}));
    EXPECT_EQ(cfg_net_module(c, 2).name(), "");
    EXPECT_EQ(cfg_net_module(c, 1).name(), "untouched");
    EXPECT_EQ(cfg_net_module(c, 1).type(), 4);
    EXPECT_EQ(cfg_net_module(c, 5).type(), 0); // the line before the block is not read
    // The channel part stops at the first NETX line: no channel.
    EXPECT_EQ(cfg_profi_io(c).u16(PIO_RTU_COUNT), 0);
}

TEST(BackupImport, NumbersAreParsedWithinBounds)
{
    struct number_case {
        std::string rtuov_line;
        bool stored;
        uint16_t timeout;
    };
    // A line is stored whole or not at all. A number past 32 bits, a missing number or a blank
    // leaves the timeout at 300 and the output-close byte at 1. 70000 is 0x11170, whose low 16
    // bits give 4464.
    const number_case cases[] = {
        {"RTUOV1234OFFCLOSE0OFFCNNT0", true, 1234},
        {"RTUOV-1OFFCLOSE0OFFCNNT0", true, 0xFFFF},       // the low 16 bits
        {"RTUOV70000OFFCLOSE0OFFCNNT0", true, 70000 & 0xFFFF},
        {"RTUOV99999999999999999999999OFFCLOSE0OFFCNNT0", false, 300},
        {"RTUOV4294967296OFFCLOSE0OFFCNNT0", false, 300}, // past 32 bits
        {"RTUOV12OFFCLOSE0", false, 300},                 // a number short
        {"RTUOV OFFCLOSE0OFFCNNT0", false, 300},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.rtuov_line);
        std::vector<std::string> lines = {"DEVNM&d$", "x", "x", "x"};
        for (int i = 0; i < 12; ++i)
            lines.push_back("x");
        lines.push_back(c.rtuov_line);
        const backup_import_result r = import_backup_xml(block_of(lines), defaults());
        ASSERT_EQ(r.status, backup_import_status::ok);
        const const_profi_io_section p = cfg_profi_io(r.ws.config);
        // Stored cases take the timeout from the line; the rest keep 300.
        EXPECT_EQ(p.u16(PIO_RTU_TIMEOUT_MS), c.timeout);
        // Every case's line says OFFCLOSE0, so a stored line gives 0, and an unstored one leaves
        // the byte at 1.
        EXPECT_EQ(p.u8(PIO_OUTPUT_CLOSE), c.stored ? 0 : 1);
        // The lines that did not scan left their fields alone.
        EXPECT_EQ(p.u8(PIO_AI_FILTER), 5);
    }
}
