/*
 * Derives the export's names from the typed name and the settings. gsdml_typed_name truncates the
 * name, and its result feeds the UTF-8 form, the coded name and both file names. gsdml_dns_name
 * builds a station name from a UTF-8 name. gsdml_has_expansions and gsdml_time_crc decide whether
 * a four-digit CRC suffix is added to the coded name and the XML file name, and what it is.
 */
#include "export/gsdml/gsdml_names.h"

#include "config/config_records.h"
#include "config/device_config_layout.h"
#include "platform/bytes/crc16.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

constexpr size_t NAME_UNITS = 31;       // edit 1061's limit
constexpr size_t NAME_FIELD_BYTES = 32; // UTF-8 field with its terminator

bool is_high_surrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

std::string utf8_field(std::u16string_view s)
{
    // Converts into a 32-byte buffer sized for the field with its terminator; only the byte count
    // reported back is kept.
    char buf[NAME_FIELD_BYTES];
    const size_t n = wide_to_utf8(s, buf, sizeof buf);
    return std::string(buf, n);
}

bool dns_char(char c)
{
    // Only lower-case letters, digits, '-' and '.' pass; upper case is folded before this test.
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Bytes of the UTF-8 character starting with `lead` (1 for a stray byte).
size_t utf8_length(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

} // namespace

std::u16string gsdml_typed_name(std::u16string_view edit_text)
{
    // The name ends at its first NUL, as the ESI export takes it.
    edit_text = edit_text.substr(0, edit_text.find(u'\0'));
    // Example: 32 units where unit 30 is a high surrogate. n becomes 31, which would split that
    // pair, so n drops to 30. The check runs only when something was cut.
    size_t n = std::min(edit_text.size(), NAME_UNITS);
    if (n < edit_text.size() && n > 0 && is_high_surrogate(edit_text[n - 1]))
        --n;
    return std::u16string(edit_text.substr(0, n));
}

std::string gsdml_name_utf8(std::u16string_view typed)
{
    return utf8_field(typed);
}

std::string gsdml_dns_name(std::string_view name, std::string_view model_prefix)
{
    // The device's own rules first: they decide the name wherever they apply.
    std::string mapped;
    for (size_t i = 0; i < name.size();) {
        char c = name[i];
        size_t len = utf8_length(static_cast<unsigned char>(c));
        // A lead byte whose sequence would run past the end is taken as a single byte.
        if (i + len > name.size())
            len = 1;
        // Only a digit in the first byte becomes 'h'; later digits are kept.
        if (i == 0 && c >= '0' && c <= '9')
            c = 'h';
        else if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        // Then every character a station name cannot hold becomes one '-'.
        mapped.push_back(len == 1 && dns_char(c) ? c : '-');
        // A whole multi-byte character advances i by its length and has produced a single '-'.
        i += len;
    }
    // Labels may neither start nor end with '-' and may not be empty.
    std::string out;
    size_t start = 0;
    // The <= lets the text after the last '.' be processed as a label. Trace: "-a-..b-" gives
    // labels "a", "" (dropped) and "b", so the result is "a.b".
    while (start <= mapped.size()) {
        size_t end = mapped.find('.', start);
        if (end == std::string::npos)
            end = mapped.size();
        std::string_view label(mapped.data() + start, end - start);
        while (!label.empty() && label.front() == '-')
            label.remove_prefix(1);
        while (!label.empty() && label.back() == '-')
            label.remove_suffix(1);
        if (!label.empty()) {
            if (!out.empty())
                out.push_back('.');
            out.append(label);
        }
        start = end + 1;
    }
    // When no label survives, the model prefix is used with only A-Z folded to lower case.
    if (out.empty())
        for (char c : model_prefix)
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
}

bool gsdml_has_expansions(const device_config& c)
{
    const auto pio = cfg_profi_io(c);
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        if (pio.u8(PIO_MEXT_TYPES + s) != 0)
            return true;
    for (size_t n = 0; n < NET_MODULE_COUNT; ++n) {
        const uint16_t type = cfg_net_module(c, n).type();
        if (type >= 1 && type <= 63)
            return true;
    }
    // The raw 16-bit RTU count decides here, not the clamped one.
    return pio.u16(PIO_RTU_COUNT) != 0;
}

uint16_t gsdml_time_crc(const std::tm& t)
{
    const int fields[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                           t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    uint8_t bytes[36];
    for (int f = 0; f < 9; ++f) {
        // Each field becomes 4 little-endian bytes of its 32-bit value: tm_sec = 5 gives 05 00 00
        // 00, and tm_isdst = -1 gives FF FF FF FF.
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(fields[f]));
        for (int k = 0; k < 4; ++k)
            bytes[4 * f + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    // CRC-16/Modbus over all 36 bytes, covering every std::tm field listed above.
    return crc16_modbus(bytes, sizeof bytes);
}

std::u16string gsdml_coded_name_u16(std::u16string_view typed, bool has_expansions, uint16_t time_crc)
{
    std::u16string coded(typed);
    if (has_expansions)
        coded += utf8_to_u16(c_format("-%04X", time_crc));
    return coded;
}

std::string gsdml_coded_name_utf8(std::u16string_view coded_u16)
{
    return utf8_field(coded_u16);
}

std::string gsdml_xml_file_name(std::u16string_view typed, bool has_expansions, uint16_t time_crc,
                                const std::tm& t)
{
    // Uses the typed name and, with expansions, the same suffix as the coded name. The date then
    // comes from std::tm, with year + 1900 and month + 1, before the whole name is sanitized.
    std::string name = "GSDML-V2.35-QUARVEL-" + u16_to_utf8(typed);
    if (has_expansions)
        name += c_format("-%04X", time_crc);
    name += c_format("-%04d%02d%02d.xml", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return sanitize_file_component(name);
}

std::string gsdml_dev_file_name(std::u16string_view coded_u16)
{
    // The coded name converted to UTF-8 with ".dev" appended, sanitized as one file name
    // component.
    return sanitize_file_component(u16_to_utf8(coded_u16) + ".dev");
}
