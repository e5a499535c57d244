// The analog and digital pages driven against the simulated module: the
// module's type and slot codes set through its info answer, the requests it
// receives since a mark, and a recording sleeper for the calibration pauses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/monitor/monitor_fixture.h"

namespace montest {

class page_test : public monitor_test {
protected:
    void SetUp() override;
    void TearDown() override;

    quar_aiq_info& aiq_page() { return *dlg().aiq_page(); }
    quar_diq_info& diq_page() { return *dlg().diq_page(); }

    // Connects with the module (selection 0) or expansion module
    // `selection` reporting `type` and `codes`; true once the window has
    // taken the info answer.
    bool connect_as(int selection, uint8_t type, const std::array<uint8_t, 8>& codes = {});

    // Requests the module received after the mark.
    void mark() { mark_ = frames().size(); }
    std::vector<sim::bytes> since_mark() const;
    // Waits until n requests have come after the mark and returns them.
    std::vector<sim::bytes> wait_since_mark(size_t n);
    // True when nothing came after the mark: a hardware-version request
    // (answered by the module) is sent behind it and must be the only one.
    bool nothing_since_mark();

    // A button of a page by its message map (the hidden ones too, as their
    // handlers work whatever they show).
    void press(ui::dialog& d, int id);
    // Presses and returns the one request the module received for it (an
    // empty payload, with a failure, when it is not exactly one).
    sim::bytes press_for_one(ui::dialog& d, int id);

    std::string status() { return drv().text(MON_ID_STATUS); }
    std::string row_a_status() { return drv().text(MON_ID_A_STATUS); }

    // Pauses asked for by the handlers, in milliseconds, with how many
    // requests the module had received after the mark when each began.
    struct pause_seen {
        int ms;
        size_t requests_before;
    };
    std::vector<pause_seen> pauses_;

private:
    size_t mark_ = 0;
};

// The calibration pairs of a request after its `header` bytes.
struct wire_pair {
    int32_t gain, offset;
};
std::vector<wire_pair> pairs_after(const sim::bytes& request, size_t header);
sim::bytes head(const sim::bytes& b, size_t n);

} // namespace montest
