// The EEPROM images read back with a reader written from the ETG.2010 word
// map, checked against the process-data model, and compared entry for entry
// with the description's PDO lists and mapping objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "export/esi/esi_export.h"
#include "tests/export/esi_cases.h"
#include "tests/export/esi_xml_tree.h"
#include "tests/export/sii_reader.h"

namespace {

using esi_cases::TEST_DATE;

// Lists a direction's records in the order the image writes its PDOs, then drops records without
// entries, so position p matches the p-th PDO in the image.
std::vector<const esi_pdo_record*> records_in_pdo_order(const esi_model& m, bool inputs)
{
    std::vector<const esi_pdo_record*> v;
    if (inputs) {
        v.push_back(&m.esi_base_in);
        for (const auto& r : m.esi_mext_in)
            v.push_back(&r);
        for (const auto& r : m.esi_rtu_in)
            v.push_back(&r);
        v.push_back(&m.esi_mext_status);
        v.push_back(&m.esi_rtu_status);
    } else {
        v.push_back(&m.esi_base_out);
        for (const auto& r : m.esi_mext_out)
            v.push_back(&r);
        for (const auto& r : m.esi_rtu_out)
            v.push_back(&r);
        v.push_back(&m.esi_rtu_disable);
    }
    std::vector<const esi_pdo_record*> present;
    for (const auto* r : v)
        if (!r->entries.empty())
            present.push_back(r);
    return present;
}

// Writes an index as the document does, "#x" plus four uppercase digits; "#x1A73" and its
// terminator fit in the 8-byte buffer.
std::string hex4(unsigned v)
{
    char b[8];
    std::snprintf(b, sizeof b, "#x%04X", v);
    return b;
}

// Reads eight hex digits as four bytes, least significant first: "01010060" gives 0x60000101.
uint32_t le32_hex(const std::string& s)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint32_t>(std::stoul(s.substr(static_cast<size_t>(2 * i), 2), nullptr, 16));
    return v;
}

// The model, both files and the parsed image of one case, so a test can compare all three.
struct exported {
    esi_model model; // the model as the export built it, name indexes set
    esi_export_files files;
    sii_reader::image sii;
};

exported run(const esi_cases::export_case& c)
{
    const config_workspace ws = esi_cases::make_workspace(c);
    // The model and the files come from two separate builds of the same workspace; the tests rely
    // on them agreeing.
    exported e{esi_build_model(ws).model, esi_generate(ws, c.name, TEST_DATE), {}};
    e.sii = sii_reader::read(e.files.sii_bytes);
    esi_cases::keep_output(e.files);
    return e;
}

class sii_image_read_back : public ::testing::TestWithParam<esi_cases::export_case> {};

