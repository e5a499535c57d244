/*
 * Builds the device-level GSDML elements as strings. Each writer first checks its body room
 * against a fixed minimum. It then assembles the body lines with append_line and any Text lines
 * with gsdml_append_text_line, and hands them on together. TextIds join the family's prefix with a
 * fixed suffix, so the DAP ModuleInfo and the VirtualSubmoduleList refer to the same _MO_ID and
 * _MO_INFO_ID texts only when both are called with the same family. Writers without Text lines use
 * put_fragment directly; those with a separate Text threshold go through put_with_text_threshold.
 */
#include "export/gsdml/gsdml_dap.h"

#include <string>

#include "export/gsdml/gsdml_family.h"
#include "export/xml/xml_text.h"
#include "platform/text/text.h"

namespace {

// The writers whose Text room has a threshold of its own: below it the body
// is still handed over, without its Text lines, and the result is -1.
int put_with_text_threshold(gsdml_room body, gsdml_room text, int* text_bytes, const std::string& b,
                            const std::string& t, size_t text_threshold)
{
    // Below the threshold *text_bytes stays 0 and put_fragment still writes the body alone. Its
    // own result is dropped in favour of -1, so no Text lines go out.
    if (text.left < text_threshold) {
        *text_bytes = 0;
        put_fragment(body.pos, body.left, b);
        return -1;
    }
    return gsdml_put_fragment(body, text, text_bytes, b, t);
}

std::string id(std::string_view prefix, std::string_view suffix)
{
    // Joins the two parts into a new string; used for every TextId and for a few attribute texts.
    std::string s(prefix);
    s.append(suffix);
    return s;
}

struct fixed_line {
    int indent;
    const char* text;
};

// Fixed lines with their indentation, written in array order; the element nesting depends on that
// order.
const fixed_line profile_header[] = {
    {4, "<ProfileHeader>"},
    {8, "<ProfileIdentification>PROFINET Device Profile</ProfileIdentification>"},
    {8, "<ProfileRevision>1.00</ProfileRevision>"},
    {8, "<ProfileName>Device Profile for PROFINET Devices</ProfileName>"},
    {8, "<ProfileSource>PROFIBUS Nutzerorganisation e. V. (PNO)</ProfileSource>"},
    {8, "<ProfileClassID>Device</ProfileClassID>"},
    {8, "<ISO15745Reference>"},
    {12, "<ISO15745Part>4</ISO15745Part>"},
    {12, "<ISO15745Edition>1</ISO15745Edition>"},
    {12, "<ProfileTechnology>GSDML</ProfileTechnology>"},
    {8, "</ISO15745Reference>"},
    {4, "</ProfileHeader>"},
};

} // namespace

int gsdml_write_profile_header(gsdml_room body)
{
    // The fixed block is written whole or not at all: below 800 bytes it returns -1 without
    // appending.
    if (body.left < 800)
        return -1;
    std::string b;
    for (const fixed_line& l : profile_header)
        append_line(b, l.indent, l.text);
    return put_fragment(body.pos, body.left, b);
}

int gsdml_write_device_identity(gsdml_room body, gsdml_room text, int* text_bytes, int family)
{
    *text_bytes = 0;
    // Unlike the others, this writer reports too little body room as 0. It also passes both
    // fragments to gsdml_put_fragment with no separate Text threshold.
    if (body.left < 500)
        return 0;
    const gsdml_family_words& w = gsdml_words(family);
    // The InfoText TextId: a prefix "AB" gives "AB_VEND_IDNT", and the same id keys the Text line.
    const std::string vend = id(w.prefix, "_VEND_IDNT");
    std::string b;
    // One VendorID/DeviceID pair for every family: the families differ only in
    // the words of their texts and IDs and in the DAP's name.
    append_line(b, 8, "<DeviceIdentity VendorID=\"0x02C9\" DeviceID=\"0x3100\">");
    append_line(b, 12, "<InfoText TextId=\"" + vend + "\"/>");
    append_line(b, 12, "<VendorName Value=\"Quarvel\"/>");
    append_line(b, 8, "</DeviceIdentity>");
    std::string t;
    gsdml_append_text_line(t, vend, w.identity_text);
    return gsdml_put_fragment(body, text, text_bytes, b, t);
}

int gsdml_write_dap_module_info(gsdml_room body, gsdml_room text, int* text_bytes, int family,
                                std::string_view coded_name)
{
    *text_bytes = 0;
    if (body.left < 500)
        return 0;
    const gsdml_family_words& w = gsdml_words(family);
    const std::string name_id = id(w.prefix, "_MO_ID");
    const std::string info_id = id(w.prefix, "_MO_INFO_ID");
    std::string b;
    append_line(b, 20, "<ModuleInfo CategoryRef=\"ID_Quarvel_REMIO\">");
    append_line(b, 24, "<Name TextId=\"" + name_id + "\"/>");
    append_line(b, 24, "<InfoText TextId=\"" + info_id + "\"/>");
    append_line(b, 24, "<VendorName Value=\"Quarvel\"/>");
    append_line(b, 24, id("<OrderNumber Value=\"", w.order_number) + "\"/>");
    append_line(b, 20, "</ModuleInfo>");
    std::string t;
    // The name text is the family's name prefix followed by coded_name, as given.
    gsdml_append_text_line(t, name_id, id(w.name_prefix, coded_name));
    gsdml_append_text_line(t, info_id, w.module_text);
    return put_with_text_threshold(body, text, text_bytes, b, t, 500);
}

