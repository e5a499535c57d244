/*
 * Implements the main dialog, which serves as the monitor_door for every page. The constructor
 * builds the controls and the command map. on_init sets the title, the status font, the module
 * list and the endpoint defaults, and creates the three pages inside the tab control's page area;
 * the tab switch then shows one page at a time. The reference-row and fill buttons act on the
 * analog page, so they need aiq_ to exist. Both teardown paths delete the check window, close the
 * connection and then delete the pages, in that order.
 */
#include "monitor/windows/quar_rwq_monitor_dlg.h"

#include <QWidget>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/io_check_dialog.h"
#include "monitor/windows/monitor_connect.h"
#include "monitor/windows/monitor_layout.h"
#include "monitor/windows/quar_aiq_info.h"
#include "monitor/windows/quar_diq_info.h"
#include "monitor/windows/trend_page.h"
#include "ops/decode/monitor_ids.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/tab_control.h"

namespace {

constexpr const char* TITLE_FORMAT = "quar RK8600 monito %s";
constexpr const char* VERSION = "V-2.2.H";
// The caption keeps at most TITLE_CHARS - 1 = 259 bytes of the formatted title.
constexpr size_t TITLE_CHARS = 260;

// Seven names, each added with its index as item data; that index becomes
// session_->selected_module.
constexpr const char* MODULE_NAMES[] = {"Main", "M1", "M2", "M3", "M4", "M5", "M6"};

// Defaults of the endpoint edits: the module, then rows A-D.
constexpr struct {
    // Each entry pairs an address edit with its port edit; on_init gives every port
    // MONITOR_PORT_DEFAULT.
    int address, port;
    const char* text;
} ENDPOINTS[] = {
    {MON_ID_ADDRESS, MON_ID_PORT, "192.168.1.122"},     {MON_ID_A_ADDRESS, MON_ID_A_PORT, "192.168.1.123"},
    {MON_ID_B_ADDRESS, MON_ID_B_PORT, "192.168.1.125"}, {MON_ID_C_ADDRESS, MON_ID_C_PORT, "192.168.1.124"},
    {MON_ID_D_ADDRESS, MON_ID_D_PORT, "192.168.1.126"},
};

// The 31 controls of the hidden rows A-D.
constexpr int HIDDEN_ROWS[] = {
    MON_ID_A_ADDRESS, MON_ID_B_ADDRESS, MON_ID_C_ADDRESS, MON_ID_D_ADDRESS, MON_ID_A_PORT, MON_ID_B_PORT,
    MON_ID_C_PORT, MON_ID_D_PORT, MON_ID_A_STATUS, MON_ID_B_STATUS, MON_ID_C_STATUS, MON_ID_D_STATUS,
    MON_ID_A_LABEL, MON_ID_B_LABEL, MON_ID_C_LABEL, MON_ID_D_LABEL, MON_ID_A_TEST_OUT, 1078, 1059, 1066, 1077,
    1067, MON_ID_B_TEST_OUT, MON_ID_B_TEST_OUT32, MON_ID_B_INCREMENT, 1076, 1060, MON_ID_C_GET_MIN,
    MON_ID_C_GET_MAX, MON_ID_D_GET_MIN, MON_ID_D_GET_MAX,
};

// Fill buttons of the hidden rows: the text each writes into the 32 output edits.
constexpr struct {
    // fill_outputs writes each button's text into all of the analog page's output edits;
    // MON_ID_B_INCREMENT uses fill_outputs_counting instead.
    int id;
    const char* text;
} FILL_BUTTONS[] = {
    {1078, "0.000"}, {1059, "1.000"}, {1066, "2.000"}, {1077, "4.999"},
    {1076, "9.999"}, {1067, "18.000"}, {1060, "19.999"},
};

constexpr int MONITOR_PORT_DEFAULT = 65528;
constexpr int STATUS_FONT_PX = 20;

ui::dialog_spec main_spec(const std::vector<ui::control_spec>& controls)
{
    return {.resource_id = 102, .caption = "quar_RWQ_monitor", .w = MONITOR_DLG_W, .h = MONITOR_DLG_H,
            .controls = controls};
}

} // namespace

// Only the session's address is kept, so the session must outlive the dialog; the pages are
// created later, in on_init.
quar_RWQ_monitor_dlg::quar_RWQ_monitor_dlg(monitor_session& session, QWidget* parent)
    : ui::dialog(main_spec(monitor_dialog_102()), parent), session_(&session)
{
    build_message_map();
    ui::use_program_icon(*this, "quar_RWQ_monitor");
}

