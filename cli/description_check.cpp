#include "cli/description_check.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include "cli/sii_check.h"
#include "cli/xml_nodes.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace fs = std::filesystem;

namespace {

// A description is text of at most 16 MiB; an EEPROM image at most 64 KiB.
constexpr size_t XML_MAX_BYTES = size_t{16} << 20;
constexpr size_t EEPROM_MAX_BYTES = size_t{64} << 10;
// Schema messages beyond this many are counted, not listed.
constexpr size_t SCHEMA_MESSAGES_MAX = 40;

struct doc_deleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using doc_ptr = std::unique_ptr<xmlDoc, doc_deleter>;

#if LIBXML_VERSION >= 21200
using xml_error_ptr = const xmlError*;
#else
using xml_error_ptr = xmlErrorPtr;
#endif

void collect_error(void* user, xml_error_ptr e)
{
    auto* out = static_cast<std::vector<std::string>*>(user);
    std::string msg = e && e->message ? e->message : "error";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
        msg.pop_back();
    out->push_back(e && e->line > 0 ? c_format("line %d: ", e->line) + msg : msg);
}

void no_generic_errors(void*, const char*, ...) {}

void init_libxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Nothing is ever fetched from the network: schemas import their
        // neighbours by relative file names.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        xmlSetGenericErrorFunc(nullptr, no_generic_errors);
    });
}

struct schema_set {
    xmlSchemaPtr schema = nullptr;
    std::string error;
};

// Parsed once per process and kept: the GSDML schema takes a while.
const schema_set& schema_for(const fs::path& xsd)
{
    // Freed when the program ends, so a leak check sees nothing left.
    struct schema_cache : std::map<std::string, schema_set> {
        ~schema_cache()
        {
            for (auto& [path, s] : *this)
                if (s.schema)
                    xmlSchemaFree(s.schema);
        }
    };
    static schema_cache cache;
    auto it = cache.find(xsd.string());
    if (it != cache.end())
        return it->second;
    schema_set s;
    std::vector<std::string> errors;
    if (xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(xsd.string().c_str())) {
        xmlSchemaSetParserStructuredErrors(ctx, collect_error, &errors);
        s.schema = xmlSchemaParse(ctx);
        xmlSchemaFreeParserCtxt(ctx);
    }
    if (!s.schema)
        s.error = "cannot read the schema " + xsd.string() + (errors.empty() ? "" : ": " + errors.front());
    return cache.emplace(xsd.string(), s).first->second;
}

void validate(xmlDoc* doc, const fs::path& xsd, std::vector<std::string>& problems, std::vector<std::string>* notes)
{
    const schema_set& s = schema_for(xsd);
    if (!s.schema) {
        if (notes)
            notes->push_back(s.error);
        return;
    }
    std::vector<std::string> errors;
    xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(s.schema);
    xmlSchemaSetValidStructuredErrors(ctx, collect_error, &errors);
    const int rc = xmlSchemaValidateDoc(ctx, doc);
    xmlSchemaFreeValidCtxt(ctx);
    for (size_t i = 0; i < errors.size() && i < SCHEMA_MESSAGES_MAX; ++i)
        problems.push_back("schema: " + errors[i]);
    if (errors.size() > SCHEMA_MESSAGES_MAX)
        problems.push_back(c_format("schema: %zu more messages", errors.size() - SCHEMA_MESSAGES_MAX));
    if (rc != 0 && errors.empty())
        problems.push_back("schema: the document is not valid");
}

// The schema of a GSDML file: the version its schemaLocation names, V2.35
// when it names none.
fs::path gsdml_schema(const fs::path& dir, xmlNode* root)
{
    std::string version = "2.35";
    const std::string loc = xmln::attr(root, "schemaLocation").value_or("");
    const size_t v = loc.find("DeviceProfile-V");
    if (v != std::string::npos) {
        const size_t end = loc.find(".xsd", v);
        if (end != std::string::npos)
            version = loc.substr(v + 15, end - v - 15);
    }
    return dir / "gsdml" / ("GSDML-DeviceProfile-v" + version + ".xsd");
}

std::string key_of_esi(const std::string& stem) // QUARVEL-<key>-<yyyymmdd>
{
    if (stem.rfind("QUARVEL-", 0) != 0 || stem.size() < 17)
        return {};
    return stem.substr(8, stem.size() - 8 - 9);
}
std::string key_of_bin(const std::string& stem) // ESI-<key>
{
    return stem.rfind("ESI-", 0) == 0 ? stem.substr(4) : std::string();
}

struct loaded {
    fs::path path;
    enum { gsdml, esi, eeprom, settings, unreadable } kind = unreadable;
    doc_ptr doc;
    std::vector<uint8_t> bytes;
    std::vector<std::string> problems;
};

