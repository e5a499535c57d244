/*
 * Turns a configuration workspace snapshot into the bytes of a GSDML XML description and the names
 * of its files. assemble derives the names first, checks the RTU data lengths and builds the slot
 * plan. It then writes the document top to bottom through a gsdml_cursor over two scratch areas of
 * area_size bytes: element text goes to the body area, and external texts go to the text area,
 * which is copied into PrimaryLanguage near the end. A writer that runs short reports -1, and the
 * status then names the section that cur.failed() gives. gsdml_generate adds a frame-length check
 * over the finished text and the slot plan; gsdml_build_document skips it.
 */
#include "export/gsdml/gsdml_document.h"

#include <memory>
#include <vector>

#include "export/backup/backup_block.h"
#include "export/model/esi_model.h"
#include "export/gsdml/gsdml_dap.h"
#include "export/gsdml/gsdml_family.h"
#include "export/gsdml/gsdml_frame_lengths.h"
#include "export/gsdml/gsdml_module_list.h"
#include "export/gsdml/gsdml_modules.h"
#include "export/gsdml/gsdml_names.h"
#include "export/gsdml/gsdml_slot_plan.h"
#include "export/xml/xml_text.h"
#include "config/device_config_layout.h"
#include "platform/text/text.h"

namespace {

// Placed before the document in result.doc.bytes; gsdml_generate skips exactly UTF8_BOM.size()
// bytes again before scanning the text for frame lengths.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// Bytes of body room that must remain after DeviceIdentity; with less, DeviceFunction is recorded
// as the failing section.
constexpr size_t DEVICE_FUNCTION_MIN_ROOM = 500;

// A DataItem carries 1..65535 bytes: an RTU module outside that range cannot
// be described, so the export stops with the channel named.
std::string check_rtu_lengths(const device_config& c, const gsdml_rtu_poll& poll)
{
    // With a polling port the RTU data forms one pair of totals, so only their upper bound is
    // checked and no channel is looked at.
    if (poll.polling) {
        if (poll.in_bytes > 65535)
            return c_format("GSDML RTU poll input data length %u exceeds 65535", poll.in_bytes);
        if (poll.out_bytes > 65535)
            return c_format("GSDML RTU poll output data length %u exceeds 65535", poll.out_bytes);
        return {};
    }
    // Otherwise every channel needs a length that gsdml_length_ok accepts. The first failure ends
    // the check and is numbered from 1, so index 2 is reported as channel 3.
    for (unsigned i = 0; i < gsdml_rtu_count(c); ++i) {
        const const_rtu_channel ch = cfg_rtu_channel(c, i);
        const uint32_t length = gsdml_rtu_channel_data(c, ch).length;
        if (!gsdml_length_ok(length)) {
            const std::string name(utf8_cut(ch.name(), RTU_NAME_SIZE - 1));
            return c_format("GSDML RTU channel %u (%s) data length %u not in 1..65535", i + 1, name.c_str(), length);
        }
    }
    return {};
}

// Opening tag of the device access point. PhysicalSlots runs from 0 to the slot count, so a plan
// of 5 entries gives "0..5". The escaped DNS name is concatenated after the c_format call rather
// than passed into it, and it appears twice, once followed by " IO device".
std::string dap_item_tag(int slots, const std::string& dns)
{
    std::string dns_attr = xml_escape(dns);
    return c_format("<DeviceAccessPointItem ID=\"DAP1\" PNIO_Version=\"V2.3\" RequiredSchemaVersion=\"V2.25\""
                    " PhysicalSlots=\"0..%d\" FixedInSlots=\"0\" ModuleIdentNumber=\"0x00000001\""
                    " MinDeviceInterval=\"256\"",
                    slots) +
           " ImplementationType=\"" + dns_attr + " IO device\" DNS_CompatibleName=\"" + dns_attr +
           "\" AddressAssignment=\"DCP\" ObjectUUID_LocalIndex=\"1\" MultipleWriteSupported=\"true\""
           " SharedDeviceSupported=\"true\" DeviceAccessSupported=\"true\" NumberOfDeviceAccessAR=\"2\""
           " MaxSupportedRecordSize=\"4096\" NameOfStationNotTransferable=\"true\""
           " ParameterizationSpeedupSupported=\"false\" LLDP_NoD_Supported=\"true\" ResetToFactoryModes=\"2\""
           " CheckDeviceID_Allowed=\"true\" PowerOnToCommReady=\"1500\">";
}

// The document and, in *plan, the slot plan it was written from.
gsdml_result assemble(config_workspace& ws, const gsdml_request& req, size_t area_size,
                      std::vector<std::string>& plan)
{
    const device_config& c = ws.config;
    // The device type byte of the PROFINET-IO record picks the family; words then supplies the DNS
    // prefix and the subslot settings used below.
    const int family = gsdml_family(cfg_profi_io(c).u8(PIO_DEVICE_TYPE));
    const gsdml_family_words& words = gsdml_words(family);

    const rtu_io_totals totals = sum_rtu_io_bytes(ws);
    // Polling counts as on only when has_pn_polling_port returns exactly 1; the RTU totals are
    // carried in either case.
    const gsdml_rtu_poll poll{has_pn_polling_port(ws) == 1, totals.g_rtu_in_bytes, totals.g_rtu_out_bytes};

    // Names, once per export.
    const uint16_t time_crc = gsdml_time_crc(req.start);
    const std::u16string typed = gsdml_typed_name(req.name);
    const std::string dns = gsdml_dns_name(gsdml_name_utf8(typed), words.prefix);
    const bool has_expansions = gsdml_has_expansions(c);
    gsdml_result result;
    result.doc.coded_name = gsdml_coded_name_u16(typed, has_expansions, time_crc);
    result.doc.xml_file_name = gsdml_xml_file_name(typed, has_expansions, time_crc, req.start);
    result.doc.dev_file_name = gsdml_dev_file_name(result.doc.coded_name);
    const std::string coded_utf8 = gsdml_coded_name_utf8(result.doc.coded_name);

    // Runs after the names are set, so a result refused for RTU lengths still carries its file
    // names.
    result.status = check_rtu_lengths(c, poll);
    if (!result.status.empty())
        return result;

    // The slot plan first: its size is the upper bound of PhysicalSlots.
    const int pid_loops = gsdml_pid_loops(c, ws.pid);
    // Written into the caller's vector so gsdml_generate can match the same plan against the
    // finished text.
    plan = gsdml_slot_plan(c, ws.pid, req.channel_control, poll);

    // Left uninitialised: every byte the document takes is written before it
    // is read, and untouched pages of the two areas are never faulted in.
    const std::unique_ptr<char[]> body_area(new char[area_size]), text_area(new char[area_size]);
    gsdml_cursor cur(body_area.get(), area_size, text_area.get(), area_size);
    // texts receives the text-area bytes that each writer stores through its pointer, and it is
    // handed to cur.add together with the body count n.
    int texts = 0;
    int n = 0;

    cur.line(0, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    cur.line(0, "<ISO15745Profile xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                " xsi:schemaLocation=\"http://www.profibus.com/GSDML/2003/11/DeviceProfile"
                " ..\\XSD\\GSDML-DeviceProfile-V2.35.xsd\""
                " xmlns=\"http://www.profibus.com/GSDML/2003/11/DeviceProfile\">");
    cur.add(gsdml_write_profile_header(cur.body()), 0, "ProfileHeader");
    cur.line(4, "<ProfileBody>");
    n = gsdml_write_device_identity(cur.body(), cur.text(), &texts, family);
    cur.add(n, texts, "DeviceIdentity", true);
    // The schema requires DeviceFunction: too little room for it is a
    // shortage like any other, not a reason to leave it out.
    if (cur.ok() && cur.body().left < DEVICE_FUNCTION_MIN_ROOM)
        cur.add(-1, 0, "DeviceFunction");
    cur.line(8, "<DeviceFunction>");
    cur.line(12, "<Family MainFamily=\"I/O\" ProductFamily=\"Remote/IO\"/>");
    cur.line(8, "</DeviceFunction>");
    cur.line(8, "<ApplicationProcess>");
    cur.line(12, "<DeviceAccessPointList>");
    cur.line(16, dap_item_tag(static_cast<int>(plan.size()), dns));
    n = gsdml_write_dap_module_info(cur.body(), cur.text(), &texts, family, coded_utf8);
    cur.add(n, texts, "ModuleInfo", true);
    cur.line(20, "<CertificationInfo ConformanceClass=\"B\" ApplicationClass=\"\" NetloadClass=\"I\"/>");
    n = gsdml_write_subslot_list(cur.body(), cur.text(), &texts, words.subslot_word, words.three_port_subslots);
    cur.add(n, texts, "SubslotList", true);
    cur.line(20, c_format("<IOConfigData MaxInputLength=\"%u\" MaxOutputLength=\"%u\"/>", GSDML_MAX_IO_LENGTH,
                          GSDML_MAX_IO_LENGTH));
    int slots = 0;
    if (cur.ok()) {
        // Family 2 takes the PID writer, which also reads the PID table; neither writer is called
        // once an earlier section has failed.
        n = family == 2 ? gsdml_write_useable_modules_pid(cur.body(), c, ws.pid, req.channel_control, poll, &slots)
                        : gsdml_write_useable_modules(cur.body(), c, req.channel_control, poll, &slots);
        cur.add(n, 0, "UseableModules");
    }
    cur.add(gsdml_write_dap_submodules(cur.body(), family), 0, "VirtualSubmoduleList");
    cur.line(20, "<SystemDefinedSubmoduleList>");
    if (cur.ok()) {
        n = gsdml_write_system_submodules(cur.body(), cur.text(), &texts, family);
        cur.add(n, texts, "SystemDefinedSubmoduleList");
    }
    cur.line(20, "</SystemDefinedSubmoduleList>");
    cur.line(16, "</DeviceAccessPointItem>");
    cur.line(12, "</DeviceAccessPointList>");
    // The module list reports to the cursor itself and is told whether the slot plan is empty.
    gsdml_write_module_list(cur, c, pid_loops, req.channel_control, poll, plan.empty());
    if (cur.ok()) {
        const gsdml_room b = cur.body(), t = cur.text();
        // The variant follows gsdml_pid_variant, not the family, and these writers take raw
        // positions and sizes instead of rooms.
        n = gsdml_pid_variant(c) ? gsdml_write_category_list_pid(b.pos, b.left, t.pos, t.left, ws, &texts)
                                 : gsdml_write_category_list(b.pos, b.left, t.pos, t.left, ws, &texts);
        cur.add(n, texts, "CategoryList", true);
    }
    cur.line(12, "<ExternalTextList>");
    cur.line(16, "<PrimaryLanguage>");
    // Every writer that adds external texts has to run before this line, because the collected
    // text area is copied in here in one piece.
    cur.raw(cur.text_lines(), "PrimaryLanguage");
    cur.line(16, "</PrimaryLanguage>");
    cur.line(12, "</ExternalTextList>");
    cur.line(8, "</ApplicationProcess>");
    cur.line(4, "</ProfileBody>");
    cur.line(0, "</ISO15745Profile>");

    // Room is checked once, at the end; on failure no body bytes are copied into the result.
    if (!cur.ok()) {
        result.status = "GSDML out of room at " + cur.failed();
        return result;
    }
    // Only the used part of the body area is copied, after the byte-order mark, and reserve makes
    // that a single allocation.
    result.doc.bytes.reserve(UTF8_BOM.size() + cur.body_used());
    result.doc.bytes.append(UTF8_BOM);
    result.doc.bytes.append(body_area.get(), cur.body_used());
    result.ok = true;
    return result;
}

} // namespace

gsdml_result gsdml_build_document(config_workspace& ws, const gsdml_request& req, size_t area_size)
{
    std::vector<std::string> plan;
    return assemble(ws, req, area_size, plan);
}

gsdml_result gsdml_generate(config_workspace& ws, const gsdml_request& req, size_t area_size)
{
    std::vector<std::string> plan;
    // plan is kept so the check can count the modules fixed in their slots.
    gsdml_result result = assemble(ws, req, area_size, plan);
    if (!result.ok)
        return result;
    // An engineering tool refuses a device whose always-plugged modules
    // cannot fit one connection's frames: such a description is not made.
    result.status = gsdml_check_frame_lengths(
        gsdml_sum_frame_lengths(std::string_view(result.doc.bytes).substr(UTF8_BOM.size()), plan));
    // A refused document keeps its names and status but loses its bytes and its ok flag.
    if (!result.status.empty()) {
        result.ok = false;
        result.doc.bytes.clear();
    }
    return result;
}
