#include "export/esi/sii_image.h"

#include <string_view>

#include "export/esi/esi_header.h"
#include "export/xml/xml_text.h"
#include "platform/bytes/byte_reader.h"

namespace {

// A category header whose size word is filled in when the data are done.
class category {
public:
    category(byte_writer& w, uint16_t type) : w_(w)
    {
        w_.le16(type);
        size_at_ = w_.pos();
        w_.le16(0);
    }
    // Pads the data to whole words and writes their count.
    void finish()
    {
        size_t bytes = w_.pos() - size_at_ - 2;
        if (bytes % 2 != 0) {
            w_.u8(0);
            ++bytes;
        }
        w_.put_le16_at(size_at_, static_cast<uint32_t>(bytes / 2));
    }

private:
    byte_writer& w_;
    size_t size_at_;
};

// Collects the strings and hands out their 1-based indexes. The indexes and
// the count are single bytes and index 0 means "no name": a string past the
// 255th is not stored and gets index 0.
class string_table {
public:
    uint8_t add(std::string_view s)
    {
        if (strings_.size() >= SII_MAX_STRINGS)
            return 0;
        strings_.push_back(s.substr(0, 255)); // one length byte
        return static_cast<uint8_t>(strings_.size());
    }
    size_t count() const { return strings_.size(); }
    void write(byte_writer& w) const
    {
        w.u8(static_cast<uint32_t>(count()));
        for (auto s : strings_) {
            w.u8(static_cast<uint32_t>(s.size()));
            for (char c : s)
                w.u8(static_cast<unsigned char>(c));
        }
    }

private:
    std::vector<std::string_view> strings_;
};

void write_header(byte_writer& w, std::vector<uint8_t>& bytes, uint32_t product_code)
{
    w.le16(0x0405); // PDI control
    w.le16(0xCC03); // PDI configuration
    w.le16(2000);   // sync impulse length
    w.le16(0);      // PDI configuration 2
    w.le16(0);      // configured station alias
    w.fill(4, 0);
    w.le16(sii_header_crc(bytes.data(), 14));
    w.le32(ESI_VENDOR_ID);
    w.le32(product_code);
    w.le32(ESI_REVISION);
    w.le32(ESI_SERIAL_NUMBER);
    w.fill(8, 0); // execution delay, port delays
    w.le16(0x1000); // bootstrap receive mailbox
    w.le16(244);
    w.le16(0x10F4); // bootstrap send mailbox
    w.le16(244);
    w.le16(0x1000); // standard receive mailbox
    w.le16(128);
    w.le16(0x1080); // standard send mailbox
    w.le16(128);
    w.le16(4); // mailbox protocol: CoE
    w.fill(66, 0);
    w.le16(0); // size, filled in at the end
    w.le16(1); // version
}

void write_general(byte_writer& w)
{
    category c(w, SII_CAT_GENERAL);
    w.u8(1);    // group: string 1
    w.u8(2);    // image: string 2
    w.u8(3);    // order: string 3
    w.u8(4);    // name: string 4
    w.u8(0);
    w.u8(0x3F); // CoE details
    w.u8(0);    // FoE details
    w.u8(0);    // EoE details
    w.fill(4, 0);
    w.le16(100); // current on E-bus, mA
    w.fill(2, 0);
    w.le16(0x0011); // physical ports
    w.fill(14, 0);
    c.finish();
}

void write_fmmu(byte_writer& w)
{
    category c(w, SII_CAT_FMMU);
    w.u8(1); // outputs
    w.u8(2); // inputs
    w.u8(3); // sync-manager status
    w.u8(0); // not used
    c.finish();
}

void write_syncm(byte_writer& w, const esi_byte_counts& counts)
{
    struct sm_entry {
        uint32_t start, length;
        uint8_t control, type;
    };
    const sm_entry entries[4] = {
        {0x1000, 128, 0x26, 1},
        {0x1080, 128, 0x22, 2},
        {0x1100, counts.out, 0x24, 3},
        {0x1500, counts.in, 0x20, 4},
    };
    category c(w, SII_CAT_SYNCM);
    for (const auto& e : entries) {
        w.le16(e.start);
        w.le16(e.length);
        w.u8(e.control);
        w.u8(0); // status
        w.u8(1); // enable
        w.u8(e.type);
    }
    c.finish();
}

uint8_t entry_data_type(esi_pdo_form form, uint8_t bits)
{
    if (form != esi_pdo_form::general)
        return 1;
    switch (bits) {
    case 1:
        return 1; // BOOLEAN
    case 16:
        return 3; // INTEGER16
    case 32:
        return 4; // INTEGER32
    default:
        return 0;
    }
}

using record_refs = std::vector<basic_pdo_ref<esi_pdo_record>>;

void write_pdos(byte_writer& w, uint16_t type, const record_refs& refs, uint8_t sm,
                std::vector<uint16_t>& assign)
{
    category c(w, type);
    for (const auto& ref : refs) {
        const esi_pdo_record& rec = *ref.record;
        if (!rec.present())
            continue;
        assign.push_back(ref.pdo_index);
        w.le16(ref.pdo_index);
        w.u8(rec.entry_count());
        w.u8(sm);
        w.u8(0); // DC sync
        w.u8(rec.sii_name_index);
        w.le16(0); // flags
        for (size_t j = 0; j < rec.entries.size(); ++j) {
            const esi_pdo_entry& e = rec.entries[j];
            w.le16(e.index);
            w.u8(e.subindex);
            w.u8(rec.entry_infos[j].sii_name_index);
            w.u8(entry_data_type(ref.form, e.bit_length));
            w.u8(e.bit_length);
            w.le16(0); // flags
        }
    }
    c.finish();
}

// One name of the model and the index field it fills.
struct name_ref {
    std::string_view text;
    uint8_t* index;
    bool pdo_name;
};

// The names of every present record of `refs`, each followed by its entries'.
void collect_record_names(std::vector<name_ref>& names, const record_refs& refs)
{
    for (const auto& ref : refs) {
        esi_pdo_record& rec = *ref.record;
        if (!rec.present())
            continue;
        names.push_back({rec.name, &rec.sii_name_index, true});
        for (auto& info : rec.entry_infos)
            names.push_back({info.name, &info.sii_name_index, false});
    }
}

// Gives the names their indexes in the order collected. When they do not all
// fit, the PDO names go first and the entry names take what is left; the
// names past the limit get index 0 (the description still carries them).
void add_names(string_table& strings, const std::vector<name_ref>& names)
{
    const bool all_fit = strings.count() + names.size() <= SII_MAX_STRINGS;
    for (const name_ref& n : names)
        *n.index = all_fit || n.pdo_name ? strings.add(n.text) : 0;
    if (all_fit)
        return;
    for (const name_ref& n : names)
        if (!n.pdo_name)
            *n.index = strings.add(n.text);
}

} // namespace