void load(loaded& f)
{
    std::string bytes;
    if (!read_file_bytes(f.path, &bytes, XML_MAX_BYTES + 1)) {
        f.problems.push_back("cannot read the file");
        return;
    }
    const size_t lead = bytes.find_first_not_of("\xEF\xBB\xBF \t\r\n");
    if (f.path.extension() == ".dev" && (lead == std::string::npos || bytes[lead] != '<')) {
        f.kind = loaded::settings;
        return;
    }
    if (lead == std::string::npos || bytes[lead] != '<') {
        if (bytes.size() > EEPROM_MAX_BYTES) {
            f.problems.push_back("neither XML nor an EEPROM image (larger than 64 KiB)");
            return;
        }
        f.kind = loaded::eeprom;
        f.bytes.assign(bytes.begin(), bytes.end());
        return;
    }
    if (bytes.size() > XML_MAX_BYTES) {
        f.problems.push_back("larger than 16 MiB");
        return;
    }
    std::vector<std::string> errors;
    xmlParserCtxtPtr ctx = xmlNewParserCtxt();
    xmlSetStructuredErrorFunc(&errors, collect_error);
    // No network, no external DTD, no entity substitution.
    f.doc.reset(xmlCtxtReadMemory(ctx, bytes.data(), static_cast<int>(bytes.size()), f.path.string().c_str(), nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOWARNING));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeParserCtxt(ctx);
    if (!f.doc) {
        f.problems.push_back("not well-formed XML" + (errors.empty() ? std::string() : ": " + errors.front()));
        return;
    }
    // Descriptions declare no document type; one that does could make
    // entities expand without bound.
    if (f.doc->intSubset) {
        f.problems.push_back("has a document type declaration, which no description carries");
        f.doc.reset();
        return;
    }
    xmlNode* root = xmlDocGetRootElement(f.doc.get());
    if (xmln::is(root, "ISO15745Profile"))
        f.kind = loaded::gsdml;
    else if (xmln::is(root, "EtherCATInfo"))
        f.kind = loaded::esi;
    else
        f.problems.push_back("XML, but neither GSDML (ISO15745Profile) nor ESI (EtherCATInfo)");
}

// The EEPROM image against the ESI device it belongs to.
void compare_with_esi(const sii_contents& sii, xmlDoc* esi, std::vector<std::string>& problems)
{
    using namespace xmln;
    xmlNode* root = xmlDocGetRootElement(esi);
    const auto vendor = number(text(child(child(root, "Vendor"), "Id")));
    if (vendor && *vendor != sii.vendor)
        problems.push_back(c_format("EEPROM vendor 0x%08X, its ESI says 0x%08llX", sii.vendor,
                                    static_cast<unsigned long long>(*vendor)));
    const std::vector<xmlNode*> devices = all(child(child(root, "Descriptions"), "Devices"), "Device");
    if (devices.empty()) {
        problems.push_back("its ESI describes no device");
        return;
    }
    xmlNode* dev = devices.front();
    xmlNode* type = child(dev, "Type");
    const auto product = number(attr(type, "ProductCode").value_or(""));
    const auto revision = number(attr(type, "RevisionNo").value_or(""));
    if (!product || *product != sii.product)
        problems.push_back(c_format("EEPROM product code 0x%08X, its ESI says %s", sii.product,
                                    attr(type, "ProductCode").value_or("none").c_str()));
    if (!revision || *revision != sii.revision)
        problems.push_back(c_format("EEPROM revision 0x%08X, its ESI says %s", sii.revision,
                                    attr(type, "RevisionNo").value_or("none").c_str()));
    const std::vector<xmlNode*> sms = children(dev, "Sm");
    if (sms.size() != sii.sms.size())
        problems.push_back(c_format("EEPROM has %zu sync managers, its ESI %zu", sii.sms.size(), sms.size()));
    for (size_t i = 0; i < sms.size() && i < sii.sms.size(); ++i) {
        const uint64_t start = number(attr(sms[i], "StartAddress").value_or("")).value_or(0);
        const uint64_t size = number(attr(sms[i], "DefaultSize").value_or("0")).value_or(0);
        if (start != sii.sms[i].start || size != sii.sms[i].length)
            problems.push_back(c_format("sync manager %zu: EEPROM start 0x%04X size %u, ESI start 0x%04llX size %llu", i,
                                        sii.sms[i].start, sii.sms[i].length, static_cast<unsigned long long>(start),
                                        static_cast<unsigned long long>(size)));
    }
    std::vector<const sii_pdo*> unmatched;
    for (const sii_pdo& p : sii.pdos)
        unmatched.push_back(&p);
    for (const char* kind : {"TxPdo", "RxPdo"})
        for (xmlNode* p : children(dev, kind)) {
            const bool tx = kind[0] == 'T';
            const uint64_t index = number(text(child(p, "Index"))).value_or(0);
            auto it = std::find_if(unmatched.begin(), unmatched.end(),
                                   [&](const sii_pdo* s) { return s->tx == tx && s->index == index; });
            if (it == unmatched.end()) {
                problems.push_back(c_format("%s 0x%04llX of the ESI is not in the EEPROM", kind,
                                            static_cast<unsigned long long>(index)));
                continue;
            }
            const sii_pdo& s = **it;
            unmatched.erase(it);
            const std::vector<xmlNode*> entries = children(p, "Entry");
            bool same = entries.size() == s.entries.size();
            for (size_t e = 0; same && e < entries.size(); ++e) {
                const uint64_t index = number(text(child(entries[e], "Index"))).value_or(~0ull);
                same = number(text(child(entries[e], "BitLen"))).value_or(~0ull) == s.entries[e].bits;
                // A gap (index 0 in the ESI) is only its length; an EEPROM
                // may give it the index of its PDO's object.
                if (index != 0)
                    same = same && index == s.entries[e].index &&
                           number(text(child(entries[e], "SubIndex"))).value_or(~0ull) == s.entries[e].subindex;
            }
            if (!same)
                problems.push_back(c_format("%s 0x%04llX: its entries differ between the EEPROM and the ESI", kind,
                                            static_cast<unsigned long long>(index)));
        }
    for (const sii_pdo* s : unmatched)
        problems.push_back(c_format("%s 0x%04X of the EEPROM is not in the ESI", s->tx ? "TxPdo" : "RxPdo", s->index));
}

} // namespace

