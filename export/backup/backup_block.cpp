/*
 * Turns the settings image held in a config_workspace into the backup block's comment lines, then
 * wraps that block into an ESI Eeprom element or a GSDML CategoryList element. config_backup_block
 * reads the PROFINET-IO section, both serial ports, the RTU channel records and the network module
 * entries, and appends one comment line each through a local lambda; the variant only decides
 * which lines come after the channel lines. The writers build the whole fragment in a std::string
 * before handing it to put_fragment. The PID writer clamps the table count in the workspace before
 * it calls the shared CategoryList writer.
 */
#include "export/backup/backup_block.h"

#include <cstdint>

#include "export/xml/xml_text.h"
#include "config/config_records.h"
#include "config/config_workspace.h"
#include "platform/text/text.h"

namespace {

// Numbers go out with "%d" whatever their width: a u32 baud rate above
// INT32_MAX comes out negative, and the reader stores the low 32 bits again.
int as_int(uint32_t v) { return static_cast<int>(static_cast<int32_t>(v)); }

// A name field of the image as the block carries it: bounded by its field,
// cut at a character boundary, and safe inside a comment.
std::string comment_name(const uint8_t* field, size_t width) { return xml_comment_text(image_field_text(field, width)); }

// "<prefix>" and 16 coefficients joined by ".".
std::string filter_line(const char* prefix, const_profi_io_section p, size_t first)
{
    // The dot goes before every coefficient but the first, so 16 values give 15 dots, e.g.
    // "AIFL3.0.0.…".
    std::string s = prefix;
    for (size_t i = 0; i < FILTER_CHANNELS; ++i) {
        if (i)
            s += '.';
        s += c_format("%d", p.u8(first + i));
    }
    return s;
}

// A template, so it accepts whatever cfg_com1 and cfg_com2 return; any type with these seven
// accessors works.
template <class Port>
std::string com_line(int number, const Port& c)
{
    // Only the baud rate passes through as_int; the other fields go to "%d" as their accessors
    // return them.
    return c_format("COM%dTYPE%dBAUD%dDT%dST%dCHK%dSTM%dMODE%d", number, c.interface(), as_int(c.baud()),
                    c.data_bits(), c.stop_bits(), c.parity(), c.sample_ms(), c.mode());
}

// The count is clamped in a local copy, so the table itself is left unchanged here. A count above
// PID_ENTRY_COUNT is written as PID_ENTRY_COUNT in the PIDMAX line, and only that many AV lines
// follow. The five floats use "%f", which prints six decimals each.
void add_pid_block(std::string& out, const config_workspace& ws, int indent)
{
    const pid_table& pid = ws.pid;
    const uint16_t count = pid.count() > PID_ENTRY_COUNT ? static_cast<uint16_t>(PID_ENTRY_COUNT) : pid.count();
    append_comment_line(out, indent, "Quarvel PID info Mdata Backup List start xxxx");
    append_comment_line(out, indent, c_format("PIDEN%d", ws.config.u8(CFG_PID_ENABLE)));
    append_comment_line(out, indent, c_format("PIDMAX%d", count));
    for (size_t j = 0; j < count; ++j) {
        const const_pid_entry e = pid.entry(j);
        append_comment_line(out, indent,
                            c_format("AV%fSV%fKp%fKi%fKd%fQMin%dQMax%dTs%dSch%dCCh%dMode%d", double(e.av()),
                                     double(e.sv()), double(e.kp()), double(e.ki()), double(e.kd()), e.qmin(),
                                     e.qmax(), e.ts(), e.sch(), e.cch(), e.mode()));
    }
    append_comment_line(out, indent, "Quarvel PID info Mdata Backup List end xxxx");
}

} // namespace

