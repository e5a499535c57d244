// The device link reports what it finds as records; which control, row,
// column or timer shows them is the dialog's business. This checks that no
// control id, column number or list-cell call has crept back into link/,
// where it would tie discovery and the server to one dialog's layout again.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Words of a line: runs of letters, digits and '_', each with whether a '('
// follows it (after blanks).
struct word {
    std::string_view text;
    bool called;
};

std::vector<word> words_of(std::string_view line)
{
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::vector<word> out;
    for (size_t i = 0; i < line.size();) {
        if (!is_word(line[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && is_word(line[end]))
            ++end;
        size_t next = line.find_first_not_of(" \t", end);
        out.push_back({line.substr(i, end - i), next != std::string_view::npos && line[next] == '('});
        i = end;
    }
    return out;
}

bool upper_name(std::string_view w)
{
    for (char c : w)
        if (std::islower(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// What a word of link/ must not be; nullptr when it may be.
const char* offence(const word& w)
{
    // Control, dialog, menu and timer id names of the dialogs and the window
    // layer (VIEW_ID_SEARCH_BUTTON, MAIN_ID_DEVICE_LIST, IDC_...).
    static constexpr std::string_view id_prefixes[] = {"VIEW_", "MAIN_", "WH_", "MON_", "IDC_", "IDD_", "IDM_"};
    // The main dialog's control ids as numbers: device list, progress bar,
    // status line, adapter combo box, port edit, tab control, name label,
    // port label (7, 10 and 1000 are too common to tell).
    static constexpr std::string_view id_numbers[] = {"1140", "1242", "1106", "1182", "1027", "1049", "1107", "1028"};
    // Calls that read or write a list control's cells, or a control by id.
    static constexpr std::string_view cell_calls[] = {
        "list_cell", "list_set_cell", "list_row_count", "list_append_row", "list_delete_all",
        "list_delete_row", "set_cell", "insert_column", "delete_all_rows", "append_row",
        "enable_control", "control_text", "set_timer", "kill_timer",
    };
    if (upper_name(w.text)) {
        for (std::string_view p : id_prefixes)
            if (w.text.substr(0, p.size()) == p)
                return "control id name";
        if (w.text.find("_COL_") != std::string_view::npos || w.text.substr(0, 4) == "COL_")
            return "column name";
    }
    for (std::string_view n : id_numbers)
        if (w.text == n)
            return "control id number";
    if (w.called)
        for (std::string_view c : cell_calls)
            if (w.text == c)
                return "list-cell or control call";
    return nullptr;
}

std::vector<std::string> findings(const fs::path& link_dir)
{
    std::vector<std::string> found;
    if (!fs::is_directory(link_dir))
        return found;
    for (const auto& e : fs::recursive_directory_iterator(link_dir)) {
        const auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            for (const word& w : words_of(line))
                if (const char* what = offence(w))
                    found.push_back(e.path().filename().string() + ":" + std::to_string(n) + ": " + what + ": " +
                                    line);
    }
    return found;
}

TEST(LinkViewNames, NoControlIdOrColumnInLink)
{
    const fs::path link_dir = fs::path(ROVD_SOURCE_DIR) / "link";
    ASSERT_TRUE(fs::is_directory(link_dir)) << link_dir;
    std::string list;
    for (const auto& f : findings(link_dir))
        list += f + "\n";
    EXPECT_TRUE(list.empty()) << "link/ names the dialog's controls:\n" << list;
}

// The check itself, on a scratch folder: each kind of name is caught, and
// the words the link does use (record fields, the view's calls) pass.
TEST(LinkViewNames, CatchesControlNamesInAScratchFolder)
{
    const fs::path root = fs::path(ROVD_TEST_OUTPUT_DIR) / "link_view_names" / "link";
    fs::remove_all(root.parent_path());
    fs::create_directories(root);
    struct line_case {
        const char* text;
        bool caught;
    };
    const line_case cases[] = {
        {"v->enable_control(VIEW_ID_SEARCH_BUTTON, false);", true},
        {"constexpr int VIEW_COL_MAC = 2;", true},
        {"v.set_text(row, DEVICE_COL_NAME, name);", true},
        {"v->list_set_cell(row, 2, mac_text(mac));", true},
        {"// writes device list 1140", true},
        {"if (rows != v.list_row_count())", true},
        {"dlg.enable(IDC_START, true);", true},
        {"v->devices_found(recs);", false},
        {"v->search_enabled(false);", false},
        {"int receive_wait_ms = 1000;", false},
        {"rec.info.set_mac(mac);", false},
    };
    int k = 0;
    for (const auto& c : cases)
        std::ofstream(root / ("case" + std::to_string(k++) + ".cpp")) << "// scratch\n" << c.text << "\n";
    const std::vector<std::string> found = findings(root);
    k = 0;
    size_t expected = 0;
    for (const auto& c : cases) {
        const std::string file = "case" + std::to_string(k++) + ".cpp:";
        bool listed = false;
        for (const auto& f : found)
            listed |= f.rfind(file, 0) == 0;
        EXPECT_EQ(listed, c.caught) << c.text;
        expected += c.caught;
    }
    EXPECT_GE(found.size(), expected);
}

} // namespace
