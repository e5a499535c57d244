// Which folder may include which: the layers of the tree, checked on every
// include line of the sources, so that an upward include fails the suite the
// day it is written instead of surfacing as a cycle months later. The layers
// are written once, in the README's "Layout" table; this test reads them
// from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct layer_rule {
    std::string folder;               // a source folder with trailing '/', or a file-name prefix
    std::vector<std::string> allowed; // prefixes of the quoted includes it may use
    bool qt = false;                  // may it include Qt headers (<Q...>)
    std::vector<std::string> refused; // allowed prefixes it still may not include
};

// The names in backticks of a table cell.
std::vector<std::string> backticked(std::string_view cell)
{
    std::vector<std::string> out;
    for (size_t at = cell.find('`'); at != std::string_view::npos; at = cell.find('`', at)) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string_view::npos)
            break;
        out.emplace_back(cell.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

// A folder or header as the table names it, as a prefix of include names
// and file paths: `config/` and `platform/text` are folders, `link/crc16.h`
// a header, `monitor/windows/monitor_connect.*` the files of that name.
std::string as_prefix(std::string name)
{
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0)
        return name.substr(0, name.size() - 1);
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".h") == 0)
        return name;
    if (name.empty() || name.back() != '/')
        name += '/';
    return name;
}

std::string trimmed(std::string_view s)
{
    const size_t b = s.find_first_not_of(' ');
    const size_t e = s.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The rows of the README's "Layout" table. A row names its folders in the
// first cell; the third cell names what they may include besides their own
// files (names with a '/' in backticks), "Qt headers" where they may include
// Qt, "not `...`" for what stays refused inside what it allows, "as `...`"
// for another row's list, and "everything" for folders without a rule.
// The most specific folder comes first: a file takes the first rule whose
// folder holds it.
std::vector<layer_rule> readme_rules(const fs::path& readme)
{
    std::ifstream in(readme);
    std::string line;
    bool in_layout = false;
    std::vector<layer_rule> rules;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            in_layout = line == "## Layout";
            continue;
        }
        if (!in_layout || line.rfind("| `", 0) != 0)
            continue;
        std::vector<std::string> cells;
        for (size_t at = 1; at < line.size();) {
            const size_t end = line.find('|', at);
            if (end == std::string::npos)
                break;
            cells.push_back(trimmed(std::string_view(line).substr(at, end - at)));
            at = end + 1;
        }
        if (cells.size() != 3 || cells[2] == "everything")
            continue;
        const std::string& may = cells[2];
        layer_rule proto;
        if (may.rfind("as `", 0) == 0) {
            const std::string other = as_prefix(backticked(may).at(0));
            const auto it = std::find_if(rules.begin(), rules.end(), [&](const layer_rule& r) { return r.folder == other; });
            if (it == rules.end())
                throw std::runtime_error("README layout: \"as\" names no row above it: " + line);
            proto = *it;
        } else {
            proto.qt = may.find("Qt headers") != std::string::npos && may.find("no Qt headers") == std::string::npos;
            const size_t refusal = may.find("not `");
            for (const std::string& name : backticked(may.substr(0, refusal)))
                if (name.find('/') != std::string::npos)
                    proto.allowed.push_back(as_prefix(name));
            if (refusal != std::string::npos)
                for (const std::string& name : backticked(may.substr(refusal)))
                    if (name.find('/') != std::string::npos) {
                        proto.refused.push_back(as_prefix(name));
                        break;
                    }
        }
        for (const std::string& name : backticked(cells[0])) {
            layer_rule r = proto;
            r.folder = as_prefix(name);
            r.allowed.push_back(r.folder);
            rules.push_back(std::move(r));
        }
    }
    std::stable_sort(rules.begin(), rules.end(),
                     [](const layer_rule& a, const layer_rule& b) { return a.folder.size() > b.folder.size(); });
    return rules;
}

const std::vector<layer_rule>& rules()
{
    static const std::vector<layer_rule> table = readme_rules(fs::path(ROVD_SOURCE_DIR) / "README.md");
    return table;
}

const layer_rule* rule_for(std::string_view rel)
{
    for (const auto& r : rules())
        if (rel.substr(0, r.folder.size()) == r.folder)
            return &r;
    return nullptr;
}

bool starts_with_any(std::string_view s, const std::vector<std::string>& prefixes)
{
    for (const auto& p : prefixes)
        if (s.substr(0, p.size()) == p)
            return true;
    return false;
}

// The quoted or bracketed name of an include line, with its bracket kind.
bool include_target(std::string_view line, std::string_view* name, bool* quoted)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string_view::npos || line.substr(i, 7) != "include")
        return false;
    i = line.find_first_of("\"<", i + 7);
    if (i == std::string_view::npos)
        return false;
    const char close = line[i] == '"' ? '"' : '>';
    size_t end = line.find(close, i + 1);
    if (end == std::string_view::npos)
        return false;
    *quoted = close == '"';
    *name = line.substr(i + 1, end - i - 1);
    return true;
}

