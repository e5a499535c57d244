// The main dialog with simulated devices for the patch dialog: each device
// on a loopback address of its own, the dialog's link waits shortened, and a
// patch folder in a temporary place.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/patch/quar_update_patch.h"
#include "tests/frontend/main_fixture.h"
#include "tests/frontend/patch/patch_rig.h"

namespace fetest {

class patch_dialog_test : public main_dialog_test {
protected:
    void SetUp() override
    {
        main_dialog_test::SetUp();
        link_options o = dlg().link_settings();
        o.timeouts = patchtest::short_patch_timeouts();
        dlg().set_link_settings(o);
        folder_ = patch_tmp_.path() / "patch";
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        main_dialog_test::TearDown(); // joins a worker that still runs
        for (auto& s : sims_)
            s->port.stop();
    }

    // Starts a device on an address of its own; not listed.
    patchtest::sim_unit& start_sim(const std::string& key)
    {
        sims_.push_back(std::make_unique<patchtest::sim_unit>());
        EXPECT_TRUE(sims_.back()->port.start(test_name() + key));
        return *sims_.back();
    }
    // Starts a device and lists it as a row; returns the row.
    int add_sim(const std::string& name)
    {
        const patchtest::sim_unit& s = start_sim(name);
        const uint32_t addr = s.port.address().addr;
        return add_device({0x02, 0x5A, 0x00, 0x00, 0x01, static_cast<uint8_t>(sims_.size())}, addr, name);
    }
    // The open patch dialogs, oldest first.
    std::vector<quar_update_patch*> patch_dialogs()
    {
        std::vector<quar_update_patch*> out;
        for (dialog_node* n = dlg().patch_dialogs(); n; n = n->next)
            out.push_back(static_cast<quar_update_patch*>(n->dlg));
        return out;
    }

    testsupport::temp_dir patch_tmp_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<patchtest::sim_unit>> sims_;
};

} // namespace fetest
