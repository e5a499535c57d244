/*
 * Writes the head sections of the EtherCAT device description as indented XML text, one fragment
 * per function. Each function wraps the caller's buffer and room in an esi_text. It returns 0 at
 * once when has_min_room() fails; otherwise it emits its elements and returns t.result(). The
 * functions share no state, so the caller decides the order of the fragments. Each one's fixed
 * indentation (4 for Vendor, 8 for Groups, 16 to 32 deeper down) places it in the document's
 * nesting.
 */
#include "export/esi/esi_header.h"

#include "export/esi/esi_icons.h"
#include "export/esi/esi_writer.h"

int32_t esi_write_vendor(int32_t room, char* out)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    t.open(4, "Vendor");
    // The vendor number is written as "#x" followed by lowercase hex digits from hex_lower, with
    // no fixed width.
    t.leaf_start(8, "Id").text("#x").hex_lower(ESI_VENDOR_ID).leaf_end("Id");
    t.leaf(8, "Name", "Quarvel Technology");
    t.close(4, "Vendor");
    return t.result();
}

int32_t esi_write_groups(int32_t room, char* out, std::string_view group)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    const auto& icon = esi_group_icon();
    t.open(8, "Groups");
    // Group carries a SortOrder attribute, so its opening tag is written as raw text; the
    // close(12, "Group") further down ends it.
    t.indent(12).text("<Group SortOrder=\"0\">\r\n");
    t.leaf_escaped(16, "Type", group);
    // The same group string serves as both Type and Name, and both are escaped. Name is built by
    // hand because it needs the LcId attribute.
    t.indent(16).text("<Name LcId=\"1033\">").escaped(group).leaf_end("Name");
    // The group icon's BMP bytes from esi_group_icon are handed to hex_bytes as one string_view
    // over the array.
    t.leaf_start(16, "ImageData16x14")
        .hex_bytes(std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()))
        .leaf_end("ImageData16x14");
    t.close(12, "Group");
    t.close(8, "Groups");
    return t.result();
}

int32_t esi_write_type_name(int32_t room, char* out, uint32_t product_code, std::string_view model_name,
                            std::string_view description, uint16_t config_crc)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    // ProductCode and RevisionNo are each written as "#x" followed by an 8-digit hex field.
    t.indent(16).text("<Type ProductCode=\"#x").hex(product_code, 8).text("\" RevisionNo=\"#x");
    t.hex(ESI_REVISION, 8).text("\">").escaped(model_name).leaf_end("Type");
    // The Name line is repeated for LcIds 1033 and 1031 with identical text. For example,
    // description "IO-Unit" with config_crc 0x1234 gives "IO-Unit-1234" in both lines.
    for (std::string_view lcid : {"1033", "1031"}) {
        t.indent(16).text("<Name LcId=\"").text(lcid).text("\">").escaped(description).text("-");
        t.hex(config_crc, 4).leaf_end("Name");
    }
    return t.result();
}

int32_t esi_write_info(int32_t room, char* out)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    t.open(16, "Info");
    t.open(20, "StateMachine");
    t.open(24, "Timeout");
    // The state-machine and mailbox time-outs are fixed decimal texts; no caller value reaches
    // them.
    t.leaf(28, "PreopTimeout", "3000");
    t.leaf(28, "SafeopOpTimeout", "10000");
    t.leaf(28, "BackToInitTimeout", "5000");
    t.leaf(28, "BackToSafeopTimeout", "400");
    t.close(24, "Timeout");
    t.close(20, "StateMachine");
    t.open(20, "Mailbox");
    t.open(24, "Timeout");
    t.leaf(28, "RequestTimeout", "200");
    t.leaf(28, "ResponseTimeout", "2000");
    t.close(24, "Timeout");
    t.close(20, "Mailbox");
    t.close(16, "Info");
    return t.result();
}

int32_t esi_write_channel_info(int32_t room, char* out, uint32_t kind)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    t.open(20, "ChannelInfo");
    t.leaf_dec(24, "ProfileNo", ESI_PROFILE_NO);
    // AddInfo carries the caller's channel kind in decimal, for example ESI_KIND_DI gives 100.
    t.leaf_dec(24, "AddInfo", kind);
    t.close(20, "ChannelInfo");
    return t.result();
}

int32_t esi_write_string_type(int32_t room, char* out, uint32_t n)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    t.open(28, "DataType");
    t.leaf_start(32, "Name").text("STRING(").dec(n).text(")").leaf_end("Name");
    // BitSize is 8 bits per character. For example, n = 10 writes Name "STRING(10)" and BitSize
    // 80.
    t.leaf_dec(32, "BitSize", 8 * n);
    t.close(28, "DataType");
    return t.result();
}
