// Both descriptions of random configurations (random_configs.h), each checked
// on its own terms: the ESI document and its image by esi_description_check.h
// and the ESI schema, the GSDML document by its structure, the GSDML schema
// and the frame lengths its IOConfigData allows, summed here from the
// document; and both read back by the settings import. A configuration the
// export refuses must be one that truly cannot be described, refused with its
// status text. ROVD_RANDOM_CONFIGS=5000 runs 5000 seeds instead of CI's few.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "export/backup/backup_import.h"
#include "export/esi/esi_export.h"
#include "export/gsdml/gsdml_document.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "tests/export/esi_description_check.h"
#include "tests/export/esi_xml_tree.h"
#include "tests/export/gsdml_check.h"
#include "tests/export/random_configs.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using esi_xml::node;

const esi_date DATE{2026, 12, 15};

// xmllint on one file; false (with the log as a failure) when it refuses it.
void expect_schema_valid(const fs::path& xsd, const fs::path& file)
{
    if (!fs::exists(xsd))
        return;
    std::string log;
    const int rc = testsupport::xmllint_validate(xsd, file, &log);
    if (rc != -1) {
        EXPECT_EQ(rc, 0) << file << "\n" << log;
    }
}

fs::path leave(const std::string& sub, const std::string& name, std::string_view bytes)
{
    const fs::path out = testsupport::output_dir(sub) / name;
    EXPECT_EQ(atomic_replace(out, bytes.data(), bytes.size()), 1) << out;
    return out;
}

// The settings the backup block carries come back from the document: the
// device, its expansion slots and the whole channel table. The block turns
// '$', its own delimiter, into '#'.
void expect_round_trip(const std::string& doc, const config_workspace& sent)
{
    const backup_import_result r = import_backup_xml(doc, modeltest::defaults());
    ASSERT_EQ(r.status, backup_import_status::ok);
    const auto a = cfg_profi_io(r.ws.config), b = cfg_profi_io(sent.config);
    EXPECT_EQ(a.u8(PIO_DEVICE_TYPE), b.u8(PIO_DEVICE_TYPE));
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        EXPECT_EQ(a.u8(PIO_MEXT_TYPES + s), b.u8(PIO_MEXT_TYPES + s)) << "slot " << s + 1;
    ASSERT_EQ(a.u16(PIO_RTU_COUNT), b.u16(PIO_RTU_COUNT));
    for (size_t k = 0; k < b.u16(PIO_RTU_COUNT); ++k) {
        const auto x = cfg_rtu_channel(r.ws.config, k), y = cfg_rtu_channel(sent.config, k);
        std::string want(y.name());
        for (char& c : want)
            c = c == '$' ? '#' : c;
        EXPECT_EQ(x.function(), y.function()) << "channel " << k;
        EXPECT_EQ(x.address(), y.address()) << "channel " << k;
        EXPECT_EQ(x.quantity(), y.quantity()) << "channel " << k;
        EXPECT_EQ(x.port(), y.port()) << "channel " << k;
        EXPECT_EQ(x.station(), y.station()) << "channel " << k;
        EXPECT_EQ(x.name(), want) << "channel " << k;
    }
}

// --- the frames of a GSDML document, summed from its elements -------------

struct frames {
    long in = 0, out = 0;
};

long data_length(const node* io)
{
    long n = 0;
    for (const node* d : io->all("DataItem"))
        n += std::strtol(d->attr("Length").c_str(), nullptr, 10);
    return n;
}

// One submodule in one connection: input data or none gives its data and a
// provider status in the input frame and a consumer status in the output
// frame; output data the other way round.
void add_submodule(frames& f, const node* sub)
{
    const node* io = sub->child("IOData");
    const node* in = io ? io->child("Input") : nullptr;
    const node* out = io ? io->child("Output") : nullptr;
    if (in || !out) {
        f.in += (in ? data_length(in) : 0) + 1;
        f.out += 1;
    }
    if (out) {
        f.out += data_length(out) + 1;
        f.in += 1;
    }
}

