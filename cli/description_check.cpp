/*
 * Checks device description files and EEPROM images without touching a device. load sorts each
 * file by its bytes and extension into GSDML, ESI, EEPROM image, settings file or unreadable,
 * parsing XML with libxml2 under no-network options. check_description_files validates XML against
 * the schemas that find_schema_dir finds, runs the tree checks, pairs each EEPROM image with an
 * ESI and compares them. It then flattens every finding into check_problem entries, which
 * check_status turns into an exit code. libxml2 is set up once per process, parsed schemas are
 * cached for the process, and the structured error handler is installed only around each parse.
 */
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

#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/sii_check.h"
#include "cli/xml_nodes.h"
#include "config/dev_file.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace fs = std::filesystem;

namespace {

// A description is text of at most 16 MiB; an EEPROM image at most 64 KiB.
constexpr size_t XML_MAX_BYTES = size_t{16} << 20;
constexpr size_t EEPROM_MAX_BYTES = size_t{64} << 10;
// Schema messages beyond this many are counted, not listed.
constexpr size_t SCHEMA_MESSAGES_MAX = 40;
// What goes into schema validation: its cost grows faster than the nodes
// with many attributes on one element. No description comes near either
// bound (the largest element of the schemas declares fewer than 64
// attributes; a description of a few MiB holds some 100,000 nodes).
constexpr size_t VALIDATE_ATTRIBUTES_MAX = 256; // on one element
constexpr size_t VALIDATE_NODES_MAX = 2'000'000; // elements and attributes of one file

// Lets doc_ptr free a parsed document through libxml2 when a loaded record is reset or destroyed.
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

// Discards libxml2's unstructured error output, so nothing it reports reaches the terminal except
// through collect_error.
void no_generic_errors(void*, const char*, ...) {}

// call_once runs this setup once per process, before any parse. Every public entry point below
// calls it first.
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
    // Keyed by the schema's UTF-8 path. A failed parse is cached too, with its error, so a missing
    // or broken schema is not parsed again for each file.
    static schema_cache cache;
    auto it = cache.find(path_utf8(xsd));
    if (it != cache.end())
        return it->second;
    schema_set s;
    std::vector<std::string> errors;
    if (xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(path_utf8(xsd).c_str())) {
        xmlSchemaSetParserStructuredErrors(ctx, collect_error, &errors);
        s.schema = xmlSchemaParse(ctx);
        xmlSchemaFreeParserCtxt(ctx);
    }
    if (!s.schema)
        s.error = "cannot read the schema " + path_utf8(xsd) + (errors.empty() ? "" : ": " + errors.front());
    // Elements of a std::map do not move when others are added, so the returned reference stays
    // valid while later schemas are cached.
    return cache.emplace(path_utf8(xsd), s).first->second;
}

// Whether the tree is small enough to validate; else why not.
std::string too_large_to_validate(xmlNode* root)
{
    // Walks with an explicit stack rather than recursion and visits only element children. Each
    // element counts one plus its attributes, so three elements with two attributes each make nine
    // nodes.
    size_t nodes = 0;
    std::vector<xmlNode*> stack{root};
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        size_t attributes = 0;
        for (const xmlAttr* a = n->properties; a; a = a->next)
            ++attributes;
        // The first element over the attribute bound ends the walk, and the message names it and
        // its line.
        if (attributes > VALIDATE_ATTRIBUTES_MAX)
            return at_line(n, c_format("<%s> has %zu attributes, more than %zu: not validated against the schema",
                                       reinterpret_cast<const char*>(n->name), attributes, VALIDATE_ATTRIBUTES_MAX));
        nodes += 1 + attributes;
        if (nodes > VALIDATE_NODES_MAX)
            return c_format("more than %zu elements and attributes: not validated against the schema",
                            VALIDATE_NODES_MAX);
        for (xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                stack.push_back(c);
    }
    return {};
}