// The order of the fixed lines, from DEVTP through COM2, has to stay in step with the importer's
// fixed_line_rules, because the importer matches comments by position and not by prefix.
std::string config_backup_block(const config_workspace& ws, backup_variant v, int indent)
{
    const device_config& cfg = ws.config;
    const const_profi_io_section p = cfg_profi_io(cfg);
    std::string out;
    // Captures out and indent by reference, so every line goes to the same string at the block's
    // indentation.
    auto line = [&](const std::string& content) { append_comment_line(out, indent, content); };

    line("Quarvel Modbus Mdata Backup List xxxx");
    line("DEVNM&" + comment_name(cfg.data() + CFG_NAME, CFG_NAME_SIZE) + "$");
    line(c_format("DEVTP%dMEXT%d.%d.%d.%d.%d.%dMODEN%dMODPORT%dMODADR%dDIFL%dAOTP%d.%dIORP%dIOSM%d",
                  p.u8(PIO_DEVICE_TYPE), p.u8(PIO_MEXT_TYPES), p.u8(PIO_MEXT_TYPES + 1), p.u8(PIO_MEXT_TYPES + 2),
                  p.u8(PIO_MEXT_TYPES + 3), p.u8(PIO_MEXT_TYPES + 4), p.u8(PIO_MEXT_TYPES + 5),
                  p.u8(PIO_MBTCP_ENABLE), p.u16(PIO_MBTCP_PORT), p.u8(PIO_MBTCP_UNIT), p.u8(PIO_DI_FILTER_MS),
                  p.u8(PIO_AO_TYPE), p.u8(PIO_AO_TYPE2), p.u16(PIO_IO_UPDATE_MS), p.u16(PIO_IO_SAMPLE_MS)));
    line(filter_line("AIFL", p, PIO_AI_FILTER));
    line(filter_line("TIFL", p, PIO_TI_FILTER));
    // For each slot the analog filter line comes before the temperature one; the importer expects
    // the pairs in exactly this order.
    for (size_t m = 0; m < MEXT_SLOTS; ++m) {
        line(filter_line("MOAIFL", p, PIO_MEXT_AI_FILTER + FILTER_CHANNELS * m));
        line(filter_line("MOTIFL", p, PIO_MEXT_TI_FILTER + FILTER_CHANNELS * m));
    }
    line(c_format("RTUOV%dOFFCLOSE%dOFFCNNT%d", p.u16(PIO_RTU_TIMEOUT_MS), p.u8(PIO_OUTPUT_CLOSE),
                  p.u8(PIO_STREAM_CLOSE)));
    line(com_line(1, cfg_com1(cfg)));
    line(com_line(2, cfg_com2(cfg)));

    // The channel count is read within its table: at most 130 records exist.
    const size_t channels = p.u16(PIO_RTU_COUNT) < RTU_CHANNEL_MAX ? p.u16(PIO_RTU_COUNT) : RTU_CHANNEL_MAX;
    for (size_t k = 0; k < channels; ++k) {
        const const_rtu_channel ch = cfg_rtu_channel(cfg, k);
        // The function code goes out as two uppercase hex digits, e.g. 3 gives "CMD03". The name
        // that follows is closed by '$'; the importer counts a channel only when it finds that
        // "&…$" part.
        line(c_format("EN%dCOM%dID%dCMD%02XREG%dLEN%dNAME&", ch.flags(), ch.port(), ch.station(),
                      static_cast<unsigned>(ch.function()), ch.address(), ch.quantity()) +
             comment_name(ch.data() + RTU_NAME, RTU_NAME_SIZE) + "$");
    }

    if (v == backup_variant::esi)
        line(c_format("STATION%d", p.u8(PIO_STATION_HIGH) * 256 + p.u8(PIO_STATION_LOW)));
    if (v == backup_variant::gsdml) {
        for (size_t i = 0; i < NET_MODULE_COUNT; ++i) {
            const const_net_module_entry e = cfg_net_module(cfg, i);
            // Entries with a type outside 1..63 are skipped. The slot index i is written in the
            // line, so the importer puts each entry back in its own slot even when there are gaps.
            if (e.type() < 1 || e.type() > 63)
                continue;
            const auto a = e.addr();
            const auto mk = e.mask();
            line(c_format("NETXzzToeeSteMEXT%dType%dAddr%d.%d.%d.%dMask%d.%d.%d.%dName&", static_cast<int>(i),
                          e.type(), a[0], a[1], a[2], a[3], mk[0], mk[1], mk[2], mk[3]) +
                 comment_name(e.data() + NETM_NAME, NETM_NAME_SIZE) + "$");
        }
    }
    // The PID block comes after the end marker, so the importer's scan, which stops at that
    // marker, never reaches it.
    line("Quarvel Modbus Mdata Backup List yyyy");
    if (v == backup_variant::gsdml_pid)
        add_pid_block(out, ws, indent);
    return out;
}

int esi_write_eeprom(char* out, size_t room, const config_workspace& ws)
{
    // Under the threshold nothing is written, and 0 is returned rather than an error.
    if (room < ESI_EEPROM_MIN_ROOM)
        return 0;
    std::string s;
    append_line(s, 16, "<Eeprom>");
    s += config_backup_block(ws, backup_variant::esi, 20);
    // The byte size is a fixed 8192 and does not depend on the workspace.
    append_line(s, 20, c_format("<ByteSize>%d</ByteSize>", 8192));
    // The configuration words the element declares; the EEPROM image's own
    // header words differ, and each file keeps its own.
    append_line(s, 20, "<ConfigData>050E03440A0000000000</ConfigData>");
    append_line(s, 16, "</Eeprom>");
    return put_fragment(out, room, s);
}

namespace {

// *text_bytes is zeroed first, so every early return leaves it at 0; a null text_bytes makes the
// call return -1.
int write_category_list(char* body, size_t body_room, char* text, size_t text_room, const config_workspace& ws,
                        backup_variant v, int* text_bytes)
{
    if (text_bytes)
        *text_bytes = 0;
    if (body_room < GSDML_CATEGORY_MIN_ROOM || text_room < GSDML_CATEGORY_MIN_TEXT_ROOM || !text_bytes)
        return -1;
    std::string s;
    append_line(s, 12, "<CategoryList>");
    s += config_backup_block(ws, v, 16);
    append_line(s, 16, "<CategoryItem ID=\"ID_Quarvel_REMIO\" TextId=\"RKXXX_IO_MOD\"/>");
    append_line(s, 12, "</CategoryList>");
    std::string t;
    append_line(t, 20, "<Text TextId=\"RKXXX_IO_MOD\" Value=\"IOModule\"/>");
    // Both parts fit or neither is written.
    if (s.size() > body_room || t.size() > text_room)
        return -1;
    // The body is written before the text area; both sizes were checked just above.
    const int n = put_fragment(body, body_room, s);
    *text_bytes = put_fragment(text, text_room, t);
    return n;
}

} // namespace

int gsdml_write_category_list(char* body, size_t body_room, char* text, size_t text_room, const config_workspace& ws,
                              int* text_bytes)
{
    return write_category_list(body, body_room, text, text_room, ws, backup_variant::gsdml, text_bytes);
}

int gsdml_write_category_list_pid(char* body, size_t body_room, char* text, size_t text_room, config_workspace& ws,
                                  int* text_bytes)
{
    // The clamp is written back into the table and stays after the export.
    if (body_room >= GSDML_CATEGORY_MIN_ROOM && ws.pid.count() > PID_ENTRY_COUNT)
        ws.pid.set_count(static_cast<uint16_t>(PID_ENTRY_COUNT));
    return write_category_list(body, body_room, text, text_room, ws, backup_variant::gsdml_pid, text_bytes);
}