uint8_t sii_header_crc(const uint8_t* bytes, size_t n)
{
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

sii_image sii_build(esi_model& m, const device_config& cfg)
{
    sii_image img;
    const auto inputs = esi_pdo_records_of(m, esi_direction::input);
    const auto outputs = esi_pdo_records_of(m, esi_direction::output);

    // Strings 1..3 are the General category's group, image and order names.
    string_table strings;
    strings.add("Quarvel IO Module");
    strings.add(m.esi_model_name);
    strings.add(image_field_text(cfg.data(), 32));
    std::vector<name_ref> names;
    collect_record_names(names, inputs);
    collect_record_names(names, outputs);
    add_names(strings, names);
    img.string_count = static_cast<int>(strings.count());
    img.unnamed = static_cast<int>(3 + names.size() - strings.count());

    img.bytes.reserve(4096);
    byte_writer w(img.bytes);
    write_header(w, img.bytes, m.esi_product_code);
    {
        category c(w, SII_CAT_STRINGS);
        strings.write(w);
        c.finish();
    }
    write_general(w);
    write_fmmu(w);
    write_syncm(w, m.counts);
    category(w, SII_CAT_TXPDO).finish(); // the empty TXPDO category comes first
    write_pdos(w, SII_CAT_TXPDO, inputs, 3, img.assign.tx);
    write_pdos(w, SII_CAT_RXPDO, outputs, 2, img.assign.rx);
    w.le16(SII_CAT_END);

    // The size word counts the image in kilobits of 1000 bits, rounded up.
    const size_t length = img.bytes.size();
    w.put_le16_at(0x7C, static_cast<uint32_t>((length * 8 + 999) / 1000));

    if (length > SII_EEPROM_BYTES)
        img.error = "EEPROM image needs " + std::to_string(length) + " bytes, the EEPROM holds " +
                    std::to_string(SII_EEPROM_BYTES);
    return img;
}