// The system's own headers: only platform/ (and the tests and benchmarks)
// includes them, so that another system is another platform/ and nothing
// else.
bool system_header(std::string_view name)
{
    for (std::string_view folder : {"sys/", "netinet/", "arpa/", "net/"})
        if (name.substr(0, folder.size()) == folder)
            return true;
    for (std::string_view header : {"unistd.h", "fcntl.h", "poll.h", "termios.h", "signal.h", "csignal", "ifaddrs.h",
                                    "iconv.h", "dirent.h", "pthread.h"})
        if (name == header)
            return true;
    return false;
}

bool may_include_system(std::string_view rel)
{
    return rel.substr(0, 9) == "platform/" || rel.substr(0, 6) == "tests/";
}

std::vector<std::string> violations(const fs::path& root)
{
    std::vector<std::string> found;
    for (const char* top : {"platform", "config", "link", "export", "ops", "frontend", "monitor", "cli", "tests"}) {
        if (!fs::is_directory(root / top))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            if (!e.is_regular_file())
                continue;
            const auto ext = e.path().extension();
            if (ext != ".h" && ext != ".cpp")
                continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            const layer_rule* rule = rule_for(rel);
            if (!rule)
                continue;
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::string_view name;
                bool quoted = false;
                if (!include_target(line, &name, &quoted))
                    continue;
                const bool ours = quoted && name.find('/') != std::string_view::npos;
                const bool bad = ours ? !starts_with_any(name, rule->allowed) || starts_with_any(name, rule->refused)
                                      : (!rule->qt && !quoted && name.substr(0, 1) == "Q") ||
                                            (!quoted && system_header(name) && !may_include_system(rel));
                if (bad)
                    found.push_back(rel + ":" + std::to_string(n) + ": " + std::string(name));
            }
        }
    }
    return found;
}

TEST(IncludeRules, NoFolderIncludesALayerAboveIt)
{
    const fs::path root = ROVD_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(root / "link")) << root;
    std::string list;
    for (const auto& v : violations(root))
        list += v + "\n";
    EXPECT_TRUE(list.empty()) << "includes against the layer table:\n" << list;
}