TEST_P(sii_image_read_back, header_categories_strings_and_pdos_follow_the_word_map)
{
    const auto& c = GetParam();
    const exported e = run(c);
    ASSERT_EQ(e.files.error, "");
    const auto& img = e.sii;
    ASSERT_EQ(img.error, "");

    // Header words 0..6 and their checksum in word 7.
    EXPECT_EQ(img.header[0], 0x0405);
    EXPECT_EQ(img.header[1], 0xCC03);
    EXPECT_EQ(img.header[2], 2000);
    // Word 7 is the CRC-8 of the first 14 bytes (words 0..6); those words are the same in every
    // case, so the value is a constant 0x3D.
    EXPECT_EQ(img.header[7], sii_reader::crc8(e.files.sii_bytes.data(), 14));
    EXPECT_EQ(img.header[7], 0x003D);
    // The dwords at words 8, 10, 12 and 14: the vendor id as in the Vendor element, the model's
    // product code, the revision also written as RevisionNo, and a fixed value.
    EXPECT_EQ(img.dword(8), 0x2Bu);
    EXPECT_EQ(img.dword(10), e.model.esi_product_code);
    EXPECT_EQ(img.dword(12), 0x00020111u);
    EXPECT_EQ(img.dword(14), 0x12345678u);
    // Words 0x14..0x1B are offset/size pairs whose second mailbox starts where the first ends:
    // 0x1000 + 244 = 0x10F4 and 0x1000 + 128 = 0x1080; word 0x1C is 4.
    const std::vector<uint16_t> mailboxes{0x1000, 244, 0x10F4, 244, 0x1000, 128, 0x1080, 128, 4};
    EXPECT_EQ(std::vector<uint16_t>(img.header.begin() + 0x14, img.header.begin() + 0x1D), mailboxes);
    // The image size in bits divided by 1000, rounded up; case 0 gives 7.
    EXPECT_EQ(img.header[0x3E], (e.files.sii_bytes.size() * 8 + 999) / 1000);
    EXPECT_EQ(img.header[0x3F], 1);

    // Category sizes walk exactly to the end marker, the last two bytes.
    EXPECT_TRUE(img.end_marker_last);
    std::vector<uint16_t> types;
    for (const auto& cat : img.categories)
        types.push_back(cat.type);
    // Strings, General, FMMU, SyncM, two TXPDO categories and one RXPDO category, in that order.
    EXPECT_EQ(types, (std::vector<uint16_t>{10, 30, 40, 41, 50, 50, 51}));
    EXPECT_EQ(img.categories[4].words, 0); // the empty TXPDO category comes first

    // Strings: the count byte, then every string whose index is used.
    EXPECT_EQ(img.string_count, static_cast<int>(img.strings.size()));
    // The string category holds a count byte, then a length byte plus the bytes of each string,
    // rounded up to whole words: 7 bytes give 4 words.
    EXPECT_EQ(img.categories[0].words, (1 + [&] {
                                           size_t n = 0;
                                           for (const auto& s : img.strings)
                                               n += 1 + s.size();
                                           return n;
                                       }() + 1) / 2);
    const std::vector<uint8_t>& general = img.categories[1].data;
    EXPECT_EQ(std::vector<uint8_t>(general.begin(), general.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0x3F}));
    EXPECT_EQ(general[12] | general[13] << 8, 100);
    EXPECT_EQ(general[16] | general[17] << 8, 0x0011);
    EXPECT_EQ(img.categories[2].data, (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(img.string_at(1), "Quarvel IO Module");
    EXPECT_EQ(img.string_at(2), e.model.esi_model_name);
    EXPECT_EQ(img.string_at(3), c.name);
    // `string_at` is 1-based: string 4 is the base input record's name.
    EXPECT_EQ(img.string_at(4), e.model.esi_base_in.name);

    // Sync managers: the mailboxes, then the process data of the model.
    ASSERT_EQ(img.sms.size(), 4u);
    EXPECT_EQ(img.sms[2].start, 0x1100);
    EXPECT_EQ(img.sms[2].length, e.model.counts.out);
    EXPECT_EQ(img.sms[3].start, 0x1500);
    EXPECT_EQ(img.sms[3].length, e.model.counts.in);

    // PDOs: one per present record, names resolving, bits filling the SMs.
    for (bool inputs : {true, false}) {
        SCOPED_TRACE(inputs ? "TXPDO" : "RXPDO");
        // TXPDOs are read from the second TXPDO category because the first is empty; RXPDOs come
        // from the only RXPDO category.
        const auto& pdos = inputs ? img.txpdo_categories.at(1) : img.rxpdo_categories.at(0);
        const auto records = records_in_pdo_order(e.model, inputs);
        ASSERT_EQ(pdos.size(), records.size());
        // Gaps included, the entries' bits must add up to exactly 8 × the sync manager's length,
        // so no byte is left unmapped.
        uint32_t bits = 0;
        for (size_t p = 0; p < pdos.size(); ++p) {
            EXPECT_EQ(pdos[p].sm, inputs ? 3 : 2);
            EXPECT_EQ(img.string_at(pdos[p].name), records[p]->name);
            ASSERT_EQ(pdos[p].entries.size(), records[p]->entries.size());
            for (size_t k = 0; k < pdos[p].entries.size(); ++k) {
                const auto& got = pdos[p].entries[k];
                EXPECT_EQ(img.string_at(got.name), records[p]->entry_infos[k].name);
                // Gaps included: the image keeps the model's index and subindex.
                EXPECT_EQ(got.index, records[p]->entries[k].index);
                // The image numbers subindexes by position, 1 upward, whatever the model records.
                EXPECT_EQ(got.subindex, k + 1);
                EXPECT_EQ(got.bits, records[p]->entries[k].bit_length);
                bits += got.bits;
            }
        }
        EXPECT_EQ(bits, 8u * (inputs ? img.sms[3].length : img.sms[2].length));
    }
}

TEST_P(sii_image_read_back, esi_pdo_lists_sii_pdos_and_mapping_objects_agree)
{
    const exported e = run(GetParam());
    ASSERT_EQ(e.files.error, "");
    std::string err;
    auto root = esi_xml::parse(std::string_view(e.files.xml_bytes).substr(3), &err);
    ASSERT_TRUE(root) << err;
    const auto* device = root->child("EtherCATInfo")->child("Descriptions")->child("Devices")->child("Device");
    ASSERT_NE(device, nullptr);
    // Mapping objects are looked up by their Index text, the same form hex4 produces.
    std::map<std::string, const esi_xml::node*> objects;
    for (const auto* o : device->child("Profile")->child("Dictionary")->child("Objects")->all("Object"))
        objects[o->child_text("Index")] = o;

    const std::vector<const esi_xml::node*> sms = device->all("Sm");
    ASSERT_EQ(sms.size(), 4u);
    // With no output bytes, SM2's DefaultSize is expected empty, while SM3 is always compared with
    // its length.
    EXPECT_EQ(sms[2]->attr("DefaultSize"), e.sii.sms[2].length ? std::to_string(e.sii.sms[2].length) : "");
    EXPECT_EQ(sms[3]->attr("DefaultSize"), std::to_string(e.sii.sms[3].length));

    for (bool inputs : {true, false}) {
        SCOPED_TRACE(inputs ? "inputs" : "outputs");
        const auto lists = device->all(inputs ? "TxPdo" : "RxPdo");
        const auto& pdos = inputs ? e.sii.txpdo_categories.at(1) : e.sii.rxpdo_categories.at(0);
        ASSERT_EQ(lists.size(), pdos.size());
        for (size_t p = 0; p < pdos.size(); ++p) {
            const auto& sii = pdos[p];
            EXPECT_EQ(lists[p]->child_text("Index"), hex4(sii.index));
            EXPECT_EQ(lists[p]->attr("Sm"), inputs ? "3" : "2");
            const auto entries = lists[p]->all("Entry");
            ASSERT_EQ(entries.size(), sii.entries.size());
            const auto* map = objects.count(hex4(sii.index)) ? objects.at(hex4(sii.index)) : nullptr;
            ASSERT_NE(map, nullptr) << "no mapping object " << hex4(sii.index);
            const auto subs = map->child("Info")->all("SubItem");
            ASSERT_EQ(subs.size(), sii.entries.size() + 1);
            EXPECT_EQ(std::stoul(subs[0]->child("Info")->child_text("DefaultData"), nullptr, 16), sii.entries.size());
            for (size_t k = 0; k < sii.entries.size(); ++k) {
                const auto& se = sii.entries[k];
                const auto* xe = entries[k];
                // Each mapping SubItem's DefaultData is a little-endian 32-bit word, decoded by
                // le32_hex.
                const uint32_t word = le32_hex(subs[k + 1]->child("Info")->child_text("DefaultData"));
                EXPECT_EQ(xe->child_text("BitLen"), std::to_string(se.bits));
                if (xe->child_text("Index") == "#x0") { // a gap: no object in the list or the mapping
                    EXPECT_EQ(xe->child_text("SubIndex"), "0");
                    EXPECT_EQ(word, se.bits);
                } else {
                    EXPECT_EQ(xe->child_text("Index"), hex4(se.index));
                    EXPECT_EQ(xe->child_text("SubIndex"), std::to_string(se.subindex));
                    EXPECT_EQ(xe->child_text("Name"), e.sii.string_at(se.name));
                    // The word packs index, subindex and bit length: index 0x6000, subindex 1, 1
                    // bit gives 0x60000101, stored as "01010060".
                    EXPECT_EQ(word, static_cast<uint32_t>(se.index) << 16 | se.subindex << 8 | se.bits);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(cases, sii_image_read_back, ::testing::ValuesIn(esi_cases::golden_cases()),
                         [](const auto& test) { return std::string(test.param.id); });

// The case the element tables spell out: type 37, "dev1", no expansion and
// no channel.
TEST(sii_image, type_37_dev1_has_the_documented_values)
{
    const exported e = run(esi_cases::golden_cases()[0]);
    ASSERT_EQ(e.files.error, "");
    const auto& img = e.sii;
    EXPECT_EQ(img.header[7], 0x3D);
    EXPECT_EQ(img.header[0x3E], 7);
    // Product code 0x0301001B: 0x0301 in the high 16 bits and 0x001B in the low.
    EXPECT_EQ(img.dword(10), 0x0301u * 65536 + 0x001B);
    // `strings` is 0-based, unlike string_at: entries 0..2 are the device strings, 3 is the input
    // PDO name followed by its 20 entry names (4..23), and 24 is the output PDO name followed by
    // 16 output names (25..40).
    ASSERT_EQ(img.strings.size(), 3u + 21u + 17u);
    EXPECT_EQ(img.strings[3], "TZ8603-DI");
    EXPECT_EQ(img.strings[4], "I-0.0");
    EXPECT_EQ(img.strings[19], "I-1.7");
    EXPECT_EQ(img.strings[20], "TxPDO State");
    EXPECT_EQ(img.strings[21], "TxPDO Toggle");
    EXPECT_EQ(img.strings[22], "TxPDO State Padd6");
    EXPECT_EQ(img.strings[23], "State-Padd8");
    EXPECT_EQ(img.strings[24], "TZ8603-DQ");
    EXPECT_EQ(img.strings[40], "Q-1.7");
    // The PDO and entry names refer to string 4 and string 5, i.e. strings[3] "TZ8603-DI" and
    // strings[4] "I-0.0".
    EXPECT_EQ(img.txpdo_categories.at(1).at(0).name, 4);
    EXPECT_EQ(img.txpdo_categories.at(1).at(0).entries.at(0).name, 5);
    EXPECT_EQ(img.txpdo_categories.at(1).at(0).entries.size(), 20u);
    EXPECT_EQ(img.rxpdo_categories.at(0).at(0).index, 0x1600);
    EXPECT_EQ(img.rxpdo_categories.at(0).at(0).entries.size(), 16u);
    // 16 one-bit outputs fill 2 bytes; the 20 input entries fill 4 bytes.
    EXPECT_EQ(img.sms.at(2).length, 2);
    EXPECT_EQ(img.sms.at(3).length, 4);
}

// Over the EEPROM's size the export writes neither file and says why. (More
// names than 255 strings is no reason: see esi_description_names_test.)
TEST(sii_image, configurations_over_the_eeprom_size_fail)
{
    // Two word channels of 100 registers with the longest names: about 220
    // strings, but more than 8192 bytes.
    std::vector<esi_cases::channel> wide;
    // Two channels of 100 registers each, with 23-character names of 'a' and of 'b'.
    for (int i = 0; i < 2; ++i)
        wide.push_back({0, 3, static_cast<uint16_t>(60000 + i), 100, std::string(23, static_cast<char>('a' + i))});
    const esi_cases::export_case config{"wide", "wide", 0, {}, 0, 0, wide};
    const config_workspace ws = esi_cases::make_workspace(config);
    // Built separately only to learn the image size the error message must quote.
    const esi_built_model b = esi_build_model(ws);
    const esi_export_files f = esi_generate(ws, config.name, TEST_DATE);
    EXPECT_EQ(f.error, "ESI Failed: EEPROM image needs " + std::to_string(b.sii.bytes.size()) +
                           " bytes, the EEPROM holds 8192");
    EXPECT_TRUE(f.sii_bytes.empty());
    EXPECT_TRUE(f.xml_bytes.empty());
    EXPECT_TRUE(f.sii_name.empty());
    EXPECT_TRUE(f.xml_name.empty());
    // The string count stays within 255, so the failure comes from the byte size alone.
    EXPECT_LE(b.sii.string_count, 255);
    EXPECT_GT(b.sii.bytes.size(), 8192u);
}

} // namespace
