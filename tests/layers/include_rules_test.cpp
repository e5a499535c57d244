// Which folder may include which: the layers of the tree, checked on every
// include line of the sources, so that an upward include fails the suite the
// day it is written instead of surfacing as a cycle months later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct layer_rule {
    std::string_view folder;               // a source folder, with trailing '/'
    std::vector<std::string_view> allowed; // prefixes of the quoted includes it may use
    bool qt;                               // may it include Qt headers (<Q...>)
    std::vector<std::string_view> refused = {}; // allowed prefixes it still may not include
};

// The most specific folder comes first: a file takes the first rule whose
// folder holds it. Folders without a rule (tests/, bench/) may include anything.
const std::vector<layer_rule>& rules()
{
    // What the rooms of the configuration tool may include: each other, the
    // controls, the door to the main dialog, and the layers below.
    const std::vector<std::string_view> room = {
        "frontend/device/", "frontend/files/", "frontend/pages/", "frontend/patch/", "frontend/controls/",
        "frontend/door/",   "ops/",            "config/",         "link/",           "export/",
        "platform/"};
    // What the bench monitor's windows and its main() may include.
    const std::vector<std::string_view> monitor_room = {"monitor/", "platform/", "link/frame_codec.h",
                                                        "link/module_port.h", "ops/module/"};
    static const std::vector<layer_rule> table = {
        {"platform/ui/", {"platform/"}, true},
        {"platform/", {"platform/net/", "platform/text/", "platform/files/", "platform/bytes/"}, false},
        {"config/", {"config/", "platform/bytes/", "platform/text/", "platform/files/"}, false},
        {"link/", {"link/", "platform/bytes/", "platform/net/", "platform/text/", "platform/files/"}, false},
        {"export/xml/", {"export/xml/", "platform/bytes/", "platform/text/", "platform/files/"}, false},
        {"export/model/",
         {"export/model/", "export/xml/", "config/", "link/crc16.h", "platform/bytes/", "platform/text/",
          "platform/files/"},
         false},
        {"export/backup/",
         {"export/backup/", "export/xml/", "config/", "platform/bytes/", "platform/text/", "platform/files/"},
         false},
        {"export/esi/",
         {"export/esi/", "export/model/", "export/xml/", "export/backup/", "config/", "link/crc16.h",
          "platform/bytes/", "platform/text/", "platform/files/"},
         false},
        {"export/gsdml/",
         {"export/gsdml/", "export/model/", "export/xml/", "export/backup/", "config/", "link/crc16.h",
          "platform/bytes/", "platform/text/", "platform/files/"},
         false},
        {"export/",
         {"export/", "config/", "link/crc16.h", "platform/bytes/", "platform/text/", "platform/files/"}, false},
        // The device operations without windows: no Qt, nothing of the
        // window layer.
        {"ops/",
         {"ops/", "export/", "link/", "config/", "platform/bytes/", "platform/net/", "platform/text/",
          "platform/files/"},
         false},
        // Inside the configuration tool: app -> main -> the rooms (device,
        // files, pages, patch) -> controls and the door. A room reaches the
        // main dialog only through the door.
        {"frontend/controls/", {"frontend/controls/", "platform/"}, true},
        {"frontend/door/", {"frontend/door/", "ops/", "config/", "link/", "export/", "platform/"}, true},
        {"frontend/device/", room, true},
        {"frontend/files/", room, true},
        {"frontend/pages/", room, true},
        {"frontend/patch/", room, true},
        {"frontend/main/",
         {"frontend/main/", "frontend/device/", "frontend/files/", "frontend/pages/", "frontend/patch/",
          "frontend/controls/", "frontend/door/", "ops/", "config/", "link/", "export/", "platform/"},
         true},
        {"frontend/app/", {"frontend/", "platform/"}, true},
        {"frontend/", {"frontend/", "ops/", "config/", "link/", "export/", "platform/"}, true},
        // The bench monitor's rooms. The connection knows no window; the
        // decoders are pure (no sockets, no Qt); the session holds both.
        {"monitor/conn/",
         {"monitor/conn/", "ops/module/", "link/frame_codec.h", "link/module_port.h", "platform/bytes/",
          "platform/net/", "platform/text/", "platform/files/"},
         false},
        {"monitor/decode/", {"monitor/decode/", "ops/module/mod_codes.h", "platform/bytes/", "platform/text/"}, false},
        {"monitor/session/",
         {"monitor/session/", "monitor/conn/", "monitor/decode/", "platform/files/", "platform/text/"}, false},
        // The trend chart's model and the loopback check's plan, runner
        // and report: plain code over decoded frames and the connection.
        {"monitor/trend/", {"monitor/trend/"}, false},
        {"monitor/iocheck/",
         {"monitor/iocheck/", "monitor/decode/", "ops/module/mod_codes.h", "platform/text/"}, false},
        // The bench monitor's pages reach the main dialog only through its
        // door (monitor_door.h); the dialog, its connection row and its
        // dispatch are the dialog's own files.
        {"monitor/windows/quar_rwq_monitor_dlg", monitor_room, true},
        {"monitor/windows/quar_rwq_monitor_app", monitor_room, true},
        {"monitor/windows/monitor_connect", monitor_room, true},
        {"monitor/windows/monitor_dispatch", monitor_room, true},
        {"monitor/windows/", monitor_room, true, {"monitor/windows/quar_rwq_monitor_dlg.h"}},
        {"monitor/", monitor_room, true},
        // The command line stands on everything below the windows; of Qt it
        // uses the display language only (Qt Core), never a widget.
        {"cli/",
         {"cli/", "ops/", "export/", "link/", "config/", "platform/bytes/", "platform/net/", "platform/text/",
          "platform/files/", "platform/ui/translate.h"},
         false},
        // The simulated device speaks the protocols with a codec of its own:
        // nothing of link/ may hide a fault on both sides.
        {"tests/sim/", {"tests/sim/", "config/", "platform/net/", "platform/text/", "platform/files/"},
         false},
    };
    return table;
}

const layer_rule* rule_for(std::string_view rel)
{
    for (const auto& r : rules())
        if (rel.substr(0, r.folder.size()) == r.folder)
            return &r;
    return nullptr;
}

bool starts_with_any(std::string_view s, const std::vector<std::string_view>& prefixes)
{
    for (auto p : prefixes)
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
                                      : (!rule->qt && !quoted && name.substr(0, 1) == "Q");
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
        {"monitor/trend/a.cpp", "#include \"monitor/decode/monitor_inputs.h\"", true},
        {"monitor/trend/b.cpp", "#include <QPainter>", true},
        {"monitor/iocheck/a.cpp", "#include \"monitor/windows/trend_page.h\"", true},
        {"monitor/iocheck/b.cpp", "#include \"monitor/decode/page_requests.h\"", false},
        {"monitor/iocheck/c.cpp", "#include <QPdfWriter>", true},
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

} // namespace
