#include "frontend/pages/quar_dev_profi_wh.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <sys/socket.h>

#include "frontend/door/main_door.h"
#include "frontend/pages/page_text.h"
#include "link/search_view.h"
#include "link/worker_ctx.h"
#include "frontend/pages/weigh_requests.h"
#include "platform/net/net.h"
#include "platform/text/text.h"

namespace {

constexpr ui::control_spec dialog_164[] = {
    {1106, ui::kind::static_text, 14, 16, 50, 10, "通道索引:"},
    {WH_ID_CHANNEL, ui::kind::drop_edit, 66, 14, 60, 120},
    {1114, ui::kind::static_text, 14, 38, 50, 10, "重量值:"},
    {WH_ID_WEIGHT, ui::kind::edit, 66, 36, 80, 13},
    {1051, ui::kind::button, 152, 35, 70, 14, "获取重量值"},
    {1115, ui::kind::static_text, 14, 58, 50, 10, "采样值:"},
    {WH_ID_SAMPLE, ui::kind::edit, 66, 56, 80, 13},
    {1072, ui::kind::button, 152, 55, 70, 14, "获取采样值"},
    {1104, ui::kind::static_text, 14, 84, 50, 10, "零值:"},
    {WH_ID_ZERO, ui::kind::edit, 66, 82, 80, 13},
    {1047, ui::kind::button, 152, 81, 34, 14, "获取"},
    {1048, ui::kind::button, 188, 81, 34, 14, "设置"},
    {1105, ui::kind::static_text, 14, 104, 50, 10, "满值:"},
    {WH_ID_FULL, ui::kind::edit, 66, 102, 80, 13},
    {1049, ui::kind::button, 152, 101, 34, 14, "获取"},
    {1050, ui::kind::button, 188, 101, 34, 14, "设置"},
    {1126, ui::kind::static_text, 14, 124, 50, 10, "量程:"},
    {WH_ID_RANGE, ui::kind::edit, 66, 122, 80, 13},
    {1064, ui::kind::button, 152, 121, 34, 14, "获取"},
    {1065, ui::kind::button, 188, 121, 34, 14, "设置"},
    {WH_ID_TARE, ui::kind::edit, 66, 148, 80, 13},
    {1066, ui::kind::button, 152, 147, 70, 14, "清零"},
    {WH_ID_STEADY_VALUE, ui::kind::edit, 66, 168, 80, 13},
    {1074, ui::kind::button, 152, 167, 70, 14, "设置稳态值"},
    {1075, ui::kind::button, 226, 167, 70, 14, "获取稳态值"},
    {WH_ID_STEADY_FLAG, ui::kind::edit, 66, 188, 80, 13},
    {1073, ui::kind::button, 152, 187, 70, 14, "获取稳态状态"},
    {WH_ID_STATUS, ui::kind::static_text, 14, 214, 390, 10, ""},
};

// Defaults of the edits.
constexpr struct {
    int id;
    const char* text;
} EDIT_DEFAULTS[] = {
    {WH_ID_WEIGHT, "0"}, {WH_ID_SAMPLE, "0"},  {WH_ID_ZERO, "1"},          {WH_ID_FULL, "5000"},
    {WH_ID_RANGE, "5000"}, {WH_ID_TARE, "1"}, {WH_ID_STEADY_VALUE, "12"}, {WH_ID_STEADY_FLAG, ""},
};

constexpr const char* RUNNING = "......";
constexpr const char* NO_DEVICE = "Please Select the Device for operate";
constexpr const char* CONNECT_FAILED = "Connect Failed";
constexpr const char* GET_CONNECT_FAILED = "Get data connect Failed";
constexpr const char* GET_SEND_FAILED = "Get data send Failed";
constexpr const char* GET_RECV_FAILED = "Get data recv Failed";
constexpr const char* GET_RECV_ACK_FAILED = "Get data recv ACK Failed";
constexpr const char* SET_VALUE_FAILED = "Set data Failed";
constexpr const char* SET_SEND_FAILED = "Set data send Failed";
constexpr const char* SET_RECV_ACK_FAILED = "Set data recv ACK Failed";
constexpr const char* INDEX_FAILED = "Get Indx Failed";
constexpr const char* INDEX_MAX_FAILED = "Get Indx max Failed";
constexpr const char* GET_OK = "**** 获取成功 ****";
constexpr const char* SET_OK = "**** 设置成功 ****";

constexpr int CONNECT_SECONDS = 3;
constexpr size_t FIELD_CHARS = 64; // edit texts are read into 64 characters
constexpr size_t STATUS_CHARS = 1024;

// The channel text as a channel: the status it earns, or null and *ch.
const char* parse_channel(const std::string& text, int* ch)
{
    int v = 0;
    if (!scan_int(view_text_cut(text, FIELD_CHARS), &v))
        return INDEX_FAILED;
    if (v < 1 || v > WEIGH_CHANNELS)
        return INDEX_MAX_FAILED;
    *ch = v;
    return nullptr;
}

} // namespace

