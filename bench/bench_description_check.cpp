// rovd check's cost: the descriptions of the largest random configuration
// (of seeds 1..200, tests/export/random_configs.h) with and without schema
// validation, and the inputs whose cost once grew with the square of their
// size: one GSDML ModuleItem with N submodules named by N ModuleItemRefs
// (N = 20000), an ESI of 300,000 PDOs against its EEPROM image, and 20,000
// attributes on one element (refused before schema validation). Each run is
// one whole check of the files, as rovd check does it; each should take
// seconds at most.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <stdlib.h>

#include "cli/description_check.h"
#include "export/esi/esi_export.h"
#include "export/gsdml/gsdml_document.h"
#include "platform/text/text.h"
#include "tests/export/random_configs.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder of this run, removed at its end.
const fs::path& folder()
{
    struct scratch {
        fs::path path;
        scratch()
        {
            std::string t = (fs::temp_directory_path() / "bench_check.XXXXXX").string();
            path = mkdtemp(t.data()) ? fs::path(t) : fs::temp_directory_path();
        }
        ~scratch()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const scratch s;
    return s.path;
}

fs::path put(const std::string& name, const std::string& bytes)
{
    const fs::path p = folder() / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

// The largest GSDML and ESI files (with its EEPROM image) the random
// configurations give.
struct largest_files {
    std::vector<fs::path> files;
    size_t bytes = 0;
};
const largest_files& largest()
{
    static const largest_files l = [] {
        std::string gsdml, gsdml_name, esi, esi_name, sii_name;
        std::vector<uint8_t> sii;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            const random_configs::config c = random_configs::generator(seed).make();
            config_workspace ws = c.ws;
            gsdml_request req;
            req.name = utf8_to_u16(c.name);
            req.channel_control = c.channel_control;
            req.start.tm_year = 124; // 2024-01-02 03:04:05
            req.start.tm_mday = 2;
            req.start.tm_hour = 3;
            req.start.tm_min = 4;
            req.start.tm_sec = 5;
            const gsdml_result g = gsdml_generate(ws, req);
            if (g.ok && g.doc.bytes.size() > gsdml.size()) {
                gsdml = g.doc.bytes;
                gsdml_name = g.doc.xml_file_name;
            }
            const esi_export_files e = esi_generate(c.ws, c.name, {2024, 1, 2});
            if (e.error.empty() && e.xml_bytes.size() > esi.size()) {
                esi = e.xml_bytes;
                esi_name = e.xml_name;
                sii = e.sii_bytes;
                sii_name = e.sii_name;
            }
        }
        largest_files largest;
        largest.files = {put(gsdml_name, gsdml), put(esi_name, esi), put(sii_name, std::string(sii.begin(), sii.end()))};
        largest.bytes = gsdml.size() + esi.size() + sii.size();
        return largest;
    }();
    return l;
}

void run_check(benchmark::State& state, const std::vector<fs::path>& files, bool validate, size_t bytes,
               bool expect_pass)
{
    check_options o;
    o.validate = validate;
    for (auto _ : state) {
        const std::vector<check_problem> p = check_description_files(files, nullptr, o);
        if (expect_pass && !p.empty()) {
            state.SkipWithError((p.front().file + ": " + p.front().text).c_str());
            break;
        }
        benchmark::DoNotOptimize(p.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_check_largest_random_configuration(benchmark::State& state)
{
    const bool validate = state.range(0) != 0;
    if (validate && find_schema_dir().empty()) {
        state.SkipWithError("no schemas (ROVD_SCHEMA_DIR)");
        return;
    }
    run_check(state, largest().files, validate, largest().bytes, true);
}

// One ModuleItem of N submodules, fixed in one slot by N references.
std::string many_module_refs(int n)
{
    std::string subs, refs;
    for (int i = 0; i < n; ++i) {
        subs += c_format("<VirtualSubmoduleItem ID=\"S%d\" SubmoduleIdentNumber=\"0x%X\"><IOData><Input>"
                         "<DataItem DataType=\"Unsigned8\" TextId=\"T\"/></Input></IOData>"
                         "<ModuleInfo><Name TextId=\"T\"/></ModuleInfo></VirtualSubmoduleItem>\n", i, i + 1);
        refs += c_format("<ModuleItemRef ModuleItemTarget=\"M\" AllowedInSlots=\"%d\" FixedInSlots=\"%d\"/>\n", i + 1, i + 1);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ISO15745Profile xmlns=\"http://www.profibus.com/GSDML/2003/11/DeviceProfile\">"
           "<ProfileBody><ApplicationProcess><DeviceAccessPointList><DeviceAccessPointItem ID=\"DAP\">"
           "<UseableModules>\n" + refs + "</UseableModules></DeviceAccessPointItem></DeviceAccessPointList>"
           "<ModuleList><ModuleItem ID=\"M\"><VirtualSubmoduleList>\n" + subs +
           "</VirtualSubmoduleList></ModuleItem></ModuleList>"
           "<ExternalTextList><PrimaryLanguage><Text TextId=\"T\" Value=\"t\"/></PrimaryLanguage></ExternalTextList>"
           "</ApplicationProcess></ProfileBody></ISO15745Profile>\n";
}

void BM_check_gsdml_module_refs(benchmark::State& state)
{
    static const std::string doc = many_module_refs(20000);
    static const fs::path p = put("GSDML-V2.35-QUARVEL-refs-20240102.xml", doc);
    // Far over 1440 bytes: the check sums every reference.
    run_check(state, {p}, false, doc.size(), false);
}

// An ESI device of `n` TxPdos and the EEPROM image of its first ones (as
// many as 64 KiB holds), so the comparison looks up every PDO.
void BM_check_esi_against_eeprom(benchmark::State& state)
{
    constexpr int N = 300000;
    static const std::vector<fs::path> files = [] {
        std::string pdos;
        for (int i = 0; i < N; ++i)
            pdos += c_format("<TxPdo Sm=\"0\"><Index>#x%X</Index><Name>p</Name></TxPdo>\n", 0x1A00 + i % 0xE000);
        const std::string esi = "<?xml version=\"1.0\"?>\n<EtherCATInfo><Vendor><Id>#x1</Id></Vendor><Descriptions>"
                                "<Groups/><Devices><Device><Type ProductCode=\"#x2\" RevisionNo=\"#x3\">t</Type>"
                                "<Sm StartAddress=\"#x1000\" DefaultSize=\"8\">Inputs</Sm>\n" + pdos +
                                "</Device></Devices></Descriptions></EtherCATInfo>\n";
        // The header (vendor 1, product 2, revision 3, its checksum), a
        // General category, one SyncM record, TXPDO categories of PDOs
        // without entries, the end marker.
        std::vector<uint8_t> b(128, 0);
        auto w16 = [&](size_t at, uint16_t v) { b[at] = static_cast<uint8_t>(v); b[at + 1] = static_cast<uint8_t>(v >> 8); };
        w16(0x10, 1);
        w16(0x14, 2);
        w16(0x18, 3);
        uint8_t crc = 0xFF;
        for (size_t i = 0; i < 14; ++i) {
            crc ^= b[i];
            for (int k = 0; k < 8; ++k)
                crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        }
        b[14] = crc;
        auto category = [&](uint16_t type, const std::vector<uint8_t>& data) {
            const size_t at = b.size();
            b.resize(at + 4);
            w16(at, type);
            w16(at + 2, static_cast<uint16_t>(data.size() / 2));
            b.insert(b.end(), data.begin(), data.end());
        };
        category(30, std::vector<uint8_t>(32, 0));
        category(41, {0x00, 0x10, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00});
        std::vector<uint8_t> tx;
        for (int i = 0; b.size() + tx.size() + 16 < 65536 - 8; ++i) {
            const uint16_t index = static_cast<uint16_t>(0x1A00 + i);
            tx.insert(tx.end(), {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), 0, 0, 0, 0, 0, 0});
        }
        category(50, tx);
        b.insert(b.end(), {0xFF, 0xFF});
        return std::vector<fs::path>{put("QUARVEL-many-0001-20240102.xml", esi),
                                     put("ESI-many-0001.bin", std::string(b.begin(), b.end()))};
    }();
    run_check(state, files, false, fs::file_size(files[0]) + fs::file_size(files[1]), false);
}

// 20,000 attributes on one element: refused before validation, at once.
void BM_check_many_attributes(benchmark::State& state)
{
    if (find_schema_dir().empty()) {
        state.SkipWithError("no schemas (ROVD_SCHEMA_DIR)");
        return;
    }
    static const std::string doc = [] {
        std::string a;
        for (int i = 0; i < 20000; ++i)
            a += c_format(" a%d=\"1\"", i);
        return "<?xml version=\"1.0\"?>\n<ISO15745Profile xmlns=\"http://www.profibus.com/GSDML/2003/11/DeviceProfile\"" +
               a + "/>\n";
    }();
    static const fs::path p = put("GSDML-V2.35-QUARVEL-attrs-20240102.xml", doc);
    run_check(state, {p}, true, doc.size(), false);
}

} // namespace

BENCHMARK(BM_check_largest_random_configuration)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_check_gsdml_module_refs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_check_esi_against_eeprom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_check_many_attributes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
