// Configurations whose names or sizes once made an ESI that its schema or an
// engineering tool refuses, or no ESI at all: repeated and empty channel
// names, a NUL in the description name, names with control bytes or broken
// UTF-8, the RTU disable object, and more names than the image's 255
// strings. Each export is checked whole by esi_description_check.h and the
// ESI schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/esi/esi_export.h"
#include "export/gsdml/gsdml_names.h"
#include "tests/export/esi_cases.h"
#include "tests/export/esi_description_check.h"
#include "tests/export/esi_xml_tree.h"
#include "tests/export/sii_reader.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using esi_xml::node;

using esi_cases::TEST_DATE;

// Checks the export whole and keeps its files under test-output/esi/.
void expect_sound(const esi_export_files& f)
{
    ASSERT_EQ(f.error, "");
    for (const std::string& p : esi_check::problems(f.xml_bytes, f.sii_bytes))
        ADD_FAILURE() << p;
    esi_cases::keep_output(f);
    const fs::path xsd = testsupport::schema_dir() / "esi/EtherCATInfo.xsd";
    if (testsupport::schema_dir().empty() || !fs::exists(xsd))
        return; // the other checks stand without the schema
    std::string log;
    const int rc = testsupport::xmllint_validate(xsd, testsupport::output_dir("esi") / f.xml_name, &log);
    if (rc != -1) {
        EXPECT_EQ(rc, 0) << log;
    }
}

std::unique_ptr<node> parse(const esi_export_files& f)
{
    std::string err;
    auto root = esi_xml::parse(std::string_view(f.xml_bytes).substr(3), &err);
    EXPECT_TRUE(root) << err;
    return root;
}

const node* dictionary(const node* root)
{
    return esi_check::path(root, {"EtherCATInfo", "Descriptions", "Devices", "Device", "Profile", "Dictionary"});
}

const node* data_type(const node* root, const std::string& name)
{
    for (const node* t : dictionary(root)->child("DataTypes")->all("DataType"))
        if (t->child_text("Name") == name)
            return t;
    return nullptr;
}

const node* object(const node* root, const std::string& index)
{
    for (const node* o : dictionary(root)->child("Objects")->all("Object"))
        if (o->child_text("Index") == index)
            return o;
    return nullptr;
}

std::vector<std::string> sub_item_names(const node* type)
{
    std::vector<std::string> v;
    for (const node* s : type->all("SubItem"))
        if (s->child_text("Name") != "SubIndexNumber")
            v.push_back(s->child_text("Name"));
    return v;
}

// One bit-reading channel per name on COM1, as the page's "新加" leaves them.
esi_cases::export_case channels_named(const std::vector<std::string>& names)
{
    esi_cases::export_case c{"names", "names", 37, {}, 0, 0, {}};
    for (size_t i = 0; i < names.size(); ++i)
        c.channels.push_back({0, 0, static_cast<uint16_t>(10 * i), 2, names[i]});
    return c;
}

std::vector<std::string> prefixed(const char* prefix, const std::vector<std::string>& names)
{
    std::vector<std::string> v;
    for (const auto& n : names)
        v.push_back(prefix + n);
    return v;
}

