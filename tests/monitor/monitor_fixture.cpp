/*
 * Sets up and tears down the headless monitor dialog around a simulated module, and gives tests
 * ways to drive it: connect through the address and port fields, wait for frames the module
 * recorded, and push a frame and pump until the window has dispatched it. SetUp must finish before
 * any helper runs, because the dialog and its drivers are made there. close_dialog takes them down
 * in the reverse order, page drivers first.
 */
#include "tests/monitor/monitor_fixture.h"

#include "monitor/conn/monitor_conn.h"
#include "monitor/session/monitor_session.h"
#include "platform/files/files.h"

namespace montest {

std::string test_name()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test, "monitor" serves as the name.
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "monitor";
}

void monitor_test::SetUp()
{
    ui::ensure_application();
    session_.data_dir = data_.path();
    monitor_timeouts& t = session_.conn.timeouts;
    // Time-outs of about a second let failure paths end well inside the fixture's ten-second
    // waits.
    t.connect_s = 1;
    t.reference_connect_s = 1;
    t.chunk_ms = 300;
    t.sample_wait_total_ms = 1500;
    // Counts each frame the session dispatches; push_and_show waits on this count.
    session_.frame_observer = [this](const uint8_t*, size_t) { ++dispatched_; };
    ASSERT_TRUE(mod_.start(test_name()));
    dlg_ = std::make_unique<quar_RWQ_monitor_dlg>(session_);
    drv_ = std::make_unique<ui::test_driver>(*dlg_);
    // Page drivers exist only when the dialog is created here, since its pages exist once it is
    // shown.
    if (create_in_setup_) {
        dlg_->create();
        aiq_drv_ = std::make_unique<ui::test_driver>(*dlg_->aiq_page());
        diq_drv_ = std::make_unique<ui::test_driver>(*dlg_->diq_page());
    }
    drv_->pump();
}

void monitor_test::TearDown()
{
    close_dialog();
    mod_.stop();
}

void monitor_test::close_dialog()
{
    if (!dlg_)
        return;
    // The page drivers refer to pages the dialog owns, so they go first; then the close sequence
    // runs, then the main driver and the dialog are dropped.
    aiq_drv_.reset();
    diq_drv_.reset();
    dlg_->monitor_on_close();
    drv_.reset();
    dlg_.reset();
}

bool monitor_test::connect()
{
    const size_t before = frames().size();
    if (!drv_->set_text(MON_ID_ADDRESS, ip_text(mod_.address())) ||
        !drv_->set_text(MON_ID_PORT, std::to_string(mod_.address().port)) || !drv_->click(MON_ID_CONNECT))
        return false;
    // True once the module has recorded at least one more frame than before, counted over all
    // connections.
    return wait_frames(before + 1);
}

bool monitor_test::connect_as(uint8_t main_type)
{
    mod_.edit([main_type](sim::mon_state& st, sim::mon_faults&) {
        st.main.type = main_type;
        return 0;
    });
    // The type is set in the module before connecting so its info reply carries it; the wait then
    // ends when the session shows that type.
    return connect() && pump_until([this, main_type] { return session_.module_type == main_type; });
}

bool monitor_test::pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    return ui::test_driver::pump_until(pred, limit, 2); // also after close_dialog()
}

std::vector<sim::bytes> monitor_test::frames() const { return rec_.frames(); }

bool monitor_test::wait_frames(size_t n, std::chrono::milliseconds limit) const
{
    return rec_.wait_for(
        [n](const std::vector<sim::conn_record>& conns) {
            size_t k = 0;
            for (const auto& c : conns)
                k += c.frames.size();
            return k >= n;
        },
        limit);
}

bool monitor_test::push_and_show(const sim::bytes& payload)
{
    // The target is taken before the push so a frame dispatched during the push still counts.
    const size_t target = dispatched_ + 1;
    if (!mod_.push(payload))
        return false;
    return pump_until([&] { return dispatched_ >= target; });
}

std::unique_ptr<sim::monitor_module> monitor_test::start_reference(sim::recorder& rec, const std::string& key)
{
    auto m = std::make_unique<sim::monitor_module>(rec);
    // The key keeps the reference module's name apart from the main module's, which is started
    // under the bare test name.
    if (!m->start(test_name() + key))
        return nullptr;
    return m;
}

} // namespace montest
