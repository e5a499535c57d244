/*
 * Reads an EtherCAT slave's EEPROM image: it checks the header checksum and takes vendor, product
 * and revision from header words 8 to 13. It then walks the category chain that starts after the
 * 0x40 header words, collecting sync manager records and PDOs with their entries. Each defect
 * becomes a problem line in the returned contents, and reading continues where the structure still
 * allows it; it stops early only when the image is too short or a category cannot be followed.
 */
#include "cli/sii_check.h"

#include "platform/bytes/byte_reader.h"
#include "platform/text/text.h"

namespace {

constexpr size_t HEADER_WORDS = 0x40;
// Checked before any fixed header word is read, so the word() calls below stay inside the image.
constexpr size_t MIN_WORDS = 0x41; // the header and at least the end marker's word
constexpr uint16_t CAT_GENERAL = 30, CAT_SYNCM = 41, CAT_TXPDO = 50, CAT_RXPDO = 51, CAT_END = 0xFFFF;
constexpr size_t SM_RECORD = 8, PDO_HEADER = 8, PDO_ENTRY = 8;

// Word w of the image; 0 past its end (the callers check the count first).
uint16_t word(const std::vector<uint8_t>& b, size_t w)
{
    byte_reader r(b.data(), b.size());
    r.seek(2 * w);
    return r.le16();
}
uint32_t dword(const std::vector<uint8_t>& b, size_t w) { return word(b, w) | static_cast<uint32_t>(word(b, w + 1)) << 16; }

// ETG.2010: CRC-8, polynomial 0x07, initial value 0xFF, over bytes 0..13.
uint8_t header_crc(const std::vector<uint8_t>& b)
{
    uint8_t crc = 0xFF;
    for (size_t i = 0; i < 14; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k)
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

void read_pdos(const uint8_t* p, size_t n, bool tx, sii_contents& out)
{
    size_t at = 0;
    while (at + PDO_HEADER <= n) {
        sii_pdo pdo;
        pdo.tx = tx;
        // Each PDO is an 8-byte header (index in bytes 0-1, entry count in byte 2, sync manager in
        // byte 3) followed by 8-byte entries. Of each entry, the index, byte 2 and byte 5 are
        // kept. For example, n = 24 with count 2 fits exactly: 8 + 2 * 8.
        pdo.index = static_cast<uint16_t>(p[at] | p[at + 1] << 8);
        const size_t count = p[at + 2];
        pdo.sm = p[at + 3];
        at += PDO_HEADER;
        // An overrunning entry count ends this category's reading; PDOs read before it are kept.
        if (at + count * PDO_ENTRY > n) {
            out.problems.push_back(c_format("PDO 0x%04X: its %zu entries pass the end of its category", pdo.index, count));
            return;
        }
        for (size_t e = 0; e < count; ++e, at += PDO_ENTRY)
            pdo.entries.push_back({static_cast<uint16_t>(p[at] | p[at + 1] << 8), p[at + 2], p[at + 5]});
        out.pdos.push_back(std::move(pdo));
    }
    if (at != n)
        out.problems.push_back(c_format("%s category: %zu bytes left after its last PDO", tx ? "TXPDO" : "RXPDO", n - at));
}

} // namespace

sii_contents read_sii(const std::vector<uint8_t>& b)
{
    sii_contents out;
    const size_t words = b.size() / 2;
    // An odd trailing byte is reported and then ignored: words counts only whole pairs.
    if (b.size() % 2)
        out.problems.push_back(c_format("EEPROM image of %zu bytes is not whole words", b.size()));
    if (words < MIN_WORDS) {
        out.problems.push_back(c_format("EEPROM image has %zu words, fewer than 0x41", words));
        return out;
    }
    const uint8_t crc = header_crc(b);
    // Only the low byte of word 7 holds the checksum, so the high byte is masked off.
    if ((word(b, 7) & 0xFF) != crc)
        out.problems.push_back(c_format("EEPROM checksum over words 0-6 is 0x%02X, word 7 holds 0x%02X", crc, word(b, 7) & 0xFF));
    out.vendor = dword(b, 8);
    out.product = dword(b, 10);
    out.revision = dword(b, 12);

    size_t w = HEADER_WORDS;
    bool ended = false, general = false;
    while (w < words) {
        const uint16_t type = word(b, w);
        if (type == CAT_END) {
            ended = true;
            break;
        }
        // A type word in the image's last word leaves no room for the size word.
        if (w + 1 >= words) {
            out.problems.push_back(c_format("category 0x%04X at word 0x%zX has no size word inside the image", type, w));
            return out;
        }
        const size_t size = word(b, w + 1);
        // Example: an image of 0x50 words with a category at 0x40 of size 0x10 needs up to word
        // 0x52, so it is reported and the walk stops.
        if (w + 2 + size > words) {
            out.problems.push_back(c_format("category %u at word 0x%zX (%zu words) passes the image's end at word 0x%zX",
                                            type, w, size, words));
            return out;
        }
        const uint8_t* data = b.data() + 2 * (w + 2);
        const size_t n = 2 * size;
        general = general || type == CAT_GENERAL;
        if (type == CAT_SYNCM) {
            if (n % SM_RECORD)
                out.problems.push_back(c_format("SyncM category of %zu bytes is not whole records of 8", n));
            // A partial record at the end is reported above and then skipped.
            for (size_t i = 0; i + SM_RECORD <= n; i += SM_RECORD)
                out.sms.push_back({static_cast<uint16_t>(data[i] | data[i + 1] << 8),
                                   static_cast<uint16_t>(data[i + 2] | data[i + 3] << 8)});
        } else if (type == CAT_TXPDO || type == CAT_RXPDO) {
            read_pdos(data, n, type == CAT_TXPDO, out);
        }
        // Each category takes its two header words (type and size) plus its size in words.
        w += 2 + size;
    }
    // The General category is looked for only when the chain ended properly; a broken chain gives
    // just the end message.
    if (!ended)
        out.problems.push_back("category chain does not end with 0xFFFF inside the image");
    // A master takes the device's identity and sync managers from the
    // categories; an image of the header alone describes no device.
    else if (!general)
        out.problems.push_back("EEPROM image has no General category (30), which every slave's image carries");
    return out;
}