quar_RWQ_monitor_dlg::~quar_RWQ_monitor_dlg()
{
    // However the dialog goes, the receive thread has ended before the pages
    // and the sink it reports to do.
    delete io_check_; // a check in progress sets its outputs back to 0 first
    session_->conn.close();
    // After monitor_on_close these pointers are null, so the deletes here do nothing.
    delete trend_;
    delete aiq_;
    delete diq_;
}

void quar_RWQ_monitor_dlg::set_conn_sink(std::unique_ptr<monitor_conn_sink> sink)
{
    // Ownership of the sink moves into the dialog, replacing and destroying any earlier one.
    sink_ = std::move(sink);
}

void quar_RWQ_monitor_dlg::build_message_map()
{
    // The close event goes to monitor_on_close, which tears down the pages before ending the
    // dialog.
    set_message_map({
        {ui::event_kind::close, 0, [this] { monitor_on_close(); }},
        {ui::event_kind::sel_change, MON_ID_TABS, [this] { monitor_on_tab_change(); }},
        {ui::event_kind::command, MON_ID_CONNECT,
         [this] {
             monitor_status_printf(this, 1, "Connect...");
             monitor_connect(this);
         }},
        {ui::event_kind::command, MON_ID_DISCONNECT,
         [this] {
             monitor_status_printf(this, 1, "Disconnect...");
             monitor_disconnect(this);
         }},
        {ui::event_kind::command, MON_ID_HW_VERSION, [this] { monitor_request_info(this); }},
        {ui::event_kind::sel_change, MON_ID_MODULE, [this] { monitor_on_module_select(); }},
        {ui::event_kind::command, MON_ID_A_TEST_OUT,
         [this] { test_output_to_reference(*aiq_, MON_ID_A_ADDRESS, MON_ID_A_PORT, MON_ID_A_STATUS); }},
        {ui::event_kind::command, MON_ID_B_TEST_OUT,
         [this] { test_output_to_reference(*aiq_, MON_ID_B_ADDRESS, MON_ID_B_PORT, MON_ID_B_STATUS); }},
        {ui::event_kind::command, MON_ID_B_TEST_OUT32,
         [this] { test_output32_to_reference(*aiq_, MON_ID_B_ADDRESS, MON_ID_B_PORT, MON_ID_B_STATUS); }},
        {ui::event_kind::command, MON_ID_B_INCREMENT, [this] { fill_outputs_counting(); }},
        {ui::event_kind::command, MON_ID_C_GET_MIN, [this] { reference_min_max(*aiq_, 0, false); }},
        {ui::event_kind::command, MON_ID_C_GET_MAX, [this] { reference_min_max(*aiq_, 0, true); }},
        {ui::event_kind::command, MON_ID_D_GET_MIN, [this] { reference_min_max(*aiq_, 1, false); }},
        {ui::event_kind::command, MON_ID_D_GET_MAX, [this] { reference_min_max(*aiq_, 1, true); }},
        {ui::event_kind::command, MON_ID_LOG_START, [this] { aiq_->start_ai_log(); }},
        {ui::event_kind::command, MON_ID_LOG_STOP, [this] { aiq_->stop_ai_log(); }},
    });
    // text points to a string literal with static storage, so the captured pointer remains valid
    // for every click.
    for (const auto& f : FILL_BUTTONS) {
        const char* text = f.text;
        on(ui::event_kind::command, f.id, [this, text] { fill_outputs(text); });
    }
}