// Validates the document; false (with *unchecked saying why) when it
// could not be validated.
bool validate(xmlDoc* doc, const fs::path& xsd, std::vector<std::string>& problems, std::string* unchecked)
{
    // The checks run in this order: the schema file exists, the tree is within bounds, and the
    // schema parses. Only then is the document validated.
    std::error_code ec;
    if (!fs::is_regular_file(xsd, ec)) {
        *unchecked = "no schema " + path_utf8(xsd.filename()) + " in " + path_utf8(xsd.parent_path()) +
                     ": not validated (rovd check --no-validate checks without it)";
        return false;
    }
    if (std::string why = too_large_to_validate(xmlDocGetRootElement(doc)); !why.empty()) {
        *unchecked = why;
        return false;
    }
    const schema_set& s = schema_for(xsd);
    if (!s.schema) {
        *unchecked = s.error + ": not validated";
        return false;
    }
    std::vector<std::string> errors;
    xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(s.schema);
    xmlSchemaSetValidStructuredErrors(ctx, collect_error, &errors);
    const int rc = xmlSchemaValidateDoc(ctx, doc);
    xmlSchemaFreeValidCtxt(ctx);
    // At most 40 messages are listed. With 55, the first 40 are listed and "schema: 15 more
    // messages" follows.
    for (size_t i = 0; i < errors.size() && i < SCHEMA_MESSAGES_MAX; ++i)
        problems.push_back("schema: " + errors[i]);
    if (errors.size() > SCHEMA_MESSAGES_MAX)
        problems.push_back("schema: " + count_of(errors.size() - SCHEMA_MESSAGES_MAX, "more message", "more messages"));
    // A failure that came with no message is still reported, so a nonzero result never passes
    // silently.
    if (rc != 0 && errors.empty())
        problems.push_back("schema: the document is not valid");
    // true means validation ran, even when the document broke the schema; its findings are in
    // problems.
    return true;
}

// The schema of a GSDML file: the version its schemaLocation names, V2.35
// when it names none. A version of other characters than digits and dots
// names no file.
fs::path gsdml_schema(const fs::path& dir, xmlNode* root)
{
    // The version used when schemaLocation names none.
    std::string version = "2.35";
    const std::string loc = xmln::attr(root, "schemaLocation").value_or("");
    for (const char* key : {"DeviceProfile-V", "DeviceProfile-v"}) {
        const size_t v = loc.find(key);
        const size_t end = v == std::string::npos ? v : loc.find(".xsd", v);
        if (end != std::string::npos) {
            // 15 is the length of both keys, so "...GSDML-DeviceProfile-V2.4.xsd" gives "2.4".
            version = loc.substr(v + 15, end - v - 15);
            break;
        }
    }
    // "(unknown)" names no file, so validate later reports the schema as missing and the file as
    // not validated.
    if (version.empty() || version.size() > 16 || version.find_first_not_of("0123456789.") != std::string::npos)
        version = "(unknown)";
    return dir / "gsdml" / ("GSDML-DeviceProfile-v" + version + ".xsd");
}

// The prefix and a nine-character tail (a dash and eight digits) are cut off, leaving the key
// between them. A stem without the prefix, or shorter than 17 characters, yields an empty key;
// exactly 17 characters also yields an empty key.
std::string key_of_esi(const std::string& stem) // QUARVEL-<key>-<yyyymmdd>
{
    if (stem.rfind("QUARVEL-", 0) != 0 || stem.size() < 17)
        return {};
    return stem.substr(8, stem.size() - 8 - 9);
}
std::string key_of_bin(const std::string& stem) // ESI-<key>
{
    // "ESI-X1" gives "X1". Any other stem gives an empty key, so that image is paired only by the
    // other rules.
    return stem.rfind("ESI-", 0) == 0 ? stem.substr(4) : std::string();
}

// One file's state through load and the checks. load sets kind and either doc or bytes, the checks
// add to problems and unchecked, and checked feeds the summary note.
struct loaded {
    fs::path path;
    enum { gsdml, esi, eeprom, settings, unreadable } kind = unreadable;
    doc_ptr doc;
    std::vector<uint8_t> bytes;
    std::vector<std::string> problems;
    std::vector<std::string> unchecked; // why (a part of) the file could not be checked
    std::string checked;                // what was checked, for the summary
};

// Extensions compare case-insensitively in ASCII, so "A.DEV" counts as ".dev".
bool named(const fs::path& p, const char* extension)
{
    std::string e = path_utf8(p.extension());
    for (char& c : e)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return e == extension;
}

