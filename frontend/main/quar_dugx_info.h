// The debug console (dialog 138): a top-level modeless window for one device
// that shows the text the device writes to its debug output and sends what
// the user types, pastes or asks for with the four print buttons.
//
// The log text (debug_log) is the model; the log edit 1030 shows its tail
// and is rebuilt from it at each redraw. Redraws of all consoles together
// happen at most once per DEBUG_REDRAW_MS: a request inside that period is
// not dropped but deferred to its end, and then every console with a
// deferred request is drawn, so a final burst always shows and no console
// starves another.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QPlainTextEdit>

#include "frontend/door/child_dialogs.h"
#include "frontend/main/debug_log.h"
#include "link/device_list.h"
#include "ops/console_stream.h"
#include "platform/ui/window_ref.h"

class rovd_route_main;
class quar_dugx_info;

constexpr int DEBUG_DLG_ID = 138;
constexpr int DEBUG_ID_LOG = 1030;
constexpr int DEBUG_ID_STOP = 1100;
constexpr int DEBUG_ID_CLEAR = 1104;
constexpr int DEBUG_ID_START = 1105;
constexpr int DEBUG_ID_RTU_ON = 1106;
constexpr int DEBUG_ID_RTU_OFF = 1101;
constexpr int DEBUG_ID_ETHERNET = 1102;
constexpr int DEBUG_ID_ARP = 1103;

constexpr int WM_DEBUG_LOG_REFRESH = 0x469;
constexpr uint32_t DEBUG_REDRAW_MS = 200;

// The log edit: a multi-line edit whose typing, pasting and Ctrl keys go to
// its console.
class quar_edit_logx : public QPlainTextEdit {
public:
    explicit quar_edit_logx(QWidget* parent = nullptr);
    void set_console(quar_dugx_info* c) { console_ = c; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    quar_dugx_info* console_ = nullptr;
};

class quar_dugx_info : public child_dialog {
public:
    // A console for `rec`: local mode for a Local record, else remote mode on
    // the record's kept connection. `owner` receives WM_DEBUG_DLG_CLOSED.
    quar_dugx_info(rovd_route_main* owner, const device_record& rec);
    ~quar_dugx_info() override;

    int start_link();
    void stop_link() override; // the link has ended when it returns
    // Converted UTF-8 text into the log (any thread).
    void append_log(std::string_view utf8) { log_.append(utf8); }
    // Draws the log now, or defers it to the end of the shared redraw
    // period: 1 drawn, -1 deferred.
    int refresh_log();
    int send_raw(std::string_view bytes) { return link_.send_raw(bytes.data(), bytes.size()); }

    // What the log edit hands over: one typed character, pasted text.
    void on_char(const QString& ch);
    void paste_text(const std::string& utf8);
    void paste_clipboard();

    debug_mode mode() const { return link_.mode(); }
    const debug_log& log() const { return log_; }
    debug_link& link() { return link_; }
    quar_edit_logx* log_edit() const;

protected:
    void on_init() override;

private:
    void on_start();
    void on_stop();
    void on_clear();
    void on_close();
    void draw();
    void send_line(const std::string& line);
    void refuse_long_line();

    ui::window_ref owner_;
    ui::window_ref self_;
    uint32_t ipv4_;
    debug_log log_;
    std::atomic<bool> refresh_posted_{false};
    bool redraw_pending_ = false;
    uint64_t drawn_version_ = ~uint64_t{0};
    std::string line_; // the typed line since the last Enter
    debug_link link_;  // last: its thread ends before the log goes
};

// The menu command 32782 / 32792 of the main dialog.
void open_debug_console(rovd_route_main& main);
