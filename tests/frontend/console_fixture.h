// The main dialog with debug consoles opened from its menu, against the
// simulated device: its debug port (local mode) or a connection it opened
// to the tool (remote mode). Helpers read the console and what the device
// received.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include "frontend/main/quar_dugx_info.h"
#include "link/remote_conn.h"
#include "tests/frontend/main_fixture.h"
#include "tests/sim/sim_connect_in.h"
#include "tests/sim/sim_debug_console.h"

namespace fetest {

constexpr int CMD_DEBUG_LIST_MENU = 32782;
constexpr int CMD_DEBUG_MAIN_MENU = 32792;

inline sim::bytes to_bytes(std::string_view s)
{
    return sim::bytes(s.begin(), s.end());
}

class console_test : public main_dialog_test {
protected:
    // The open consoles, in the order they were opened.
    std::vector<quar_dugx_info*> consoles()
    {
        std::vector<quar_dugx_info*> out;
        for (dialog_node* n = dlg().debug_consoles(); n; n = n->next)
            out.push_back(static_cast<quar_dugx_info*>(n->dlg));
        return out;
    }
    // Opens a console for the selected row from the main menu; null when none opened.
    quar_dugx_info* open(int command = CMD_DEBUG_MAIN_MENU)
    {
        const size_t before = consoles().size();
        if (command == CMD_DEBUG_MAIN_MENU)
            drv().choose_menu(command);
        else
            dlg().send_command(command);
        drv().pump();
        auto list = consoles();
        return list.size() == before + 1 ? list.back() : nullptr;
    }
    static std::string log_of(const quar_dugx_info* c) { return c->log().text().toStdString(); }
    static std::string shown(const quar_dugx_info* c) { return c->log_edit()->toPlainText().toStdString(); }
    bool wait_log(const quar_dugx_info* c, const std::string& text,
                  std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        return pump_until([&] { return log_of(c) == text; }, limit);
    }
    bool wait_shown(const quar_dugx_info* c, const std::string& text,
                    std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        return pump_until([&] { return shown(c) == text; }, limit);
    }
    // Keys typed into the log edit as a user types them.
    static void type(quar_dugx_info* c, const std::string& ascii)
    {
        for (char ch : ascii) {
            const bool enter = ch == '\r';
            QKeyEvent press(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier,
                            QString(QChar(ch)));
            QApplication::sendEvent(c->log_edit(), &press);
        }
    }
    static void ctrl_key(quar_dugx_info* c, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(c->log_edit(), &press);
    }
    // Every byte one port of the device received, all its connections in order.
    sim::bytes received(const std::string& port) const { return rec_.raw(port); }
    bool wait_received(const std::string& port, const sim::bytes& want,
                       std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        return pump_until([&] { return received(port) == want; }, limit);
    }

    sim::device dev_;
    sim::recorder rec_;
};

// A Local device whose row address is the simulated debug port's.
class local_console_test : public console_test {
protected:
    void SetUp() override
    {
        console_test::SetUp();
        ASSERT_TRUE(port_.start(test_name() + "debug"));
        row_ = add_device({0x02, 0x5A, 0x00, 0x00, 0x00, 0x11}, port_.address().addr, "dbg");
        ASSERT_GE(row_, 0);
        ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row_}));
    }
    void TearDown() override
    {
        main_dialog_test::TearDown();
        port_.stop();
    }
    void script(std::vector<std::string> segments, bool close_after = false)
    {
        sim::debug_script s;
        for (const std::string& seg : segments)
            s.segments.push_back(to_bytes(seg));
        s.close_after = close_after;
        port_.set_script(s);
    }

    sim::debug_port port_{rec_};
    int row_ = -1;
};

// A device that connected in; its record holds the kept connection.
class remote_console_test : public console_test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Every byte the device received on its connection.
    sim::bytes wire() const { return rec_.conn(client_.record_index()).raw; }
    void script(std::vector<sim::bytes> segments, uint64_t flood = 0, bool close_after = false)
    {
        dev_.edit([&](sim::device_state& s) {
            s.remote_debug.segments = std::move(segments);
            s.remote_debug.flood_bytes = flood;
            s.remote_debug.close_after = close_after;
        });
    }

    sim::connect_in_client client_{dev_, rec_};
    int listener_ = -1;
    std::shared_ptr<remote_conn> conn_;
    uint32_t addr_ = 0;
    int row_ = -1;
};

} // namespace fetest
