#include "config/nat_text_file.h"

#include "platform/files/files.h"

std::filesystem::path nat_text_path(const std::filesystem::path& dev_path)
{
    // Cut inside the last component only: "/data/v1.2/a.b.dev" gives
    // "/data/v1.2/a-nat.txt", never "/data/v1-nat.txt".
    auto name = dev_path.filename().native();
    const size_t dot = name.find(std::filesystem::path::value_type('.'));
    if (dot != name.npos)
        name.resize(dot);
    std::filesystem::path out = dev_path;
    out.replace_filename(name);
    out += "-nat.txt";
    return out;
}

std::vector<nat_record> nat_text_parse(std::string_view text)
{
    text = text.substr(0, NAT_TEXT_MAX);
    std::vector<nat_record> out;
    size_t pos = 0;
    for (;;) {
        nat_record r;
        size_t p = pos;
        for (auto& field : r.fields) {
            size_t bar = text.find('|', p);
            if (bar == std::string_view::npos)
                return out;
            field = text.substr(p, bar - p);
            p = bar + 1;
        }
        // What follows the sixth '|' up to and including the next '@' is
        // ignored; without an '@' the record ends at its sixth '|'.
        size_t at = text.find('@', p);
        pos = at == std::string_view::npos ? p : at + 1;
        out.push_back(std::move(r));
    }
}

bool nat_text_read(const std::filesystem::path& dev_path, std::vector<nat_record>* out)
{
    std::string text;
    if (!read_file_bytes(nat_text_path(dev_path), &text, NAT_TEXT_MAX))
        return false;
    *out = nat_text_parse(text);
    return true;
}
