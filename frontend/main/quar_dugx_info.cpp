#include "frontend/main/quar_dugx_info.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

#include "frontend/main/device_selection.h"
#include "frontend/main/rovd_route_main.h"
#include "link/link_payload.h"
#include "platform/ui/modal_services.h"

namespace {

constexpr int REDRAW_TIMER = 1;
constexpr size_t TITLE_CHARS = 512;

constexpr const char* CONNECT_ERROR = "LAN connect error";
constexpr const char* LONG_LINE_NOTE = "(not sent: a line longer than 511 bytes)\r\n";

// Dialog units; the resource gives no layout, this one follows the tool's
// other maintenance windows: the log above, one row of buttons below.
constexpr ui::control_spec dialog_138[] = {
    {DEBUG_ID_LOG, ui::kind::multiline_edit, 7, 7, 426, 226, "", ui::style::vscroll, ui::make<quar_edit_logx>},
    {DEBUG_ID_START, ui::kind::button, 7, 238, 40, 14, "Start"},
    {DEBUG_ID_STOP, ui::kind::button, 50, 238, 40, 14, "Stop"},
    {DEBUG_ID_CLEAR, ui::kind::button, 93, 238, 40, 14, "Clear"},
    {DEBUG_ID_RTU_ON, ui::kind::button, 143, 238, 72, 14, "打开RTU调试信息"},
    {DEBUG_ID_RTU_OFF, ui::kind::button, 218, 238, 72, 14, "关闭RTU调试信息"},
    {DEBUG_ID_ETHERNET, ui::kind::button, 293, 238, 66, 14, "输出网络数据"},
    {DEBUG_ID_ARP, ui::kind::button, 362, 238, 71, 14, "输出IP/MAC"},
};

// The four print buttons and the device commands they send as they are.
struct print_command {
    int id;
    std::string_view text;
};
constexpr print_command print_commands[] = {
    {DEBUG_ID_RTU_ON, "enmodbusdug\r\n"},
    {DEBUG_ID_RTU_OFF, "dismodbusdug\r\n"},
    {DEBUG_ID_ETHERNET, "printf_ethernet_info\r\n"},
    {DEBUG_ID_ARP, "printf_arp_info\r\n"},
};

// The time of the last redraw of any console, in milliseconds of a
// monotonic clock, unsigned and wrapping; and the open consoles, which a
// redraw draws together. User-interface thread only.
uint32_t g_debug_last_refresh = 0;
std::vector<quar_dugx_info*> g_open_consoles;

uint32_t debug_clock_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

debug_mode mode_of(const device_record& rec)
{
    return rec.mode == DEVICE_MODE_LOCAL ? debug_mode::local : debug_mode::remote;
}

} // namespace

// ---------------------------------------------------------------- log edit

quar_edit_logx::quar_edit_logx(QWidget* parent) : QPlainTextEdit(parent)
{
    // The edit shows the log and is rebuilt from it; an undo step would only
    // bring back an older view.
    setUndoRedoEnabled(false);
}

void quar_edit_logx::keyPressEvent(QKeyEvent* e)
{
    if (!console_) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        switch (e->key()) {
        case Qt::Key_A: selectAll(); return;
        // Cutting from a view of the device's log would be undone by the
        // next redraw: X copies, Z has nothing to undo.
        case Qt::Key_C:
        case Qt::Key_X: copy(); return;
        case Qt::Key_Z: return;
        case Qt::Key_V: console_->paste_clipboard(); return;
        default: break;
        }
    }
    const QString t = e->text();
    const bool character = !t.isEmpty() && (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (!character) {
        QPlainTextEdit::keyPressEvent(e); // cursor keys, page keys
        return;
    }
    // The character goes into the log, where it shows at the next redraw.
    for (QChar c : t)
        console_->on_char(QString(c));
    e->accept();
}

void quar_edit_logx::insertFromMimeData(const QMimeData* source)
{
    if (console_ && source && source->hasText())
        console_->paste_text(source->text().toStdString());
}

// ---------------------------------------------------------------- console

quar_dugx_info::quar_dugx_info(rovd_route_main* owner, const device_record& rec)
    : child_dialog({.resource_id = DEBUG_DLG_ID, .caption = "Debug Information", .w = 440, .h = 259,
                    .controls = dialog_138},
                   nullptr, ui::dialog::window::top_level),
      owner_(owner ? owner->ref() : ui::window_ref{}), self_(ref()), ipv4_(rec.info.ipv4()),
      link_(mode_of(rec), rec.info.ipv4(), rec.conn, [this](std::string_view text, bool redraw) {
          log_.append(text);
          // One request in the queue at a time: the redraw reads the whole
          // log anyway, and a flood of text cannot flood the event queue.
          if (redraw && !refresh_posted_.exchange(true))
              ui::post_message(self_, WM_DEBUG_LOG_REFRESH);
      })
{
    g_open_consoles.push_back(this);
    set_message_map({
        {ui::event_kind::message, WM_DEBUG_LOG_REFRESH, [this] {
             refresh_posted_ = false;
             refresh_log();
         }},
        {ui::event_kind::timer, REDRAW_TIMER, [this] {
             kill_timer(REDRAW_TIMER);
             if (redraw_pending_)
                 refresh_log();
         }},
        {ui::event_kind::command, DEBUG_ID_CLEAR, [this] { on_clear(); }},
        {ui::event_kind::command, DEBUG_ID_STOP, [this] { on_stop(); }},
        {ui::event_kind::command, DEBUG_ID_START, [this] { on_start(); }},
        {ui::event_kind::close, 0, [this] { on_close(); }},
    });
    for (const print_command& p : print_commands)
        on(ui::event_kind::command, p.id, [this, text = p.text] { send_raw(text); });
}

