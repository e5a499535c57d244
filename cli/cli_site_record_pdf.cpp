// The PDF of a site record for the handover: the run, one line per role
// under column titles that stand again at the top of every page, the fields
// changed and the steps under each role, the counts and the digest the
// record carries (so a printed page can be checked against the file). It is
// drawn in the run's language: its own words and the record's words (the
// outcomes, step names and states, the names of the counts) go through the
// catalogue; what the plan and the devices said (roles, names, values)
// stands as it is.
#include "cli/cli_site_record.h"

#include <string_view>

#include "cli/cli_text.h"

#ifndef ROVD_NO_PDF
#include "platform/pdf/pdf_writer.h"
#endif

namespace {

// The record's own words, each by the text the catalogue knows it by.
struct record_word {
    std::string_view word;
    const char* text;
};
constexpr record_word RECORD_WORDS[] = {
    {"completed", "完成"},       {"failed", "失败"},         {"stopped", "已停止"},
    {"not reached", "未执行到"}, {"would run", "将会执行"},  {"not started", "未开始"},
    {"roles", "角色数"},         {"done", "已做完"},         {"skipped", "已跳过"},
    {"firmware", "固件"},        {"version", "版本"},        {"settings", "配置"},
    {"loopback check", "回路检查"}, {"unchanged", "未改变"}, {"passed", "通过"},
    {"not passed", "未通过"},      {"address", "地址"},
};

// A word of the record as the run shows it; any other text (a device's
// status text) as the run shows it on the terminal.
std::string shown_word(const std::string& word)
{
    for (const record_word& w : RECORD_WORDS)
        if (w.word == word)
            return shown_text(w.text);
    return shown_text(word);
}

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

// Padded to `width` columns of the fixed-pitch face, where an ideograph or
// a full-width form takes two.
std::string cell(std::string text, size_t width)
{
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_char_at(text, i, &cp);
        columns += n >= 3 && ((cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                              (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
                              (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000)
                       ? 2
                       : 1;
        i += n ? n : 1;
    }
    if (columns < width)
        text.append(width - columns, ' ');
    return text + " ";
}

} // namespace

std::vector<pdf_line> site_record_pdf_lines(const json_value& doc)
{
    std::vector<pdf_line> out;
    std::string head = "rovd site " + member_text(&doc, {"run"}) + shown_text("：记录");
    if (const json_value* d = doc.find("dry_run"); d && d->flag)
        head += shown_text("（试运行：什么都没有做）");
    if (const json_value* i = doc.find("interrupted"); i && i->flag)
        head += shown_text("（已中断）");
    out.push_back({head, true, false});
    out.push_back({shown_text("计划") + " " + member_text(&doc, {"plan", "file"}), false, false});
    out.push_back({shown_text("计划 SHA-256") + " " + member_text(&doc, {"plan", "sha256"}), false, false});
    out.push_back({member_text(&doc, {"program"}) + " " + shown_text("运行于") + " " + member_text(&doc, {"host"}) +
                       ", " + member_text(&doc, {"started"}) + " " + shown_text("至") + " " +
                       member_text(&doc, {"ended"}),
                   false, false});
    out.push_back({"", false, false});
    out.push_back({cell(shown_text("角色"), 16) + cell(shown_text("地址"), 15) +
                       cell(shown_text("MAC 地址"), 17) + cell(shown_text("固件"), 16) +
                       cell(shown_text("配置 CRC"), 13) + shown_text("结果"),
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
                           shown_word(member_text(&r, {"outcome"})),
                       false, false});
        if (const json_value* ch = r.find("fields_changed"))
            for (const json_value& c : ch->items)
                out.push_back({"    " + member_text(&c, {"field"}) + ": " + member_text(&c, {"before"}) + " -> " +
                                   member_text(&c, {"after"}),
                               false, false});
        if (const json_value* st = r.find("steps"))
            for (const json_value& s : st->items)
                out.push_back({"    " + shown_word(member_text(&s, {"name"})) + " " +
                                   shown_word(member_text(&s, {"state"})) + " (" + member_text(&s, {"seconds"}) + " " +
                                   shown_text("秒") + "): " + shown_word(member_text(&s, {"status"})),
                               false, false});
        if (const json_value* lb = r.find("loopback"))
            for (const json_value& c : lb->items)
                out.push_back({"    " + shown_text("回路") + " " + member_text(&c, {"channel"}) + ": " +
                                   shown_word(member_text(&c, {"verdict"})),
                               false, false});
    }
    out.push_back({"", false, false});
    std::string counts;
    if (const json_value* c = doc.find("counts"))
        for (const auto& [name, v] : c->members)
            counts += (counts.empty() ? "" : ", ") + shown_word(name) + " " + v.text;
    out.push_back({counts, true, false});
    out.push_back({shown_text("摘要 (SHA-256)") + " " + member_text(&doc, {"digest"}), false, false});
    return out;
}

bool write_site_record_pdf(const std::filesystem::path& file, const json_value& doc)
{
#ifdef ROVD_NO_PDF
    (void)file, (void)doc;
    return false;
#else
    return pdf_write_lines(file, shown_text("rovd site 记录"), site_record_pdf_lines(doc));
#endif
}