// How a button's request runs.
enum class weigh_flow : uint8_t {
    read_calibration,  // channel, connect, MOD_GET_CALIBRATION, one field into the edit
    set_value,         // channel, connect, then the edit's number, set request, ack
    read_steady_value, // channel, connect, MOD_GET_STEADY_VALUE, u16 into the edit
    read_all,          // connect, then the channel, request for all channels, channel ch into the edit
};

struct weigh_op {
    int button;
    weigh_flow flow;
    uint8_t request;
    uint8_t answer;
    int edit;  // target of a read, source of a set
    int field; // calibration field; for sets the value kind
};

namespace {

constexpr int U32 = static_cast<int>(weigh_value_kind::u32);
constexpr int TARE = static_cast<int>(weigh_value_kind::tare);
constexpr int STEADY16 = static_cast<int>(weigh_value_kind::steady16);

constexpr weigh_op WEIGH_OPS[] = {
    {1047, weigh_flow::read_calibration, MOD_GET_CALIBRATION, MOD_RSP_CALIBRATION, WH_ID_ZERO, 0},
    {1049, weigh_flow::read_calibration, MOD_GET_CALIBRATION, MOD_RSP_CALIBRATION, WH_ID_FULL, 1},
    {1064, weigh_flow::read_calibration, MOD_GET_CALIBRATION, MOD_RSP_CALIBRATION, WH_ID_RANGE, 2},
    {1048, weigh_flow::set_value, MOD_SET_ZERO, MOD_RSP_SET_ZERO, WH_ID_ZERO, U32},
    {1050, weigh_flow::set_value, MOD_SET_FULL, MOD_RSP_SET_FULL, WH_ID_FULL, U32},
    {1065, weigh_flow::set_value, MOD_SET_RANGE, MOD_RSP_SET_RANGE, WH_ID_RANGE, U32},
    {1066, weigh_flow::set_value, MOD_SET_TARE, MOD_RSP_SET_TARE, WH_ID_TARE, TARE},
    {1074, weigh_flow::set_value, MOD_SET_STEADY_VALUE, MOD_RSP_SET_STEADY_VALUE, WH_ID_STEADY_VALUE, STEADY16},
    {1075, weigh_flow::read_steady_value, MOD_GET_STEADY_VALUE, MOD_RSP_STEADY_VALUE, WH_ID_STEADY_VALUE, 0},
    {1051, weigh_flow::read_all, MOD_GET_WEIGHTS, MOD_RSP_WEIGHTS, WH_ID_WEIGHT, 0},
    {1072, weigh_flow::read_all, MOD_GET_SAMPLES, MOD_RSP_SAMPLES, WH_ID_SAMPLE, 0},
    {1073, weigh_flow::read_all, MOD_GET_STEADY_STATE, MOD_RSP_STEADY_STATE, WH_ID_STEADY_FLAG, 0},
};

// The failure texts of each flow.
struct flow_texts {
    const char* connect; // after "Connect Failed" (or null)
    const char* send;
    const char* recv;
};
flow_texts texts_of(weigh_flow f)
{
    switch (f) {
    case weigh_flow::read_calibration: return {GET_CONNECT_FAILED, GET_SEND_FAILED, GET_RECV_FAILED};
    case weigh_flow::read_steady_value: return {nullptr, GET_SEND_FAILED, GET_RECV_ACK_FAILED};
    default: return {nullptr, SET_SEND_FAILED, SET_RECV_ACK_FAILED};
    }
}

// The value an answer shows for channel ch; false when the answer is shorter
// than the bytes read from it (a receive failure). A set's answer is its
// type alone.
bool read_answer(const weigh_op& op, int ch, const uint8_t* reply, int len, long* shown)
{
    int32_t v = 0;
    bool ok = true;
    switch (op.flow) {
    case weigh_flow::set_value: return true;
    case weigh_flow::read_calibration: ok = weigh_read_calibration(reply, len, op.field, &v); break;
    case weigh_flow::read_steady_value: {
        unsigned u = 0;
        ok = weigh_read_steady_value(reply, len, &u);
        v = static_cast<int32_t>(u);
        break;
    }
    case weigh_flow::read_all:
        if (op.request == MOD_GET_WEIGHTS) {
            ok = weigh_read_weight(reply, len, ch, &v);
        } else if (op.request == MOD_GET_SAMPLES) {
            ok = weigh_read_sample(reply, len, ch, &v);
        } else {
            int flag = 0;
            ok = weigh_read_steady_flag(reply, len, ch, &flag);
            v = flag;
        }
        break;
    }
    *shown = v;
    return ok;
}

} // namespace

