/*
 * Renders one module item from a gsdml_item. The seven TextIds are derived first; then nineteen
 * body lines go into one string and seven Text lines into another. Both strings are handed to
 * gsdml_put_fragment only at the end, so an item that does not fit is never written in part. The
 * body refers to the same IDs that the Text lines define, in the same order.
 */
#include "export/gsdml/gsdml_module_item.h"

#include "export/xml/xml_text.h"
#include "platform/text/text.h"

namespace {

constexpr int ITEM_INDENT = 16; // the ModuleList's items

// Joins up to four pieces with one allocation; unused pieces default to empty views.
std::string cat(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {})
{
    std::string s;
    s.reserve(a.size() + b.size() + c.size() + d.size());
    s.append(a).append(b).append(c).append(d);
    return s;
}

} // namespace

std::array<std::string, 7> gsdml_item_text_ids(const gsdml_item& item)
{
    if (item.family == gsdml_text_family::M) {
        const std::string n = std::to_string(item.number);
        return {"RK7300_MOD_ID_" + n,    "RK7300_MOD_NAME_" + n,    "RK7300_MOD_INFO_" + n,
                "RK7300_SUBMOD_ID_" + n, "RK7300_SUBMOD_NAME_" + n, "RK7300_SUBMOD_INFO_" + n,
                "RK7300_SUBMOD_DATA_" + n};
    }
    // Example with prefix "P" and kind "AI": W is "P_AI". Family P makes sub "P_SUB_AI" and the
    // submodule ID "P_SUB_AI_ID". Families S and S2 make sub "P_AI_SUB"; only S2 appends "_ID" to
    // the submodule's ID, while S leaves it as "P_AI_SUB".
    const std::string w = cat(item.prefix, "_", item.kind);
    std::string sub;
    if (item.family == gsdml_text_family::P)
        sub = cat(item.prefix, "_SUB_", item.kind);
    else
        sub = w + "_SUB";
    const std::string sub_id = item.family == gsdml_text_family::S ? sub : sub + "_ID";
    return {w + "_ID", w + "_NAME", w + "_INFO", sub_id, sub + "_NAME", sub + "_INFO", sub + "_DATA"};
}

void gsdml_set_texts(gsdml_item& item, std::string_view module_text, std::string_view submodule_text)
{
    // Indices 0..2 are the ModuleItem's ID, Name and InfoText texts and 3..6 the submodule's,
    // matching the order of gsdml_item_text_ids.
    for (int i = 0; i < 7; ++i)
        item.values[i] = i < 3 ? module_text : submodule_text;
}

void gsdml_format_module_item(const gsdml_item& item, std::string& b, std::string& t)
{
    const std::array<std::string, 7> ids = gsdml_item_text_ids(item);
    const std::string_view dir = item.output ? "Output" : "Input";
    auto line = [&b](int depth, std::string_view text) { append_line(b, ITEM_INDENT + depth, text); };

    line(0, cat("<ModuleItem ID=\"", ids[0], c_format("\" ModuleIdentNumber=\"0x%08X\">", item.ident)));
    line(4, "<ModuleInfo>");
    line(8, cat("<Name TextId=\"", ids[1], "\"/>"));
    line(8, cat("<InfoText TextId=\"", ids[2], "\"/>"));
    line(4, "</ModuleInfo>");
    line(4, "<VirtualSubmoduleList>");
    line(8, cat("<VirtualSubmoduleItem ID=\"", ids[3],
                "\" SubmoduleIdentNumber=\"0x00000001\" FixedInSubslots=\"1\" API=\"0\" MayIssueProcessAlarm=\"false\">"));
    line(12, "<IOData>");
    line(16, cat("<", dir, ">"));
    // The length is printed as unsigned decimal. The two attribute orders only swap TextId and
    // UseAsBits; the rest of the line is shared.
    const std::string data = c_format("<DataItem DataType=\"OctetString\" Length=\"%u\" ", item.length);
    if (item.order == gsdml_attr_order::T)
        line(20, cat(data, "TextId=\"", ids[6], "\" UseAsBits=\"true\"/>"));
    else
        line(20, cat(data, "UseAsBits=\"true\" TextId=\"", ids[6], "\"/>"));
    line(16, cat("</", dir, ">"));
    line(12, "</IOData>");
    line(12, "<ModuleInfo>");
    line(16, cat("<Name TextId=\"", ids[4], "\"/>"));
    line(16, cat("<InfoText TextId=\"", ids[5], "\"/>"));
    line(12, "</ModuleInfo>");
    line(8, "</VirtualSubmoduleItem>");
    line(4, "</VirtualSubmoduleList>");
    line(0, "</ModuleItem>");

    // values[i] becomes the Value of ids[i], so the Text lines follow TextId order.
    for (int i = 0; i < 7; ++i)
        gsdml_append_text_line(t, ids[i], item.values[i]);
}

int gsdml_write_module_item(gsdml_room body, gsdml_room text, int* text_bytes, const gsdml_item& item)
{
    std::string b, t;
    gsdml_format_module_item(item, b, t);
    return gsdml_put_fragment(body, text, text_bytes, b, t);
}