TEST(esi_description_names, repeated_channel_names_get_the_channel_number_in_status_and_disable_records)
{
    struct row {
        std::vector<std::string> names;
        std::vector<std::string> want; // after the record's prefix
    };
    const std::vector<row> rows = {
        {{"pump", "pump", "pump"}, {"pump", "pump-2", "pump-3"}},
        {{"", ""}, {"", "-2"}},
        {{"电表电流", "电表电流"}, {"电表电流", "电表电流-2"}},
        // A name that already reads like a renamed repeat is left alone, and
        // a repeat of it gets a further number.
        {{"x", "x-2", "x"}, {"x", "x-2", "x-3"}},
        {{"x", "x", "x-2"}, {"x", "x-2", "x-2-3"}},
        {{"a&b", "a&b", "<c>"}, {"a&b", "a&b-2", "<c>"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.names.size() ? r.names.back() : "");
        const esi_export_files f = esi_generate(esi_cases::make_workspace(channels_named(r.names)), "names", TEST_DATE);
        expect_sound(f);
        const auto root = parse(f);
        ASSERT_TRUE(root);
        const node* status = data_type(root.get(), "DT60B1");
        const node* disable = data_type(root.get(), "DT70B0");
        ASSERT_NE(status, nullptr);
        ASSERT_NE(disable, nullptr);
        EXPECT_EQ(sub_item_names(status), prefixed("RTU-status-", r.want));
        EXPECT_EQ(sub_item_names(disable), prefixed("RTU-Disable-", r.want));
        // The image names its entries with the same texts.
        const sii_reader::image img = sii_reader::read(f.sii_bytes);
        for (const std::string& n : prefixed("RTU-status-", r.want))
            EXPECT_NE(std::find(img.strings.begin(), img.strings.end(), n), img.strings.end()) << n;
    }
}

TEST(esi_description_names, a_renamed_repeat_stays_within_the_name_limit)
{
    const std::string full(ESI_NAME_MAX, 'a');
    esi_pdo_record r;
    for (int k = 0; k < 3; ++k)
        r.add(ESI_RTU_STATUS_INDEX, 1, ESI_ENTRY_DI, full);
    r.add(ESI_RTU_STATUS_INDEX, 2, ESI_ENTRY_GAP, "gap");
    r.add(ESI_RTU_STATUS_INDEX, 3, ESI_ENTRY_GAP, "gap"); // gaps are no sub-items: left as they are
    esi_unique_entry_names(r);
    EXPECT_EQ(r.entry_infos[0].name, full);
    EXPECT_EQ(r.entry_infos[1].name, std::string(ESI_NAME_MAX - 2, 'a') + "-2");
    EXPECT_EQ(r.entry_infos[2].name, std::string(ESI_NAME_MAX - 2, 'a') + "-3");
    EXPECT_EQ(r.entry_infos[3].name, "gap");
    EXPECT_EQ(r.entry_infos[4].name, "gap");
    // Cut at a character boundary: three-byte characters are never split.
    std::string cjk;
    while (cjk.size() + 3 <= ESI_NAME_MAX)
        cjk += "电";
    esi_pdo_record c;
    c.add(ESI_RTU_STATUS_INDEX, 1, ESI_ENTRY_DI, cjk);
    c.add(ESI_RTU_STATUS_INDEX, 1, ESI_ENTRY_DI, cjk);
    esi_unique_entry_names(c);
    EXPECT_EQ(c.entry_infos[1].name, cjk.substr(0, cjk.size() - 3) + "-2");
}

TEST(esi_description_names, a_nul_in_the_description_name_ends_it_everywhere)
{
    const std::string field("ab\0cd", 5);
    const esi_export_files f = esi_generate(esi_cases::make_workspace(esi_cases::golden_cases()[0]), field, TEST_DATE);
    expect_sound(f);
    EXPECT_EQ(f.sii_name, "ESI-ab-001B.bin");
    EXPECT_EQ(f.xml_name, "QUARVEL-ab-001B-20261215.xml");
    EXPECT_EQ(esi_description_name(field), "ab");
    const auto root = parse(f);
    ASSERT_TRUE(root);
    EXPECT_NE(data_type(root.get(), "STRING(2)"), nullptr);
    EXPECT_EQ(data_type(root.get(), "STRING(5)"), nullptr);
    const node* name = object(root.get(), "#x1008");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->child_text("Type"), "STRING(2)");
    EXPECT_EQ(name->child_text("BitSize"), "16");
    // The GSDML export takes the same name.
    EXPECT_EQ(gsdml_typed_name(std::u16string(u"ab\0cd", 5)), u"ab");
}