struct quar_dev_profi_wh::job {
    const weigh_op* op = nullptr;
    sockaddr_in target{};
    int ch = 0;               // 1..8, read before the connect (0 for read_all)
    std::string channel_text; // read_all: read after the connect
    std::string value_text;   // set_value
};

quar_dev_profi_wh::quar_dev_profi_wh(main_door& main)
    : ui::dialog({.resource_id = 164, .w = 425, .h = 262, .controls = dialog_164}, main.widget(), ui::dialog::window::child),
      main_(&main), module_port_(MODULE_PORT)
{
    for (const weigh_op& op : WEIGH_OPS)
        on(ui::event_kind::command, op.button, [this, &op] { on_button(op); });
}

quar_dev_profi_wh::~quar_dev_profi_wh()
{
    // A request still waiting is woken by the shutdown and ends; nothing it
    // posts reaches the page any more.
    cancel_ = true;
    {
        std::lock_guard<std::mutex> g(sock_mu_);
        if (sock_ >= 0)
            ::shutdown(sock_, SHUT_RDWR);
    }
    if (worker_.joinable())
        worker_.join();
}

void quar_dev_profi_wh::on_init()
{
    for (const auto& d : EDIT_DEFAULTS)
        set_text(d.id, d.text);
    combo_clear(WH_ID_CHANNEL);
    for (int i = 0; i < WEIGH_CHANNELS; ++i)
        combo_add(WH_ID_CHANNEL, c_format("%d", i + 1), i);
    combo_add(WH_ID_CHANNEL, "", WEIGH_CHANNELS);
    set_text(WH_ID_CHANNEL, "1");
    set_text(WH_ID_STATUS, "");
}

int quar_dev_profi_wh::status_printf(int show, const char* fmt, ...)
{
    if (!show)
        return 1;
    char buf[STATUS_CHARS * 4];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    set_text(WH_ID_STATUS, view_text_cut(buf, STATUS_CHARS));
    return 1;
}

int quar_dev_profi_wh::channel_index()
{
    int ch = 0;
    if (const char* failed = parse_channel(text(WH_ID_CHANNEL), &ch)) {
        status_printf(1, "%s", failed);
        return -1;
    }
    return ch;
}

