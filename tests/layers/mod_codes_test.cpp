// The module port's message types are written down once, in
// ops/module/mod_codes.h: a second definition of a MOD_ constant anywhere
// in the sources (a constant, an enumerator or a macro) fails here, so the
// two programs and the tests can never drift apart on a type byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* THE_HEADER = "ops/module/mod_codes.h";

bool word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string_view trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// "MOD_X = ..." (not "=="), "MOD_X{...}", "#define MOD_X", or a line that
// is only the enumerator "MOD_X," / "MOD_X".
bool defines_mod_constant(std::string_view line)
{
    // Text inside string literals is no code: it is blanked out first.
    std::string blanked(line);
    bool quoted = false;
    for (size_t i = 0; i < blanked.size(); ++i) {
        const char c = blanked[i];
        if (quoted && c == '\\' && i + 1 < blanked.size()) {
            blanked[i] = blanked[i + 1] = ' ';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            blanked[i] = ' ';
        }
    }
    const std::string_view all(blanked);
    const std::string_view code = all.substr(0, all.find("//"));
    const std::string_view t = trim(code);
    if (!t.empty() && t[0] == '#') {
        const std::string_view rest = trim(t.substr(1));
        if (rest.substr(0, 6) == "define" && trim(rest.substr(6)).substr(0, 4) == "MOD_")
            return true;
    }
    for (size_t i = code.find("MOD_"); i != std::string_view::npos; i = code.find("MOD_", i + 1)) {
        if (i > 0 && word_char(code[i - 1]))
            continue;
        size_t end = i;
        while (end < code.size() && word_char(code[end]))
            ++end;
        const std::string_view after = trim(code.substr(end));
        if (i == code.find_first_not_of(" \t") && (after.empty() || after == ","))
            return true; // an enumerator on a line of its own
        if (!after.empty() && after[0] == '{')
            return true;
        if (!after.empty() && after[0] == '=' && (after.size() == 1 || after[1] != '='))
            return true;
    }
    return false;
}

std::vector<std::string> definitions_outside_the_header(const fs::path& root)
{
    std::vector<std::string> found;
    for (const char* top : {"platform", "config", "link", "export", "ops", "frontend", "monitor", "cli", "tests", "bench"}) {
        if (!fs::is_directory(root / top))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel == THE_HEADER)
                continue;
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (defines_mod_constant(line))
                    found.push_back(rel + ":" + std::to_string(n) + ": " + line);
        }
    }
    return found;
}

TEST(ModCodes, DefinedOnlyInTheirHeader)
{
    const fs::path root = ROVD_SOURCE_DIR;
    ASSERT_TRUE(fs::is_regular_file(root / THE_HEADER)) << root;
    std::string list;
    for (const auto& v : definitions_outside_the_header(root))
        list += v + "\n";
    EXPECT_TRUE(list.empty()) << "MOD_ constants defined outside " << THE_HEADER << ":\n" << list;
}

// The check itself, on a scratch tree: every form of a second definition is
// caught, and uses of the constants are not.
TEST(ModCodes, CatchesASecondDefinitionInAScratchTree)
{
    const fs::path root = fs::path(ROVD_TEST_OUTPUT_DIR) / "mod_codes";
    fs::remove_all(root);
    const struct {
        const char* path;
        const char* line;
        bool bad;
    } cases[] = {
        {"ops/module/mod_codes.h", "constexpr uint8_t MOD_GET_INFO = 11;", false},
        {"monitor/decode/a.h", "constexpr uint8_t MOD_GET_INFO = 11;", true},
        {"frontend/pages/b.h", "static const int MOD_SET_ZERO{41};", true},
        {"link/c.h", "#define MOD_RSP_FLAG 0x80", true},
        {"tests/d.cpp", "    MOD_PUSH_AI,", true},
        {"link/e.cpp", "uint8_t MOD_X=3;", true},
        {"monitor/windows/f.cpp", "const uint8_t rq[] = {MOD_GET_INFO, 0};", false},
        {"ops/module/g.cpp", "if (f[0] == MOD_RSP_SAMPLES && n > 2)", false},
        {"ops/module/h.cpp", "x = MOD_GET_SUB_INFO | MOD_RSP_FLAG; // MOD_Y = 2", false},
    };
    std::set<std::string> bad;
    for (const auto& c : cases) {
        fs::create_directories((root / c.path).parent_path());
        std::ofstream(root / c.path) << "// scratch\n" << c.line << "\n";
        if (c.bad)
            bad.insert(std::string(c.path) + ":2");
    }
    // Each finding names its file and line: exactly the bad lines, once each.
    std::multiset<std::string> listed;
    for (const auto& v : definitions_outside_the_header(root))
        listed.insert(v.substr(0, v.find(": ")));
    EXPECT_EQ(listed, std::multiset<std::string>(bad.begin(), bad.end()));
}

} // namespace