TEST(esi_description_names, control_bytes_and_broken_utf8_read_the_same_in_image_and_document)
{
    struct row {
        std::string name;
        std::string shown;
    };
    const std::vector<row> rows = {
        {"a\x01" "b\xFF" "c", "a?b?c"},
        {"\x80\x80", "??"},
        {"\xE7\x94", "??"},             // a character cut short
        {"t\x7F", "t\x7F"},             // DEL is a character XML carries
        {"x\x1B[0m", "x?[0m"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shown);
        const esi_export_files f = esi_generate(esi_cases::make_workspace(channels_named({r.name})), "n", TEST_DATE);
        expect_sound(f); // compares every image name with the document's
        const auto root = parse(f);
        ASSERT_TRUE(root);
        EXPECT_EQ(sub_item_names(data_type(root.get(), "DT60B1")), std::vector<std::string>{"RTU-status-" + r.shown});
        const sii_reader::image img = sii_reader::read(f.sii_bytes);
        EXPECT_NE(std::find(img.strings.begin(), img.strings.end(), "CH1-" + r.shown), img.strings.end());
        EXPECT_NE(std::find(img.strings.begin(), img.strings.end(), "RTU-status-" + r.shown), img.strings.end());
    }
}

TEST(esi_description_names, the_rtu_disable_record_has_its_object_and_type)
{
    const esi_export_files f = esi_generate(esi_cases::make_workspace(channels_named({"p", "q"})), "d", TEST_DATE);
    expect_sound(f);
    const auto root = parse(f);
    ASSERT_TRUE(root);
    const node* o = object(root.get(), "#x70B0");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->child_text("Name"), "RTU-Disable");
    EXPECT_EQ(o->child_text("Type"), "DT70B0");
    EXPECT_EQ(o->child_text("BitSize"), "32"); // 16 + 2 bits + 6-bit gap + 8-bit gap
    const node* t = data_type(root.get(), "DT70B0");
    ASSERT_NE(t, nullptr);
    const auto subs = t->all("SubItem");
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[1]->child_text("SubIdx"), "1");
    EXPECT_EQ(subs[1]->child_text("BitSize"), "1");
    EXPECT_EQ(subs[1]->child_text("Type"), "BOOL");
    EXPECT_EQ(esi_check::path(subs[1], {"Flags"})->child_text("PdoMapping"), "R");
}

// 100 channels: more than 255 strings and more than 80 channel records. The
// export is written; its dictionary describes every mapped record, and the
// image names every PDO while some entry names go without.
TEST(esi_description_names, a_hundred_channels_export_with_every_pdo_named)
{
    const auto& c = esi_cases::hundred_channels();
    const config_workspace ws = esi_cases::make_workspace(c);
    const esi_export_files f = esi_generate(ws, c.name, TEST_DATE);
    expect_sound(f);
    const esi_built_model b = esi_build_model(ws);
    EXPECT_EQ(b.sii.string_count, 255);
    EXPECT_EQ(b.sii.unnamed, 414 - 255);
    const sii_reader::image img = sii_reader::read(f.sii_bytes);
    ASSERT_EQ(img.error, "");
    EXPECT_EQ(img.string_count, 255);
    int pdos = 0, unnamed_entries = 0;
    for (const auto* cats : {&img.txpdo_categories, &img.rxpdo_categories})
        for (const auto& cat : *cats)
            for (const auto& p : cat) {
                ++pdos;
                EXPECT_NE(p.name, 0) << p.index;
                for (const auto& e : p.entries)
                    unnamed_entries += e.name == 0;
            }
    EXPECT_EQ(pdos, 103); // the device's own, 100 channels, RTU status, RTU disable
    EXPECT_EQ(unnamed_entries, 414 - 255);
    // The General category's four names are strings 1..4: the group, the
    // model, the device and the first PDO's name.
    EXPECT_EQ(img.string_at(1), "Quarvel IO Module");
    EXPECT_EQ(img.string_at(2), b.model.esi_model_name);
    EXPECT_EQ(img.string_at(3), c.name);
    EXPECT_EQ(img.string_at(4), b.model.esi_base_in.name);
    EXPECT_EQ(img.txpdo_categories.at(1).at(0).name, 4);
    const auto root = parse(f);
    ASSERT_TRUE(root);
    EXPECT_NE(object(root.get(), "#x6083"), nullptr); // channel 100's record
    EXPECT_NE(object(root.get(), "#x1A73"), nullptr); // and its mapping object
}

} // namespace