void quar_RWQ_monitor_dlg::on_init()
{
    // session_->exe_dir is refreshed from the program folder on every init.
    set_caption(c_format(TITLE_FORMAT, VERSION).substr(0, TITLE_CHARS - 1));
    session_->exe_dir = path_utf8(program_folder());
    (void)data_folder_at(session_->data_dir); // created when missing; a failure shows later, in the file operations

    set_font(MON_ID_STATUS, "Tahoma", STATUS_FONT_PX, 100);
    // The layout's 14 units are the height of the dialog font's box: the
    // large font needs the height its metrics ask for, or its descenders
    // (underscores, "g", "p") are cut off.
    if (QWidget* status = control(MON_ID_STATUS); status && status->height() < status->sizeHint().height())
        status->resize(status->width(), status->sizeHint().height());

    combo_clear(MON_ID_MODULE);
    for (int i = 0; i < 7; ++i)
        combo_add(MON_ID_MODULE, MODULE_NAMES[i], i);
    combo_set_sel(MON_ID_MODULE, 0);
    // The combo box and the session both start at module 0, so they agree before any selection
    // event arrives.
    session_->selected_module = 0;

    enable(MON_ID_CONNECT, true);
    enable(MON_ID_DISCONNECT, false);

    ui::tab_control* tabs = tab(MON_ID_TABS);
    tabs->insert_tab(0, "DIQ");
    tabs->insert_tab(1, "AIQ");
    tabs->insert_tab(2, "趋势");
    // The page rectangle is read after the three tabs are inserted; every page is moved into it.
    page_area_ = tabs->page_rect();

    aiq_ = new quar_aiq_info(this);
    diq_ = new quar_diq_info(this);
    diq_->create(false);
    aiq_->create(false);
    diq_->move_into(page_area_);
    aiq_->move_into(page_area_);
    // Only the DIQ page starts visible, matching tab 0; monitor_on_tab_change toggles all three
    // later.
    diq_->setVisible(true);
    aiq_->setVisible(false);
    trend_ = new trend_page(this);
    trend_->create(false);
    trend_->move_into(page_area_);
    trend_->setVisible(false);

    // All five endpoints get their address text and port 65528.
    for (const auto& e : ENDPOINTS) {
        set_text(e.address, e.text);
        set_int(e.port, MONITOR_PORT_DEFAULT);
    }
    enable(MON_ID_CONNECT, true);
    enable(MON_ID_DISCONNECT, false);
    // The rows are hidden only after their values are set, and handlers can still read them
    // through row_text.
    for (int id : HIDDEN_ROWS)
        show_control(id, false);
}

void quar_RWQ_monitor_dlg::monitor_on_tab_change()
{
    const int t = tab(MON_ID_TABS)->current();
    // An index outside 0-2, such as -1 when no tab is current, leaves every page's visibility as
    // it was.
    if (t < 0 || t > 2)
        return;
    diq_->setVisible(t == 0);
    aiq_->setVisible(t == 1);
    trend_->setVisible(t == 2);
}

void quar_RWQ_monitor_dlg::open_io_check()
{
    // The check window is created once, on first use; later calls only show it and bring it to the
    // front.
    if (!io_check_) {
        io_check_ = new io_check_dialog(this);
        io_check_->create(true);
    }
    io_check_->show();
    io_check_->raise();
    io_check_->activateWindow();
}

void quar_RWQ_monitor_dlg::monitor_on_module_select()
{
    const int sel = combo_sel(MON_ID_MODULE);
    // A negative selection (nothing picked) maps to module 0, and then the info for the chosen
    // module is requested.
    session_->selected_module = sel < 0 ? 0 : sel;
    monitor_request_info(this);
}

void quar_RWQ_monitor_dlg::fill_outputs(const char* text)
{
    // aiq_ is dereferenced here, so this works only between on_init and monitor_on_close.
    for (int id : aiq_out_ids)
        aiq_->set_text(id, text);
}

void quar_RWQ_monitor_dlg::fill_outputs_counting()
{
    for (size_t i = 0; i < aiq_out_ids.size(); ++i)
        aiq_->set_int(aiq_out_ids[i], static_cast<long>(i % 8) + 1);
}

void quar_RWQ_monitor_dlg::monitor_on_close()
{
    // The closed_ flag makes teardown run once; a second close only ends the dialog.
    if (closed_) {
        end_dialog(ui::id_cancel);
        return;
    }
    closed_ = true;
    // The receive thread ends and its queued frames are dropped before the
    // pages go; the analog page closes its log when it is deleted. A check
    // in progress sets its outputs back to 0 before the connection goes.
    if (io_check_)
        delete io_check_;
    io_check_ = nullptr;
    session_->conn.close();
    delete trend_;
    delete aiq_;
    delete diq_;
    // The pointers are nulled so that the destructor's deletes do nothing.
    trend_ = nullptr;
    aiq_ = nullptr;
    diq_ = nullptr;
    end_dialog(ui::id_cancel);
}

void quar_RWQ_monitor_dlg::status_set(const std::string& utf8)
{
    // The edit takes the text as given; the length cap and formatting come from
    // monitor_status_printf.
    set_text(MON_ID_STATUS, utf8);
}

std::string quar_RWQ_monitor_dlg::info_text() const
{
    return text(MON_ID_INFO);
}