// The checker itself: a scratch tree with one upward include per layer rule
// that matters must be caught, and allowed includes must pass.
TEST(IncludeRules, CatchesUpwardIncludesInAScratchTree)
{
    const fs::path root = fs::path(ROVD_TEST_OUTPUT_DIR) / "include_rules";
    fs::remove_all(root);
    struct file_case {
        const char* path;
        const char* include;
        bool bad;
    };
    const file_case cases[] = {
        {"config/a.h", "#include \"platform/text/text.h\"", false},
        {"config/b.h", "#include \"frontend/main/rovd_route_main.h\"", true},
        {"config/c.cpp", "#include <QString>", true},
        {"link/a.cpp", "#include \"config/device_config.h\"", true},
        {"export/esi/a.cpp", "#include \"link/crc16.h\"", false},
        {"export/esi/b.cpp", "#include \"link/remote_conn.h\"", true},
        {"export/esi/c.cpp", "#include \"export/gsdml/gsdml_writer.h\"", true},
        {"export/model/a.cpp", "#include \"platform/ui/dialog.h\"", true},
        {"platform/net/a.cpp", "  #  include \"platform/ui/dialog.h\"", true},
        {"monitor/a.cpp", "#include \"link/remote_conn.h\"", true},
        {"monitor/b.cpp", "#include \"link/module_port.h\"", false},
        {"monitor/windows/a.cpp", "#include \"ops/module/module_client.h\"", false},
        {"monitor/windows/b.cpp", "#include \"ops/module/weigh_ops.h\"", false},
        {"monitor/windows/c.cpp", "#include \"frontend/main/rovd_route_main.h\"", true},
        {"monitor/conn/a.cpp", "#include \"monitor/windows/quar_rwq_monitor_dlg.h\"", true},
        {"monitor/conn/b.cpp", "#include \"platform/ui/window_ref.h\"", true},
        {"monitor/conn/c.cpp", "#include <QObject>", true},
        {"monitor/conn/d.cpp", "#include \"ops/module/module_client.h\"", false},
        {"monitor/decode/a.cpp", "#include \"platform/net/net.h\"", true},
        {"monitor/decode/b.cpp", "#include \"monitor/conn/monitor_conn.h\"", true},
        {"monitor/decode/c.cpp", "#include <QString>", true},
        {"monitor/decode/d.cpp", "#include \"ops/module/mod_codes.h\"", false},
        {"monitor/decode/e.cpp", "#include \"platform/bytes/byte_reader.h\"", false},
        // The monitor reads its bytes through platform/, not the settings
        // image's model.
        {"monitor/decode/f.cpp", "#include \"config/le_bytes.h\"", true},
        {"monitor/windows/d.cpp", "#include \"config/device_config.h\"", true},
        {"monitor/conn/e.cpp", "#include \"config/dev_file.h\"", true},
        {"monitor/session/a.cpp", "#include \"monitor/windows/quar_aiq_info.h\"", true},
        // A page reaches the main dialog through its door only; the dialog
        // itself knows every page.
        {"monitor/windows/quar_aiq_info.cpp", "#include \"monitor/windows/quar_rwq_monitor_dlg.h\"", true},
        {"monitor/windows/trend_page.h", "#include \"monitor/windows/quar_rwq_monitor_dlg.h\"", true},
        {"monitor/windows/e.cpp", "#  include \"monitor/windows/quar_rwq_monitor_dlg.h\"", true},
        {"monitor/windows/quar_aiq_info.h", "#include \"monitor/windows/monitor_door.h\"", false},
        {"monitor/windows/quar_rwq_monitor_dlg.cpp", "#include \"monitor/windows/quar_aiq_info.h\"", false},
        {"monitor/windows/quar_rwq_monitor_app.cpp", "#include \"monitor/windows/quar_rwq_monitor_dlg.h\"", false},
        {"ops/module/a.cpp", "#include \"link/frame_codec.h\"", false},
        {"ops/module/b.cpp", "#include \"platform/ui/dialog.h\"", true},
        {"ops/module/c.cpp", "#include \"frontend/pages/page_text.h\"", true},
        {"ops/module/d.cpp", "#include \"monitor/conn/monitor_conn.h\"", true},
        {"ops/module/e.cpp", "#include <QByteArray>", true},
        {"link/c.cpp", "#include \"ops/module/mod_codes.h\"", true},
        // The chart's model and the loopback check know no window and no Qt.
        {"monitor/trend/a.cpp", "#include \"ops/decode/monitor_inputs.h\"", true},
        {"monitor/trend/b.cpp", "#include <QPainter>", true},
        {"ops/iocheck/a.cpp", "#include \"monitor/windows/trend_page.h\"", true},
        {"ops/iocheck/b.cpp", "#include \"ops/decode/page_requests.h\"", false},
        {"ops/iocheck/c.cpp", "#include <QPdfWriter>", true},
        {"tests/sim/a.cpp", "#include \"link/frame_codec.h\"", true},
        {"frontend/controls/a.cpp", "#include \"frontend/main/rovd_route_main.h\"", true},
        {"frontend/pages/a.cpp", "#include \"export/gsdml/gsdml_file.h\"", false},
        // ops/: above link and export, below every window.
        {"link/d.cpp", "#include \"ops/image_ops.h\"", true},
        {"export/c.cpp", "#include \"ops/patch_run.h\"", true},
        {"ops/a.cpp", "#include \"export/gsdml/gsdml_file.h\"", false},
        {"ops/b.cpp", "#include \"link/remote_conn.h\"", false},
        {"ops/c.cpp", "#include <QString>", true},
        {"ops/d.cpp", "#include \"platform/ui/dialog.h\"", true},
        {"ops/e.cpp", "#include \"frontend/device/device_ops.h\"", true},
        {"ops/f.cpp", "#include \"monitor/monitor_conn.h\"", true},
        // The rooms reach the main dialog only through the door.
        {"frontend/device/a.cpp", "#include \"frontend/main/rovd_route_main.h\"", true},
        {"frontend/files/a.cpp", "#include \"frontend/main/device_selection.h\"", true},
        {"frontend/pages/b.cpp", "#include \"frontend/main/rovd_route_main.h\"", true},
        {"frontend/patch/a.cpp", "#include \"frontend/main/quar_dugx_info.h\"", true},
        {"frontend/patch/b.cpp", "#include \"frontend/app/main.h\"", true},
        {"frontend/patch/c.cpp", "#include \"frontend/door/main_door.h\"", false},
        {"frontend/files/b.cpp", "#include \"frontend/pages/quar_dev_profi_io.h\"", false},
        {"frontend/device/b.cpp", "#include \"ops/image_ops.h\"", false},
        // The door and the controls know no room and no main dialog.
        {"frontend/door/a.h", "#include \"frontend/device/device_ops.h\"", true},
        {"frontend/door/b.h", "#include \"frontend/main/rovd_route_main.h\"", true},
        {"frontend/door/c.h", "#include \"ops/credentials.h\"", false},
        {"frontend/controls/b.cpp", "#include \"frontend/door/main_door.h\"", true},
        // main sits below app only.
        {"frontend/main/a.cpp", "#include \"frontend/app/main.h\"", true},
        {"frontend/main/b.cpp", "#include \"frontend/patch/quar_update_patch.h\"", false},
        {"frontend/app/a.cpp", "#include \"frontend/main/rovd_route_main.h\"", false},
        {"cli/a.cpp", "#include \"export/gsdml/gsdml_file.h\"", false},
        {"cli/b.cpp", "#include \"ops/device_image.h\"", false},
        {"cli/c.cpp", "#include \"frontend/pages/quar_dev_base.h\"", true},
        {"cli/d.cpp", "#include \"platform/ui/dialog.h\"", true},
        {"cli/e.cpp", "#include <QCoreApplication>", true},
        {"cli/f.cpp", "#include \"platform/ui/translate.h\"", false},
        {"cli/g.cpp", "#include \"platform/ui/ui.h\"", true},
        {"cli/h.cpp", "#include <QWidget>", true},
        {"cli/i.cpp", "#include \"platform/term/terminal.h\"", false},
        // The system's headers: platform/ only, one case a family.
        {"link/sys.cpp", "#include <sys/socket.h>", true},
        {"link/unistd.cpp", "#include <unistd.h>", true},
        {"link/fcntl.cpp", "#include <fcntl.h>", true},
        {"link/poll.cpp", "#include <poll.h>", true},
        {"cli/termios.cpp", "#include <termios.h>", true},
        {"cli/signal.cpp", "#include <signal.h>", true},
        {"cli/csignal.cpp", " # include <csignal>", true},
        {"link/netinet.h", "#include <netinet/in.h>", true},
        {"monitor/conn/arpa.cpp", "#include <arpa/inet.h>", true},
        {"link/ifaddrs.cpp", "#include <ifaddrs.h>", true},
        {"link/net.cpp", "#include <net/if.h>", true},
        {"config/iconv.cpp", "#include <iconv.h>", true},
        {"export/dirent.cpp", "#include <dirent.h>", true},
        {"ops/pthread.cpp", "#include <pthread.h>", true},
        {"frontend/main/sys.cpp", "#include <sys/stat.h>", true},
        {"monitor/windows/poll.cpp", "#include <poll.h>", true},
        {"platform/net/sys.cpp", "#include <sys/socket.h>", false},
        {"platform/term/termios.cpp", "#include <termios.h>", false},
        {"tests/sim/netinet.cpp", "#include <netinet/in.h>", false},
        // Names that only look like one.
        {"link/netx.cpp", "#include <network_types.h>", false},
        {"link/sysx.cpp", "#include <system_error>", false},
    };
    size_t expected = 0;
    for (const auto& c : cases) {
        fs::create_directories((root / c.path).parent_path());
        std::ofstream(root / c.path) << "// scratch\n" << c.include << "\n";
        expected += c.bad;
    }
    const auto found = violations(root);
    EXPECT_EQ(found.size(), expected);
    for (const auto& c : cases) {
        bool listed = false;
        for (const auto& v : found)
            listed |= v.rfind(c.path, 0) == 0;
        EXPECT_EQ(listed, c.bad) << c.path;
    }
}