void quar_dev_profi_wh::on_button(const weigh_op& op)
{
    if (busy_)
        return;
    job j;
    j.op = &op;
    if (op.flow != weigh_flow::read_all) {
        j.ch = channel_index();
        if (j.ch < 0)
            return;
    }
    status_printf(1, "%s", RUNNING);
    // The first half of the module connect: the selected device.
    std::optional<device_record> dev = main_->selected_device();
    if (!dev) {
        status_printf(1, "%s", NO_DEVICE);
        if (op.flow == weigh_flow::read_calibration)
            status_printf(1, "%s", GET_CONNECT_FAILED);
        return;
    }
    status_printf(1, "%s", RUNNING);
    j.target = make_ipv4(dev->info.ipv4(), module_port_);
    if (op.flow == weigh_flow::read_all)
        j.channel_text = text(WH_ID_CHANNEL);
    if (op.flow == weigh_flow::set_value)
        j.value_text = text(op.edit);
    start_job(j);
}

void quar_dev_profi_wh::start_job(const job& j)
{
    if (worker_.joinable())
        worker_.join();
    busy_ = true;
    set_buttons_enabled(false);
    worker_ = std::thread([this, j] { run_job(j); });
}

void quar_dev_profi_wh::set_buttons_enabled(bool on)
{
    for (const weigh_op& op : WEIGH_OPS)
        enable(op.button, on);
}

void quar_dev_profi_wh::post_status(const std::string& text)
{
    ui::post(ref(), [this, text] { status_printf(1, "%s", text.c_str()); });
}

void quar_dev_profi_wh::post_value(int edit, long value)
{
    ui::post(ref(), [this, edit, value] { set_int(edit, value); });
}

bool quar_dev_profi_wh::publish_socket(int sock)
{
    std::lock_guard<std::mutex> g(sock_mu_);
    sock_ = sock;
    return !cancel_.load();
}

void quar_dev_profi_wh::close_socket()
{
    std::lock_guard<std::mutex> g(sock_mu_);
    sock_close(&sock_);
}

// Worker thread: everything here reaches the page only by posted calls.
void quar_dev_profi_wh::run_job(job j)
{
    const weigh_op& op = *j.op;
    const flow_texts t = texts_of(op.flow);
    // Runs last, after every status the request posted.
    auto finish = [this] {
        ui::post(ref(), [this] {
            busy_ = false;
            set_buttons_enabled(true);
        });
    };

    const int sock = tcp_connect(j.target, CONNECT_SECONDS);
    if (sock < 0) {
        post_status(CONNECT_FAILED);
        if (t.connect)
            post_status(t.connect);
        return finish();
    }
    if (!publish_socket(sock)) {
        close_socket();
        return finish();
    }

    int ch = j.ch;
    mod_payload request;
    switch (op.flow) {
    case weigh_flow::read_calibration: request = weigh_channel_request(op.request, ch - 1); break;
    case weigh_flow::read_steady_value: request = weigh_steady_value_request(ch - 1); break;
    case weigh_flow::set_value: {
        int value = 0;
        if (!scan_int(view_text_cut(j.value_text, FIELD_CHARS), &value)) {
            close_socket();
            post_status(SET_VALUE_FAILED);
            return finish();
        }
        request = weigh_set_request(op.request, ch - 1, static_cast<weigh_value_kind>(op.field), value);
        break;
    }
    case weigh_flow::read_all:
        if (const char* failed = parse_channel(j.channel_text, &ch)) {
            close_socket();
            post_status(failed);
            return finish();
        }
        request = weigh_all_request(op.request);
        break;
    }

    if (module_send_frame(sock, request.data(), request.size()) < 0) {
        close_socket();
        post_status(t.send);
        return finish();
    }
    uint8_t reply[MODULE_REPLY_BUF];
    const int len = module_wait_reply(sock, op.answer, reply);
    close_socket();

    long shown = 0;
    if (len <= 0 || !read_answer(op, ch, reply, len, &shown)) {
        post_status(t.recv);
        return finish();
    }
    if (op.flow == weigh_flow::set_value) {
        post_status(SET_OK);
    } else {
        post_value(op.edit, shown);
        post_status(GET_OK);
    }
    finish();
}