quar_dugx_info::~quar_dugx_info()
{
    link_.stop_link();
    std::erase(g_open_consoles, this);
    if (quar_edit_logx* e = log_edit())
        e->set_console(nullptr);
}

quar_edit_logx* quar_dugx_info::log_edit() const
{
    return control_as<quar_edit_logx>(DEBUG_ID_LOG);
}

void quar_dugx_info::on_init()
{
    set_text(DEBUG_ID_STOP, "停止");
    set_text(DEBUG_ID_CLEAR, "清除");
    set_text(DEBUG_ID_START, "启动");
    const uint32_t a = ipv4_;
    char title[TITLE_CHARS];
    std::snprintf(title, sizeof title, "%s-<%u.%u.%u.%u>",
                  mode() == debug_mode::local ? "Debug local" : "Debug remote", (a >> 24) & 0xFF, (a >> 16) & 0xFF,
                  (a >> 8) & 0xFF, a & 0xFF);
    set_caption(title);
    if (quar_edit_logx* e = log_edit())
        e->set_console(this);
    log_.clear();
    if (start_link() != 1) {
        set_text(DEBUG_ID_LOG, CONNECT_ERROR);
        enable(DEBUG_ID_STOP, false);
    } else {
        enable(DEBUG_ID_START, false);
    }
}

int quar_dugx_info::start_link()
{
    return link_.start_link();
}

void quar_dugx_info::stop_link()
{
    link_.stop_link();
}

void quar_dugx_info::on_start()
{
    if (start_link() != 1) {
        set_text(DEBUG_ID_LOG, CONNECT_ERROR);
        return;
    }
    enable(DEBUG_ID_STOP, true);
    enable(DEBUG_ID_START, false);
}

void quar_dugx_info::on_stop()
{
    stop_link();
    enable(DEBUG_ID_STOP, false);
    enable(DEBUG_ID_START, true);
}

void quar_dugx_info::on_clear()
{
    log_.clear();
    draw();
}

void quar_dugx_info::on_close()
{
    // The main dialog unlinks and deletes the console when the message
    // arrives; without a main dialog the console goes by itself.
    const bool told = ui::post_message(owner_, WM_DEBUG_DLG_CLOSED, dialog_wparam(this));
    stop_link();
    hide();
    if (!told)
        deleteLater();
}

int quar_dugx_info::refresh_log()
{
    const uint32_t now = debug_clock_ms();
    const uint32_t since = now - g_debug_last_refresh;
    if (since < DEBUG_REDRAW_MS) {
        // Deferred, not dropped: drawn with the others when the period ends.
        redraw_pending_ = true;
        if (!timer_running(REDRAW_TIMER))
            set_timer(REDRAW_TIMER, static_cast<int>(DEBUG_REDRAW_MS - since));
        return -1;
    }
    g_debug_last_refresh = now;
    for (quar_dugx_info* c : g_open_consoles)
        if (c != this && c->redraw_pending_)
            c->draw();
    draw();
    return 1;
}

void quar_dugx_info::draw()
{
    redraw_pending_ = false;
    kill_timer(REDRAW_TIMER);
    quar_edit_logx* e = log_edit();
    const uint64_t v = log_.version();
    if (!e || v == drawn_version_)
        return;
    drawn_version_ = v;
    // The log keeps the device's CR LF; the edit breaks lines at a CR as
    // well as at an LF, so one line end is shown as one.
    QString shown = log_.tail();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    e->setPlainText(shown);
    // To the end, without a selection.
    e->moveCursor(QTextCursor::End);
    e->ensureCursorVisible();
}

void quar_dugx_info::refuse_long_line()
{
    log_.append(LONG_LINE_NOTE);
}

void quar_dugx_info::send_line(const std::string& line)
{
    if (mode() == debug_mode::local) {
        const std::string out = line + "\r\n";
        send_raw(out);
        return;
    }
    // A LINK_CMD_DEBUG text has room for 511 bytes; a cut command would be
    // another command.
    if (line.size() > LINK_DEBUG_TEXT_MAX) {
        refuse_long_line();
        return;
    }
    link_.send_debug(line);
}

void quar_dugx_info::on_char(const QString& ch)
{
    if (ch == QStringLiteral("\r")) {
        // The note of a refused line follows the line's own end.
        log_.append_text(QStringLiteral("\r\n"));
        send_line(line_);
        line_.clear();
    } else {
        line_ += ch.toStdString();
        log_.append_text(ch);
    }
    refresh_log();
}

void quar_dugx_info::paste_text(const std::string& utf8)
{
    if (utf8.empty())
        return;
    log_.append(utf8);
    refresh_log();
    if (mode() == debug_mode::local) {
        send_raw(utf8);
        return;
    }
    // Every line that ends in LF goes out without it; the rest is not sent.
    size_t from = 0;
    for (size_t lf = utf8.find('\n'); lf != std::string::npos; lf = utf8.find('\n', from)) {
        send_line(utf8.substr(from, lf - from));
        from = lf + 1;
    }
}

void quar_dugx_info::paste_clipboard()
{
    paste_text(ui::clipboard_text());
}

// ---------------------------------------------------------------- main dialog command

void open_debug_console(rovd_route_main& main)
{
    std::optional<device_record> rec = get_selected_device(main);
    if (!rec)
        return;
    auto* c = new quar_dugx_info(&main, *rec);
    main.debug_consoles() = node_list_append(main.debug_consoles(), c);
    bool linked = false;
    for (const dialog_node* n = main.debug_consoles(); n; n = n->next)
        linked = linked || n->dlg == c;
    // No node could be had: the console would be one nobody closes.
    if (!linked) {
        delete c;
        return;
    }
    c->create(true);
}
