#include "tests/monitor/page_fixture.h"

#include "monitor/session/monitor_session.h"
#include "monitor/windows/page_pause.h"

namespace montest {

void page_test::SetUp()
{
    monitor_test::SetUp();
    set_page_sleeper([this](int ms) {
        // Each pause follows one more request than the pause before it;
        // that request is on its way to the module and is waited for, so
        // the count says what was sent before the pause began. The wait
        // ends as soon as it has come; the limit is for slow builds.
        wait_frames(mark_ + pauses_.size() + 1, std::chrono::seconds(5));
        pauses_.push_back({ms, since_mark().size()});
    });
}

void page_test::TearDown()
{
    set_page_sleeper({});
    monitor_test::TearDown();
}

bool page_test::connect_as(int selection, uint8_t type, const std::array<uint8_t, 8>& codes)
{
    mod_.edit([&](sim::mon_state& st, sim::mon_faults&) {
        sim::mon_module_info& m = selection == 0 ? st.main : st.subs[static_cast<size_t>(selection - 1)];
        m.type = type;
        m.slot_codes = codes;
        m.data_len = selection == 0 ? 12 : 14;
    });
    if (!connect())
        return false;
    if (selection > 0 && !drv().select_combo(MON_ID_MODULE, selection))
        return false;
    return pump_until([&] { return session().selected_module == selection && session().module_type == type && session().slot_codes == codes; });
}

std::vector<sim::bytes> page_test::since_mark() const
{
    const std::vector<sim::bytes> all = frames();
    return std::vector<sim::bytes>(all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end());
}

std::vector<sim::bytes> page_test::wait_since_mark(size_t n)
{
    wait_frames(mark_ + n);
    return since_mark();
}

bool page_test::nothing_since_mark()
{
    drv().pump();
    if (!drv().click(MON_ID_HW_VERSION) || !wait_frames(mark_ + 1))
        return false;
    const std::vector<sim::bytes> got = since_mark();
    const uint8_t info = session().selected_module == 0 ? sim::mon::GET_INFO : sim::mon::GET_SUB_INFO;
    return got.size() == 1 && !got[0].empty() && got[0][0] == info;
}

void page_test::press(ui::dialog& d, int id)
{
    ASSERT_TRUE(d.send_command(id)) << id;
    // A hidden row's exchange with a reference device runs on a thread of
    // its own: the press is over once it has reported its end.
    if (quar_aiq_info* a = dlg().aiq_page()) {
        EXPECT_TRUE(pump_until([a] { return !a->reference_running(); })) << id;
    }
    drv().pump();
}

sim::bytes page_test::press_for_one(ui::dialog& d, int id)
{
    mark();
    press(d, id);
    wait_since_mark(1);
    drv().pump();
    const std::vector<sim::bytes> after = since_mark();
    if (after.size() != 1) {
        ADD_FAILURE() << "button " << id << ": " << after.size() << " requests, not one";
        return {};
    }
    return after[0];
}

std::vector<wire_pair> pairs_after(const sim::bytes& request, size_t header)
{
    std::vector<wire_pair> out;
    auto word = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint32_t>(request[at]) << 24 |
                                    static_cast<uint32_t>(request[at + 1]) << 16 |
                                    static_cast<uint32_t>(request[at + 2]) << 8 | request[at + 3]);
    };
    for (size_t at = header; at + 8 <= request.size(); at += 8)
        out.push_back({word(at), word(at + 4)});
    return out;
}

sim::bytes head(const sim::bytes& b, size_t n)
{
    return sim::bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
}

} // namespace montest
