// Windows-style filter texts of the file dialogs turned into Qt name filters.
#include <gtest/gtest.h>

#include "platform/ui/file_filter.h"

namespace {

// Checks that parse_mfc_filter splits Windows filter text into description and pattern entries,
// taking the patterns after a bar or from the description's parentheses. It also checks that
// qt_name_filters writes each entry as a Qt name filter with the patterns separated by spaces. A
// description without patterns gets (*), and an empty text, or one starting with ||, yields All
// files (*).
TEST(FileFilter, WindowsFilterTextsMapToTheirPatterns)
{
    struct row {
        const char* mfc;
        std::vector<std::string> qt;
    } cases[] = {
        {"Device Configuration File(*.dev)||", {"Device Configuration File (*.dev)"}},
        {"CSV Files (*.csv)|*.csv||", {"CSV Files (*.csv)"}},
        {"XML(*.xml)|*.xml|All Files(*.*)|*.*||", {"XML (*.xml)", "All Files (*.*)"}},
        {"Text|*.txt;*.lst||", {"Text (*.txt *.lst)"}},
        {"Patch list(*.txt;*.ini)||", {"Patch list (*.txt *.ini)"}},
        {"Anything||", {"Anything (*)"}},
        {"No end marker(*.dev)", {"No end marker (*.dev)"}},
        {"", {"All files (*)"}},
        {"||ignored(*.x)||", {"All files (*)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::qt_name_filters(ui::parse_mfc_filter(c.mfc)), c.qt) << c.mfc;
}

TEST(FileFilter, DescriptionAndPatternsAreSeparate)
{
    const auto f = ui::parse_mfc_filter("Device Configuration File(*.dev)||");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].description, "Device Configuration File");
    EXPECT_EQ(f[0].patterns, std::vector<std::string>{"*.dev"});
}

} // namespace
