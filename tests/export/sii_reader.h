// A reader of EtherCAT slave EEPROM images written for the tests from the
// ETG.2010 word map: header words 0x00..0x3F, then categories of a type word
// and a size word (in words) each, until the type 0xFFFF. It never reads past
// the image; what it cannot read it reports in `error`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sii_reader {

struct pdo_entry {
    uint16_t index;
    uint8_t subindex;
    uint8_t name;
    uint8_t data_type;
    uint8_t bits;
    uint16_t flags;
};

struct pdo {
    uint16_t index;
    uint8_t sm;
    uint8_t dc;
    uint8_t name;
    uint16_t flags;
    std::vector<pdo_entry> entries;
};

struct sync_manager {
    uint16_t start, length;
    uint8_t control, status, enable, type;
};

struct category {
    uint16_t type;
    uint16_t words;
    std::vector<uint8_t> data;
};

struct image {
    std::string error;
    std::vector<uint16_t> header; // words 0x00..0x3F
    std::vector<category> categories;
    bool end_marker_last = false; // 0xFFFF reached exactly at the image's end
    int string_count = -1;        // the count byte of the strings category
    std::vector<std::string> strings; // strings[0] is string index 1
    std::vector<sync_manager> sms;
    std::vector<std::vector<pdo>> txpdo_categories, rxpdo_categories;

    uint32_t dword(size_t word) const { return header[word] | static_cast<uint32_t>(header[word + 1]) << 16; }
    // The text of a 1-based string index; "<none>" for 0 or an index past the table.
    std::string string_at(uint8_t idx) const
    {
        if (idx == 0 || idx > strings.size())
            return "<none>";
        return strings[idx - 1];
    }
};

// ETG.2010 header checksum: CRC-8, x^8 + x^2 + x + 1, preset 0xFF, no final XOR.
inline uint8_t crc8(const uint8_t* p, size_t n)
{
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            bool top = ((crc >> 7) ^ (p[i] >> bit)) & 1;
            crc = static_cast<uint8_t>(crc << 1);
            if (top)
                crc ^= 0x07;
        }
    }
    return crc;
}

class cursor {
public:
    cursor(const std::vector<uint8_t>& b, size_t pos, size_t end, std::string& err) : b_(b), pos_(pos), end_(end), err_(err) {}
    uint8_t u8()
    {
        if (pos_ + 1 > end_) {
            if (err_.empty())
                err_ = "read past the end at byte " + std::to_string(pos_);
            return 0;
        }
        return b_[pos_++];
    }
    uint16_t u16()
    {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    size_t pos() const { return pos_; }
    bool at_end() const { return pos_ >= end_; }

private:
    const std::vector<uint8_t>& b_;
    size_t pos_, end_;
    std::string& err_;
};

inline std::vector<pdo> read_pdos(const category& c, std::string& err)
{
    std::vector<pdo> v;
    cursor r(c.data, 0, c.data.size(), err);
    while (!r.at_end() && err.empty()) {
        pdo p{};
        p.index = r.u16();
        uint8_t n = r.u8();
        p.sm = r.u8();
        p.dc = r.u8();
        p.name = r.u8();
        p.flags = r.u16();
        for (uint8_t k = 0; k < n && err.empty(); ++k) {
            pdo_entry e{};
            e.index = r.u16();
            e.subindex = r.u8();
            e.name = r.u8();
            e.data_type = r.u8();
            e.bits = r.u8();
            e.flags = r.u16();
            p.entries.push_back(e);
        }
        v.push_back(std::move(p));
    }
    return v;
}

inline image read(const std::vector<uint8_t>& bytes)
{
    image img;
    cursor r(bytes, 0, bytes.size(), img.error);
    for (int w = 0; w < 0x40; ++w)
        img.header.push_back(r.u16());
    while (img.error.empty()) {
        uint16_t type = r.u16();
        if (!img.error.empty())
            break;
        if (type == 0xFFFF) {
            img.end_marker_last = r.at_end();
            break;
        }
        category c{type, r.u16(), {}};
        for (size_t i = 0; i < 2u * c.words && img.error.empty(); ++i)
            c.data.push_back(r.u8());
        img.categories.push_back(std::move(c));
    }
    for (const auto& c : img.categories) {
        if (c.type == 10 && !c.data.empty()) {
            cursor s(c.data, 0, c.data.size(), img.error);
            img.string_count = s.u8();
            for (int k = 0; k < img.string_count && img.error.empty(); ++k) {
                uint8_t len = s.u8();
                std::string text;
                for (uint8_t j = 0; j < len; ++j)
                    text += static_cast<char>(s.u8());
                img.strings.push_back(text);
            }
        } else if (c.type == 41) {
            cursor s(c.data, 0, c.data.size(), img.error);
            while (!s.at_end() && img.error.empty()) {
                sync_manager sm{};
                sm.start = s.u16();
                sm.length = s.u16();
                sm.control = s.u8();
                sm.status = s.u8();
                sm.enable = s.u8();
                sm.type = s.u8();
                img.sms.push_back(sm);
            }
        } else if (c.type == 50) {
            img.txpdo_categories.push_back(read_pdos(c, img.error));
        } else if (c.type == 51) {
            img.rxpdo_categories.push_back(read_pdos(c, img.error));
        }
    }
    return img;
}

} // namespace sii_reader
