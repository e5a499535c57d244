// The PDF of a site record for the handover: the run, one line per role
// under column titles that stand again at the top of every page, the fields
// changed and the steps under each role, the counts and the digest the
// record carries (so a printed page can be checked against the file).
#include "cli/cli_site_record.h"

#ifndef ROVD_NO_PDF
#include "platform/pdf/pdf_writer.h"
#endif

namespace {

std::string member_text(const json_value* v, std::initializer_list<const char*> path)
{
    for (const char* name : path) {
        v = v ? v->find(name) : nullptr;
        if (!v)
            return "-";
    }
    return v->type == json_value::kind::null ? "-" : v->type == json_value::kind::boolean ? (v->flag ? "yes" : "no")
                                                                                          : v->text;
}

std::string cell(std::string text, size_t width)
{
    size_t chars = 0; // characters: every byte that does not go on one
    for (unsigned char b : text)
        chars += (b & 0xC0) != 0x80;
    if (chars < width)
        text.append(width - chars, ' ');
    return text + " ";
}

} // namespace

std::vector<pdf_line> site_record_pdf_lines(const json_value& doc)
{
    std::vector<pdf_line> out;
    std::string head = "rovd site " + member_text(&doc, {"run"}) + ": record";
    if (const json_value* d = doc.find("dry_run"); d && d->flag)
        head += " (dry run: nothing was done)";
    if (const json_value* i = doc.find("interrupted"); i && i->flag)
        head += " (interrupted)";
    out.push_back({head, true, false});
    out.push_back({"plan " + member_text(&doc, {"plan", "file"}), false, false});
    out.push_back({"plan SHA-256 " + member_text(&doc, {"plan", "sha256"}), false, false});
    out.push_back({member_text(&doc, {"program"}) + " on " + member_text(&doc, {"host"}) + ", " +
                       member_text(&doc, {"started"}) + " to " + member_text(&doc, {"ended"}),
                   false, false});
    out.push_back({"", false, false});
    out.push_back({cell("role", 16) + cell("address", 15) + cell("mac", 17) + cell("firmware", 16) +
                       cell("settings CRC", 13) + "outcome",
                   true, true});
    const json_value* roles = doc.find("roles");
    for (const json_value& r : roles ? roles->items : std::vector<json_value>{}) {
        const std::string fw = member_text(&r, {"firmware", "after"}) != "-" ? member_text(&r, {"firmware", "after"})
                                                                             : member_text(&r, {"firmware", "before"});
        out.push_back({cell(member_text(&r, {"role"}), 16) + cell(member_text(&r, {"address"}), 15) +
                           cell(member_text(&r, {"mac"}), 17) + cell(fw, 16) +
                           cell(member_text(&r, {"settings_crc", "before"}) + ">" +
                                    member_text(&r, {"settings_crc", "after"}),
                                13) +
                           member_text(&r, {"outcome"}),
                       false, false});
        if (const json_value* ch = r.find("fields_changed"))
            for (const json_value& c : ch->items)
                out.push_back({"    " + member_text(&c, {"field"}) + ": " + member_text(&c, {"before"}) + " -> " +
                                   member_text(&c, {"after"}),
                               false, false});
        if (const json_value* st = r.find("steps"))
            for (const json_value& s : st->items)
                out.push_back({"    " + member_text(&s, {"name"}) + " " + member_text(&s, {"state"}) + " (" +
                                   member_text(&s, {"seconds"}) + " s): " + member_text(&s, {"status"}),
                               false, false});
        if (const json_value* lb = r.find("loopback"))
            for (const json_value& c : lb->items)
                out.push_back({"    loopback " + member_text(&c, {"channel"}) + ": " + member_text(&c, {"verdict"}),
                               false, false});
    }
    out.push_back({"", false, false});
    std::string counts;
    if (const json_value* c = doc.find("counts"))
        for (const auto& [name, v] : c->members)
            counts += (counts.empty() ? "" : ", ") + name + " " + v.text;
    out.push_back({counts, true, false});
    out.push_back({"digest (SHA-256) " + member_text(&doc, {"digest"}), false, false});
    return out;
}

bool write_site_record_pdf(const std::filesystem::path& file, const json_value& doc)
{
#ifdef ROVD_NO_PDF
    (void)file, (void)doc;
    return false;
#else
    return pdf_write_lines(file, "rovd site record", site_record_pdf_lines(doc));
#endif
}