int gsdml_write_subslot_list(gsdml_room body, gsdml_room text, int* text_bytes, std::string_view word,
                             bool three_port)
{
    *text_bytes = 0;
    if (body.left < 500)
        return 0;
    static constexpr std::string_view two_port_texts[] = {"X1", "X1 Port1", "X1 Port2"};
    static constexpr std::string_view three_port_texts[] = {"X1", "Port1", "Port2", "Port3"};
    // Two-port lists get three subslots and three-port lists four, matching the text arrays'
    // lengths so k never runs past either array.
    const int subslots = three_port ? 4 : 3;
    std::string b, t;
    append_line(b, 20, "<SubslotList>");
    for (int k = 0; k < subslots; ++k) {
        // For k below 10 the TextId suffix "_Subslot_800k" matches SubslotNumber 32768 + k in hex,
        // e.g. k = 2 gives "_Subslot_8002" and 32770 (0x8002).
        const std::string text_id = id(word, c_format("_Subslot_800%d", k));
        append_line(b, 24, c_format("<SubslotItem SubslotNumber=\"%d\" TextId=\"", 32768 + k) + text_id + "\"/>");
        gsdml_append_text_line(t, text_id, three_port ? three_port_texts[k] : two_port_texts[k]);
    }
    append_line(b, 20, "</SubslotList>");
    return put_with_text_threshold(body, text, text_bytes, b, t, 500);
}

int gsdml_write_dap_submodules(gsdml_room body, int family)
{
    // Returns -1 with nothing written below 2000 bytes, even though this list writes no Text
    // lines.
    if (body.left < 2000)
        return -1;
    const gsdml_family_words& w = gsdml_words(family);
    std::string b;
    append_line(b, 20, "<VirtualSubmoduleList>");
    append_line(b, 24, "<VirtualSubmoduleItem ID=\"DAP1\" SubmoduleIdentNumber=\"0x0001\" MayIssueProcessAlarm=\"false\">");
    append_line(b, 28, "<IOData/>");
    append_line(b, 28, "<ModuleInfo>");
    append_line(b, 32, id("<Name TextId=\"", w.prefix) + "_MO_ID\"/>");
    append_line(b, 32, id("<InfoText TextId=\"", w.prefix) + "_MO_INFO_ID\"/>");
    append_line(b, 28, "</ModuleInfo>");
    append_line(b, 24, "</VirtualSubmoduleItem>");
    append_line(b, 20, "</VirtualSubmoduleList>");
    return put_fragment(body.pos, body.left, b);
}

int gsdml_write_system_submodules(gsdml_room body, gsdml_room text, int* text_bytes, int family)
{
    *text_bytes = 0;
    // Body room below 1000 returns before anything is built. The separate 2000-byte Text threshold
    // at the end can still drop the Text lines after the body is built.
    if (body.left < 1000)
        return -1;
    const gsdml_family_words& w = gsdml_words(family);
    const std::string if_id = id(w.prefix, "_ID_IF");
    std::string b, t;
    append_line(b, 24,
                "<InterfaceSubmoduleItem ID=\"" + if_id + "\" TextId=\"" + if_id +
                    "\" SubslotNumber=\"32768\" SubmoduleIdentNumber=\"0x0F00\" SupportedRT_Classes=\"RT_CLASS_1\""
                    " SupportedProtocols=\"SNMP;LLDP\" NetworkComponentDiagnosisSupported=\"true\""
                    " PTP_BoundarySupported=\"true\" DCP_BoundarySupported=\"true\" DCP_HelloSupported=\"true\">");
    append_line(b, 28, "<ApplicationRelations StartupMode=\"Advanced;Legacy\" NumberOfAR=\"2\">");
    append_line(b, 32,
                "<TimingProperties PreferredSendClock=\"128\" SendClock=\"32 64 128\""
                " ReductionRatio=\"2 4 8 16 32 64 128 256 512\" ReductionRatioPow2=\"2 4 8 16 32 64 128 256 512\"/>");
    append_line(b, 28, "</ApplicationRelations>");
    append_line(b, 28, "<MediaRedundancy SupportedRole=\"Client\"/>");
    append_line(b, 24, "</InterfaceSubmoduleItem>");
    gsdml_append_text_line(t, if_id, "Interface");
    // One port item per port of the family, numbered from 1: port 1 gets ID suffix _P1,
    // SubslotNumber 32769, ident 0x0F01 and the Text "Port1".
    for (int k = 1; k <= w.ports; ++k) {
        const std::string port_id = if_id + c_format("_P%d", k);
        append_line(b, 24,
                    "<PortSubmoduleItem ID=\"" + port_id + "\" TextId=\"" + port_id +
                        c_format("\" SubslotNumber=\"%d\" SubmoduleIdentNumber=\"0x0F0%d\"", 32768 + k, k) +
                        " MAUTypes=\"16\" CheckMAUTypeSupported=\"true\" PortDeactivationSupported=\"true\""
                        " LinkStateDiagnosisCapability=\"Up+Down\" SupportsRingportConfig=\"true\""
                        " IsDefaultRingport=\"true\">");
        append_line(b, 28, "<MAUTypeList>");
        append_line(b, 32, "<MAUTypeItem Value=\"16\" AdjustSupported=\"true\"/>");
        append_line(b, 28, "</MAUTypeList>");
        append_line(b, 24, "</PortSubmoduleItem>");
        gsdml_append_text_line(t, port_id, c_format("Port%d", k));
    }
    // The Text lines, the interface's first and then each port's, go out only with at least 2000
    // bytes of Text room.
    return put_with_text_threshold(body, text, text_bytes, b, t, 2000);
}
