/*
 * Sets up the shared fixture for main-dialog tests. SetUp derives one address from the running
 * test's name and gives the dialog an adapter table that lists only that address. It points the
 * dialog's search and server at the fixture's own device list, then creates the dialog unless
 * create_in_setup_ is false, and attaches a driver that pumps its events. TearDown goes through
 * close_dialog, which calls on_close and then drops the driver before the dialog. The add_*
 * helpers append a record to the shared list, show its row, and then search the list control for
 * that row.
 */
#include "tests/frontend/main_fixture.h"

#include "tests/sim/sim_address.h"

namespace fetest {

std::string test_name()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test current_test_info() is null, so the name falls back to "frontend" and
    // every address derived then uses that same name.
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "frontend";
}

uint32_t test_address(const std::string& salt)
{
    // The suite.test name plus the salt goes into the candidate, so each role within one test
    // passes its own salt.
    return sim::address_candidate(test_name() + salt, 0);
}

void main_dialog_test::SetUp()
{
    ui::ensure_application();
    adapter_addr_ = test_address("adapter");
    // Copied into a local so the lambda captures the value rather than `this`.
    const uint32_t a = adapter_addr_;
    adapters_.set_source([a](std::vector<system_adapter>* out) {
        system_adapter lo;
        lo.description = "lo-test";
        lo.gateway = (a & 0xFFFFFF00u) | 1u;
        lo.addresses.push_back({a, 0xFFFFFF00u});
        // assign(1, lo) replaces whatever the caller passed with exactly one adapter; returning
        // true reports that the listing succeeded.
        out->assign(1, lo);
        return true;
    });
    dlg_ = std::make_unique<rovd_route_main>(data_.path());
    // The dialog holds pointers to fixture members declared before dlg_, so they are destroyed
    // after it.
    dlg_->search().adapters = &adapters_;
    dlg_->search().devices = &devices_;
    dlg_->search().cfg.wildcard_receiver = false;
    dlg_->server().devices = &devices_;
    if (create_in_setup_)
        dlg_->create();
    drv_ = std::make_unique<ui::test_driver>(*dlg_);
    drv_->pump();
}

void main_dialog_test::TearDown()
{
    close_dialog();
}

void main_dialog_test::close_dialog()
{
    // Returns early once the dialog is gone, so TearDown is harmless after a test already called
    // close_dialog().
    if (!dlg_)
        return;
    dlg_->on_close();
    // The driver is dropped first because it holds a reference to the dialog.
    drv_.reset();
    dlg_.reset();
}

int main_dialog_test::add_device(const mac_address& mac, uint32_t addr, const std::string& name)
{
    device_record rec;
    rec.info.set_mac(mac);
    rec.info.set_ipv4(addr);
    rec.info.set_name(name);
    rec.mode = DEVICE_MODE_LOCAL;
    devices_.append(rec);
    show_device_row(dlg(), rec);
    const std::string mt = mac_text(mac);
    // The row is found by its MAC text rather than assumed to be the last one; -1 if no row shows
    // that MAC.
    for (int r = 0; r < devices_ctrl()->row_count(); ++r)
        if (devices_ctrl()->text(r, VIEW_COL_MAC) == mt)
            return r;
    return -1;
}

int main_dialog_test::add_remote_device(const mac_address& mac, uint32_t addr, const std::string& name,
                                       std::shared_ptr<remote_conn> conn)
{
    device_record rec;
    rec.info.set_mac(mac);
    rec.info.set_ipv4(addr);
    rec.info.set_name(name);
    rec.mode = DEVICE_MODE_REMOTE;
    rec.conn = std::move(conn);
    devices_.append(rec);
    show_device_row(dlg(), rec);
    // Matches the first row whose mode reads "Remote", so with two remote devices listed it
    // returns the earlier row.
    for (int r = 0; r < devices_ctrl()->row_count(); ++r)
        if (devices_ctrl()->text(r, VIEW_COL_MODE) == "Remote")
            return r;
    return -1;
}

bool main_dialog_test::pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    // Uses the driver's static pump, which needs no dialog, so tests can wait after
    // close_dialog().
    return ui::test_driver::pump_until(pred, limit, 5); // also after close_dialog()
}

} // namespace fetest
