// The main window as the README shows it, made headless: written under the
// build's test-output/ and, when ROVD_SCREENSHOT is set, to that path too
// (docs/rovd_route.png is made so).
#include <cstdlib>

#include "tests/frontend/main_fixture.h"

namespace fetest {
namespace {

using Screenshot = main_dialog_test;

TEST_F(Screenshot, MainWindowPng)
{
    drv().choose_menu(32825);
    drv().pump(50);
    const fs::path out = testsupport::output_dir("frontend") / "rovd_route.png";
    ASSERT_TRUE(drv().save_png(out.string()));
    EXPECT_GT(fs::file_size(out), 1000u);
    if (const char* extra = std::getenv("ROVD_SCREENSHOT")) {
        ASSERT_TRUE(drv().save_png(extra));
    }
}

} // namespace
} // namespace fetest