fs::path find_schema_dir()
{
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("ROVD_SCHEMA_DIR"); env && *env)
        candidates.emplace_back(env);
#ifdef ROVD_SOURCE_SCHEMA_DIR
    candidates.emplace_back(ROVD_SOURCE_SCHEMA_DIR);
#endif
    const fs::path exe = program_folder();
    if (!exe.empty())
        candidates.push_back(exe.parent_path() / "share" / "rovd" / "schemas");
    std::error_code ec;
    for (const fs::path& c : candidates)
        if (fs::is_directory(c / "gsdml", ec) && fs::is_directory(c / "esi", ec))
            return c;
    return {};
}

std::vector<std::string> check_eeprom_image(const std::vector<uint8_t>& bytes) { return read_sii(bytes).problems; }

std::vector<check_problem> check_description_files(const std::vector<fs::path>& files, std::vector<std::string>* notes)
{
    init_libxml();
    const fs::path schemas = find_schema_dir();
    if (schemas.empty() && notes)
        notes->push_back("no schemas found (ROVD_SCHEMA_DIR): XSD validation skipped");

    std::vector<loaded> all(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        all[i].path = files[i];
        load(all[i]);
    }
    for (loaded& f : all) {
        if (f.kind == loaded::gsdml) {
            if (!schemas.empty())
                validate(f.doc.get(), gsdml_schema(schemas, xmlDocGetRootElement(f.doc.get())), f.problems, notes);
            check_gsdml_tree(f.doc.get(), f.path.filename().string(), f.problems);
        } else if (f.kind == loaded::esi) {
            if (!schemas.empty())
                validate(f.doc.get(), schemas / "esi" / "EtherCATInfo.xsd", f.problems, notes);
            check_esi_tree(f.doc.get(), f.problems);
        } else if (f.kind == loaded::settings) {
            // The GSDML export leaves one beside its description.
            if (notes)
                notes->push_back(f.path.string() + ": a settings file, not a description: skipped");
        } else if (f.kind == loaded::eeprom) {
            const sii_contents sii = read_sii(f.bytes);
            f.problems.insert(f.problems.end(), sii.problems.begin(), sii.problems.end());
            // Its ESI: one given whose name carries the same key, else the
            // only ESI given, else one beside it.
            const std::string key = key_of_bin(f.path.stem().string());
            xmlDoc* esi = nullptr;
            std::vector<loaded*> given;
            for (loaded& g : all)
                if (g.kind == loaded::esi)
                    given.push_back(&g);
            for (loaded* g : given)
                if (!key.empty() && key_of_esi(g->path.stem().string()) == key)
                    esi = g->doc.get();
            if (!esi && given.size() == 1)
                esi = given.front()->doc.get();
            loaded beside;
            std::error_code ec;
            if (!esi && !key.empty())
                for (const auto& e : fs::directory_iterator(f.path.parent_path().empty() ? "." : f.path.parent_path(), ec))
                    if (e.path().extension() == ".xml" && key_of_esi(e.path().stem().string()) == key) {
                        beside.path = e.path();
                        load(beside);
                        if (beside.kind == loaded::esi) {
                            esi = beside.doc.get();
                            break;
                        }
                    }
            if (esi && sii.problems.empty())
                compare_with_esi(sii, esi, f.problems);
            else if (!esi && notes)
                notes->push_back(f.path.string() + ": no ESI found for this EEPROM image; checked alone");
        }
    }
    std::vector<check_problem> out;
    for (const loaded& f : all)
        for (const std::string& p : f.problems)
            out.push_back({f.path.string(), p});
    return out;
}