// XML in UTF-16 (with or without its byte-order mark) or UTF-32 begins
// with zero bytes around its first '<' or with a mark; libxml2 reads it.
bool wide_xml(const std::string& b)
{
    // Past the end reads as 0x100, which equals no byte, so a file too short for a pattern fails
    // that test.
    auto at = [&](size_t i) { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0x100u; };
    // Covers the UTF-16 marks in both byte orders, UTF-16 without a mark, and big-endian UTF-32
    // with or without its mark. Little-endian UTF-32 matches the UTF-16 tests through its first
    // two bytes.
    return (at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
           (at(0) == '<' && at(1) == 0) || (at(0) == 0 && at(1) == '<') || (at(0) == 0 && at(1) == 0 && at(2) == 0xFE) ||
           (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<');
}

void load(loaded& f)
{
    std::string bytes;
    std::error_code ec;
    // A folder is refused before anything is read. The .dev and .bin choices are made by content
    // before the XML size bound applies.
    if (fs::is_directory(f.path, ec)) {
        f.unchecked.push_back("a folder, not a file: not checked");
        return;
    }
    if (!read_file_bytes(f.path, &bytes, XML_MAX_BYTES + 1)) {
        f.unchecked.push_back("cannot read the file: not checked");
        return;
    }
    // Leading byte-order-mark bytes and whitespace are skipped to find the first real character.
    // find_first_not_of takes a set, so each of these bytes is skipped on its own.
    const size_t lead = bytes.find_first_not_of("\xEF\xBB\xBF \t\r\n");
    const bool xml = wide_xml(bytes) || (lead != std::string::npos && bytes[lead] == '<');
    // A .dev file that holds XML is checked as XML, not as a settings file.
    if (named(f.path, ".dev") && !xml) {
        // The GSDML export leaves one beside its description.
        f.kind = loaded::settings;
        device_config cfg;
        if (dev_file_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &cfg) != dev_read_result::ok)
            f.problems.push_back("not a settings file: bytes 32..47 do not hold the signature of one");
        f.checked = "a settings file (its signature; no description)";
        return;
    }
    if (!xml) {
        if (!named(f.path, ".bin")) {
            f.unchecked.push_back("neither XML nor an EEPROM image (.bin): of no kind rovd checks");
            return;
        }
        // An oversized image counts as a problem, not as unchecked, so it fails the check instead
        // of being skipped.
        if (bytes.size() > EEPROM_MAX_BYTES) {
            f.problems.push_back("an EEPROM image larger than 64 KiB");
            return;
        }
        f.kind = loaded::eeprom;
        f.bytes.assign(bytes.begin(), bytes.end());
        return;
    }
    // XML over 16 MiB is left unchecked rather than parsed.
    if (bytes.size() > XML_MAX_BYTES) {
        f.unchecked.push_back("larger than 16 MiB: not checked");
        return;
    }
    std::vector<std::string> errors;
    xmlParserCtxtPtr ctx = xmlNewParserCtxt();
    // The handler is global to libxml2. It is set for this parse only and cleared right after,
    // while errors still exists.
    xmlSetStructuredErrorFunc(&errors, collect_error);
    // No network, no external DTD, no entity substitution.
    f.doc.reset(xmlCtxtReadMemory(ctx, bytes.data(), static_cast<int>(bytes.size()), path_utf8(f.path).c_str(), nullptr,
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
        // Dropping the document keeps it out of every later check, so this is the only problem the
        // file reports.
        f.problems.push_back("has a document type declaration, which no description carries");
        f.doc.reset();
        return;
    }
    xmlNode* root = xmlDocGetRootElement(f.doc.get());
    // A well-formed document with any other root keeps kind unreadable and is only noted as
    // unchecked.
    if (xmln::is(root, "ISO15745Profile"))
        f.kind = loaded::gsdml;
    else if (xmln::is(root, "EtherCATInfo"))
        f.kind = loaded::esi;
    else
        f.unchecked.push_back("XML, but neither GSDML (ISO15745Profile) nor ESI (EtherCATInfo): not checked");
}

// The EEPROM image against the ESI device it belongs to.
void compare_with_esi(const sii_contents& sii, xmlDoc* esi, std::vector<std::string>& problems)
{
    using namespace xmln;
    xmlNode* root = xmlDocGetRootElement(esi);
    // The vendor is compared only when the ESI's Vendor/Id reads as a number. A missing product
    // code or revision, by contrast, counts as a difference.
    const auto vendor = number(text(child(child(root, "Vendor"), "Id")));
    if (vendor && *vendor != sii.vendor)
        problems.push_back(c_format("EEPROM vendor 0x%08X, its ESI says 0x%08llX", sii.vendor,
                                    static_cast<unsigned long long>(*vendor)));
    const std::vector<xmlNode*> devices = all(child(child(root, "Descriptions"), "Devices"), "Device");
    if (devices.empty()) {
        problems.push_back("its ESI describes no device");
        return;
    }
    // Only the first Device of the ESI is compared.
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
    // Sync managers are paired by position up to the shorter list; a difference in count was
    // reported just above. A missing StartAddress or DefaultSize reads as 0.
    for (size_t i = 0; i < sms.size() && i < sii.sms.size(); ++i) {
        const uint64_t start = number(attr(sms[i], "StartAddress").value_or("")).value_or(0);
        const uint64_t size = number(attr(sms[i], "DefaultSize").value_or("0")).value_or(0);
        if (start != sii.sms[i].start || size != sii.sms[i].length)
            problems.push_back(c_format("sync manager %zu: EEPROM start 0x%04X size %u, ESI start 0x%04llX size %llu", i,
                                        sii.sms[i].start, sii.sms[i].length, static_cast<unsigned long long>(start),
                                        static_cast<unsigned long long>(size)));
    }
    // The EEPROM's PDOs by direction and index, each list in image order:
    // an ESI PDO takes the first of its key not yet taken.
    std::map<std::pair<bool, uint64_t>, std::vector<const sii_pdo*>> by_key;
    for (const sii_pdo& p : sii.pdos)
        by_key[{p.tx, p.index}].push_back(&p);
    std::map<std::pair<bool, uint64_t>, size_t> taken;
    std::vector<bool> matched(sii.pdos.size());
    for (const char* kind : {"TxPdo", "RxPdo"})
        for (xmlNode* p : children(dev, kind)) {
            const bool tx = kind[0] == 'T';
            const uint64_t index = number(text(child(p, "Index"))).value_or(0);
            const auto it = by_key.find({tx, index});
            // next counts the EEPROM PDOs of this key already taken. With two TxPdo 0x1A00 in the
            // EEPROM and three in the ESI, the first two take them in image order and the third is
            // reported as not in the EEPROM.
            size_t& next = taken[{tx, index}];
            if (it == by_key.end() || next >= it->second.size()) {
                problems.push_back(c_format("%s 0x%04llX of the ESI is not in the EEPROM", kind,
                                            static_cast<unsigned long long>(index)));
                continue;
            }
            const sii_pdo& s = *it->second[next++];
            // The pointer's offset from the start of sii.pdos gives the PDO's position, which
            // marks it as paired for the sweep below.
            matched[static_cast<size_t>(&s - sii.pdos.data())] = true;
            const std::vector<xmlNode*> entries = children(p, "Entry");
            bool same = entries.size() == s.entries.size();
            for (size_t e = 0; same && e < entries.size(); ++e) {
                // Entries compare in order, and a missing Index, BitLen or SubIndex reads as ~0.
                const uint64_t entry_index = number(text(child(entries[e], "Index"))).value_or(~0ull);
                same = number(text(child(entries[e], "BitLen"))).value_or(~0ull) == s.entries[e].bits;
                // A gap (index 0 in the ESI) is only its length; an EEPROM
                // may give it the index of its PDO's object.
                if (entry_index != 0)
                    same = same && entry_index == s.entries[e].index &&
                           number(text(child(entries[e], "SubIndex"))).value_or(~0ull) == s.entries[e].subindex;
            }
            if (!same)
                problems.push_back(c_format("%s 0x%04llX: its entries differ between the EEPROM and the ESI", kind,
                                            static_cast<unsigned long long>(index)));
        }
    // EEPROM PDOs that no ESI PDO took are reported last, in image order.
    for (size_t i = 0; i < sii.pdos.size(); ++i)
        if (!matched[i])
            problems.push_back(c_format("%s 0x%04X of the EEPROM is not in the ESI", sii.pdos[i].tx ? "TxPdo" : "RxPdo",
                                        sii.pdos[i].index));
}

} // namespace

// The schemas sit beside the program's folder: a program in /opt/x/bin looks in
// /opt/x/share/rovd/schemas. With no known folder, the path is /usr/share/rovd/schemas.
fs::path installed_schema_dir()
{
    const fs::path exe = program_folder();
    return (exe.empty() ? fs::path("/usr/bin") : exe).parent_path() / "share" / "rovd" / "schemas";
}

#ifdef ROVD_SOURCE_SCHEMA_DIR
// The source tree's schemas serve the programs of the build tree only: an
// installed program never reaches into the folder it was built from.
static bool runs_from_build_tree()
{
    std::error_code ec;
    const fs::path build = fs::weakly_canonical(ROVD_BUILD_DIR, ec);
    if (ec || build.empty())
        return false;
    const fs::path exe = fs::weakly_canonical(program_folder(), ec);
    if (ec)
        return false;
    // True when the build folder's components all lead the program folder's: /b/cli lies under
    // build folder /b, while /bx does not.
    return std::mismatch(build.begin(), build.end(), exe.begin(), exe.end()).first == build.end();
}
#endif

fs::path find_schema_dir()
{
    std::error_code ec;
    // A folder qualifies only when it holds both gsdml/ and esi/.
    auto has_schemas = [&](const fs::path& c) {
        return fs::is_directory(c / "gsdml", ec) && fs::is_directory(c / "esi", ec);
    };
    // Set, it is the only place looked at.
    if (const char* env = std::getenv("ROVD_SCHEMA_DIR"); env && *env)
        return has_schemas(env) ? fs::path(env) : fs::path();
    // Installed, the package's copy comes before any build tree's.
    std::vector<fs::path> candidates{installed_schema_dir()};
#ifdef ROVD_SOURCE_SCHEMA_DIR
    if (runs_from_build_tree())
        candidates.emplace_back(ROVD_SOURCE_SCHEMA_DIR);
#endif
    // The first qualifying folder wins, so an installed copy hides the source tree's.
    for (const fs::path& c : candidates)
        if (has_schemas(c))
            return c;
    return {};
}

// Checks only the image as it reads; no ESI is consulted.
std::vector<std::string> check_eeprom_image(const std::vector<uint8_t>& bytes) { return read_sii(bytes).problems; }

int check_status(const std::vector<check_problem>& problems)
{
    // A file that could not be checked outranks found problems: any unchecked entry makes the
    // result a usage error.
    if (std::any_of(problems.begin(), problems.end(), [](const check_problem& p) { return p.unchecked; }))
        return ROVD_EXIT_USAGE;
    return problems.empty() ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}

std::vector<check_problem> check_description_files(const std::vector<fs::path>& files, std::vector<std::string>* notes,
                                                   const check_options& options)
{
    init_libxml();
    // With --no-validate, no schema folder is looked for at all.
    const fs::path schemas = options.validate ? find_schema_dir() : fs::path();
    const std::string no_schemas = "no schemas found (put the folders esi/ and gsdml/ in " + path_utf8(installed_schema_dir()) +
                                   " or in ROVD_SCHEMA_DIR, or give --no-validate): not validated";
    // Returns the suffix for the summary note. When validation cannot run, the reason goes to
    // unchecked, so the file cannot pass.
    auto validate_with = [&](loaded& f, const fs::path& xsd) {
        if (!options.validate)
            return std::string(", not validated (--no-validate)");
        std::string why;
        if (schemas.empty())
            why = no_schemas;
        else if (validate(f.doc.get(), xsd, f.problems, &why))
            return ", validated against " + path_utf8(xsd.filename());
        f.unchecked.push_back(why);
        return std::string(", not validated");
    };

    // Every file is loaded before any is checked, so an EEPROM image can pair with an ESI listed
    // after it.
    std::vector<loaded> all(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        all[i].path = files[i];
        load(all[i]);
    }
    for (loaded& f : all) {
        if (f.kind == loaded::gsdml) {
            const std::string v = validate_with(f, gsdml_schema(schemas, xmlDocGetRootElement(f.doc.get())));
            // The tree checks run whether or not validation ran.
            check_gsdml_tree(f.doc.get(), path_utf8(f.path.filename()), f.problems);
            f.checked = "GSDML" + v;
        } else if (f.kind == loaded::esi) {
            const std::string v = validate_with(f, schemas / "esi" / "EtherCATInfo.xsd");
            check_esi_tree(f.doc.get(), f.problems);
            f.checked = "ESI" + v;
        } else if (f.kind == loaded::eeprom) {
            const sii_contents sii = read_sii(f.bytes);
            f.problems.insert(f.problems.end(), sii.problems.begin(), sii.problems.end());
            // Its ESI: one given whose name carries the same key, else the
            // only ESI given, else one beside it.
            const std::string key = key_of_bin(path_utf8(f.path.stem()));
            const loaded* esi = nullptr;
            std::vector<loaded*> given;
            for (loaded& g : all)
                if (g.kind == loaded::esi)
                    given.push_back(&g);
            // There is no break: when several given ESIs carry the key, the last one in the list
            // is used.
            for (loaded* g : given)
                if (!key.empty() && key_of_esi(path_utf8(g->path.stem())) == key)
                    esi = g;
            if (!esi && given.size() == 1)
                esi = given.front();
            loaded beside;
            std::error_code ec;
            // The folder beside the image is searched only when the image has a key. A matching
            // .xml that does not load as an ESI is passed over for the next.
            if (!esi && !key.empty())
                for (const auto& e : fs::directory_iterator(f.path.parent_path().empty() ? "." : f.path.parent_path(), ec))
                    if (e.path().extension() == ".xml" && key_of_esi(path_utf8(e.path().stem())) == key) {
                        beside.path = e.path();
                        load(beside);
                        if (beside.kind == loaded::esi) {
                            esi = &beside;
                            break;
                        }
                    }
            // The comparison needs an image that read without problems; otherwise the image is
            // summarized alone.
            if (esi && sii.problems.empty()) {
                compare_with_esi(sii, esi->doc.get(), f.problems);
                f.checked = "an EEPROM image, against " + path_utf8(esi->path);
            } else {
                f.checked = "an EEPROM image";
                // The note is written only when no ESI was found; an image with reading problems
                // gets none.
                if (!esi && notes)
                    notes->push_back(path_utf8(f.path) + ": no ESI found for this EEPROM image; checked alone");
            }
        }
    }
    std::vector<check_problem> out;
    // Files come in the order given, each with its problems before its unchecked reasons. The
    // summary count includes both.
    for (const loaded& f : all) {
        for (const std::string& p : f.problems)
            out.push_back({path_utf8(f.path), p});
        for (const std::string& p : f.unchecked)
            out.push_back({path_utf8(f.path), p, true});
        if (notes && !f.checked.empty())
            notes->push_back(path_utf8(f.path) + ": checked as " + f.checked + ": " +
                             (f.problems.empty() && f.unchecked.empty() ? std::string("passes") : count_of(f.problems.size() + f.unchecked.size(), "problem", "problems")));
    }
    return out;
}

// Returns 1 when problems were found, 0 when validation ran and found none, and -1 when it could
// not run.
int validate_against_schema(const fs::path& xsd, const fs::path& file, std::string* log)
{
    init_libxml();
    loaded f;
    f.path = file;
    load(f);
    std::string why;
    const bool validated = f.doc && validate(f.doc.get(), xsd, f.problems, &why);
    // Of any root element: the schema decides what it takes.
    if (!f.doc && !f.unchecked.empty())
        why = f.unchecked.front();
    std::string text;
    for (const std::string& p : f.problems)
        text += p + "\n";
    if (!why.empty())
        text += why + "\n";
    if (log)
        *log = text;
    // Found problems outrank an inability to validate.
    if (!f.problems.empty())
        return 1;
    return validated && why.empty() ? 0 : -1;
}

bool xml_file_well_formed(const fs::path& file, std::string* log)
{
    init_libxml();
    loaded f;
    f.path = file;
    load(f);
    // The log holds the first problem, else the reason the file was not parsed, else nothing.
    if (log)
        *log = !f.problems.empty() ? f.problems.front() : !f.unchecked.empty() && !f.doc ? f.unchecked.front() : "";
    // A document with a type declaration was dropped in load, so it counts as not well-formed
    // here. So does any file that load did not take as XML.
    return f.doc != nullptr;
}
