// The QApplication of a GUI test program, made once before the first test
// (offscreen unless QT_QPA_PLATFORM says otherwise).
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/ui_test_driver.h"

namespace uitest {

class qt_environment : public testing::Environment {
public:
    void SetUp() override { ui::ensure_application(); }
};

inline testing::Environment* const qt_environment_registered = testing::AddGlobalTestEnvironment(new qt_environment);

} // namespace uitest