// The table as this test reads it: the rules that matter most are there.
TEST(IncludeRules, ReadsTheLayersFromTheReadme)
{
    ASSERT_GE(rules().size(), 30u) << "the README's Layout table was not found";
    const layer_rule* decode = rule_for("ops/decode/monitor_decoders.cpp");
    ASSERT_TRUE(decode);
    EXPECT_FALSE(decode->qt);
    EXPECT_FALSE(starts_with_any("config/le_bytes.h", decode->allowed));
    EXPECT_TRUE(starts_with_any("platform/bytes/byte_reader.h", decode->allowed));
    const layer_rule* page = rule_for("monitor/windows/trend_page.cpp");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->qt);
    EXPECT_EQ(page->refused, std::vector<std::string>{"monitor/windows/quar_rwq_monitor_dlg.h"});
    const layer_rule* dialog = rule_for("monitor/windows/quar_rwq_monitor_dlg.cpp");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->refused.empty());
    const layer_rule* room = rule_for("frontend/device/device_ops.cpp");
    ASSERT_TRUE(room);
    EXPECT_TRUE(starts_with_any("frontend/pages/page_text.h", room->allowed)); // "as `frontend/pages/`"
    EXPECT_TRUE(starts_with_any("frontend/device/x.h", room->allowed));
    EXPECT_FALSE(starts_with_any("frontend/main/rovd_route_main.h", room->allowed));
    EXPECT_EQ(rule_for("tests/layers/include_rules_test.cpp"), nullptr); // "everything"
    EXPECT_EQ(rule_for("bench/bench_codec.cpp"), nullptr);
}

} // namespace