frames gsdml_frames(const std::string& doc)
{
    std::string err;
    const auto root = esi_xml::parse(std::string_view(doc).substr(3), &err);
    EXPECT_TRUE(root) << err;
    frames f;
    const node* app = root ? esi_check::path(root.get(), {"ISO15745Profile", "ProfileBody", "ApplicationProcess"}) : nullptr;
    if (!app)
        return ADD_FAILURE() << "no ApplicationProcess", f;
    const node* dap = esi_check::path(app, {"DeviceAccessPointList", "DeviceAccessPointItem"});
    for (const node* s : dap->child("VirtualSubmoduleList")->all("VirtualSubmoduleItem"))
        add_submodule(f, s);
    if (const node* sys = dap->child("SystemDefinedSubmoduleList"))
        for (const auto& s : sys->children)
            add_submodule(f, s.get());
    std::map<std::string, const node*> items;
    if (const node* list = app->child("ModuleList"))
        for (const node* m : list->all("ModuleItem"))
            items[m->attr("ID")] = m;
    if (const node* useable = dap->child("UseableModules"))
        for (const node* ref : useable->all("ModuleItemRef"))
            for (const node* s : items.at(ref->attr("ModuleItemTarget"))->child("VirtualSubmoduleList")->all("VirtualSubmoduleItem"))
                add_submodule(f, s);
    return f;
}

// --- one configuration ------------------------------------------------------

struct tally {
    int esi_written = 0, esi_refused = 0, gsdml_written = 0, gsdml_refused = 0;
};

void check_esi(const random_configs::config& c, uint32_t seed, tally& t)
{
    const esi_export_files f = esi_generate(c.ws, c.name, DATE);
    if (!f.error.empty()) {
        // Only an image over the EEPROM may stop the export.
        ++t.esi_refused;
        EXPECT_EQ(f.error.rfind("ESI Failed: EEPROM image needs ", 0), 0u) << f.error;
        EXPECT_NE(f.error.find(" bytes, the EEPROM holds 8192"), std::string::npos) << f.error;
        EXPECT_GT(esi_build_model(c.ws).sii.bytes.size(), 8192u);
        return;
    }
    ++t.esi_written;
    for (const std::string& p : esi_check::problems(f.xml_bytes, f.sii_bytes))
        ADD_FAILURE() << "seed " << seed << ": " << p;
    const fs::path out = leave("esi-random", "seed" + std::to_string(seed) + ".xml", f.xml_bytes);
    expect_schema_valid(testsupport::schema_dir() / "esi/EtherCATInfo.xsd", out);
    expect_round_trip(f.xml_bytes, c.ws);
}

void check_gsdml(const random_configs::config& c, uint32_t seed, tally& t)
{
    config_workspace ws = c.ws;
    gsdml_request req;
    req.name = utf8_to_u16(c.name);
    req.channel_control = c.channel_control;
    const gsdml_result r = gsdml_generate(ws, req);
    if (!r.ok) {
        ++t.gsdml_refused;
        // The frame totals (over 1440) or a channel no DataItem can carry.
        unsigned n = 0;
        char dir[8] = {};
        if (std::sscanf(r.status.c_str(), "GSDML %7s data %u bytes exceeds 1440", dir, &n) == 2)
            EXPECT_GT(n, 1440u) << r.status;
        else
            EXPECT_EQ(r.status.rfind("GSDML RTU ", 0), 0u) << r.status;
        return;
    }
    ++t.gsdml_written;
    const fs::path out = leave("gsdml-random", "seed" + std::to_string(seed) + ".xml", r.doc.bytes);
    for (const std::string& p : gsdml_structure::problems(r.doc.bytes))
        ADD_FAILURE() << "seed " << seed << ": " << p;
    const frames f = gsdml_frames(r.doc.bytes);
    EXPECT_LE(f.in, 1440) << "seed " << seed;
    EXPECT_LE(f.out, 1440) << "seed " << seed;
    expect_schema_valid(testsupport::schema_dir() / "gsdml/GSDML-DeviceProfile-v2.35.xsd", out);
    expect_round_trip(r.doc.bytes, c.ws);
}

TEST(random_configs, both_descriptions_are_valid_or_refused_for_a_reason)
{
    tally t;
    const std::vector<uint32_t> seeds = random_configs::seeds();
    int checked = 0;
    for (uint32_t seed : seeds) {
        ++checked;
        SCOPED_TRACE("seed " + std::to_string(seed));
        const random_configs::config c = random_configs::generator(seed).make();
        check_esi(c, seed, t);
        check_gsdml(c, seed, t);
        if (HasFailure())
            break; // the first failing seed says enough
    }
    std::printf("%d configurations: ESI %d written, %d refused; GSDML %d written, %d refused\n", checked,
                t.esi_written, t.esi_refused, t.gsdml_written, t.gsdml_refused);
    // The generator must give mostly describable configurations, or the
    // checks above would have little to look at.
    EXPECT_GE(t.esi_written * 2, checked);
    EXPECT_GE(t.gsdml_written * 2, checked);
}

} // namespace
