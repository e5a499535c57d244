/*
 * Runs one weighing action end to end. The action indexes a table giving its flow, request type,
 * answer type and a field, and the flow picks the request builder, the answer reader and the
 * failure texts. weigh_run connects, publishes the socket to a module_call_stop, sends, waits for
 * the answer type and reads the channel's value from it. Failures return only status texts with
 * null entries dropped, so a flow without a connect text reports just the connect failure.
 */
#include "ops/module/weigh_ops.h"

#include <iterator>

#include "link/module_port.h"
#include "platform/net/sock.h"

namespace {

constexpr int U32 = static_cast<int>(weigh_value_kind::u32);
constexpr int TARE = static_cast<int>(weigh_value_kind::tare);
constexpr int STEADY16 = static_cast<int>(weigh_value_kind::steady16);

// By weigh_action.
constexpr weigh_op WEIGH_OPS[] = {
    {weigh_flow::read_calibration, MOD_GET_CALIBRATION, MOD_RSP_CALIBRATION, 0},
    {weigh_flow::read_calibration, MOD_GET_CALIBRATION, MOD_RSP_CALIBRATION, 1},
    {weigh_flow::read_calibration, MOD_GET_CALIBRATION, MOD_RSP_CALIBRATION, 2},
    {weigh_flow::set_value, MOD_SET_ZERO, MOD_RSP_SET_ZERO, U32},
    {weigh_flow::set_value, MOD_SET_FULL, MOD_RSP_SET_FULL, U32},
    {weigh_flow::set_value, MOD_SET_RANGE, MOD_RSP_SET_RANGE, U32},
    {weigh_flow::set_value, MOD_SET_TARE, MOD_RSP_SET_TARE, TARE},
    {weigh_flow::set_value, MOD_SET_STEADY_VALUE, MOD_RSP_SET_STEADY_VALUE, STEADY16},
    {weigh_flow::read_steady_value, MOD_GET_STEADY_VALUE, MOD_RSP_STEADY_VALUE, 0},
    {weigh_flow::read_all, MOD_GET_WEIGHTS, MOD_RSP_WEIGHTS, 0},
    {weigh_flow::read_all, MOD_GET_SAMPLES, MOD_RSP_SAMPLES, 0},
    {weigh_flow::read_all, MOD_GET_STEADY_STATE, MOD_RSP_STEADY_STATE, 0},
};
// Rows must stay in weigh_action's order, since weigh_op_of indexes by the enum value; this assert
// catches a row added or missing, not one out of order. The last field is the calibration field
// 0..2 (zero, full scale, range) for the reads and the value kind for the sets.
static_assert(std::size(WEIGH_OPS) == static_cast<size_t>(weigh_action::read_steady_state) + 1);

// The failure texts of each flow.
struct flow_texts {
    const char* connect; // after "Connect Failed" (or null)
    const char* send;
    const char* recv;
};
flow_texts texts_of(weigh_flow f)
{
    switch (f) {
    // Only the calibration reads carry a connect text; the other flows pass null, which failed()
    // drops, so their connect failure shows "Connect Failed" alone.
    case weigh_flow::read_calibration: return {WEIGH_GET_CONNECT_FAILED, WEIGH_GET_SEND_FAILED, WEIGH_GET_RECV_FAILED};
    case weigh_flow::read_steady_value: return {nullptr, WEIGH_GET_SEND_FAILED, WEIGH_GET_RECV_ACK_FAILED};
    default: return {nullptr, WEIGH_SET_SEND_FAILED, WEIGH_SET_RECV_ACK_FAILED};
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
    // A set succeeds once its answer type has arrived: nothing is read from it and *shown stays
    // untouched.
    case weigh_flow::set_value: return true;
    case weigh_flow::read_calibration: ok = weigh_read_calibration(reply, len, op.field, &v); break;
    case weigh_flow::read_steady_value: {
        unsigned u = 0;
        ok = weigh_read_steady_value(reply, len, &u);
        v = static_cast<int32_t>(u);
        break;
    }
    case weigh_flow::read_all:
        // The three all-channel reads share one flow; the request type tells which answer layout
        // to read.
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

weigh_result failed(std::initializer_list<const char*> texts)
{
    weigh_result r;
    for (const char* t : texts)
        if (t)
            r.texts.emplace_back(t);
    return r;
}

} // namespace

const weigh_op& weigh_op_of(weigh_action a)
{
    return WEIGH_OPS[static_cast<size_t>(a)];
}

weigh_result weigh_no_device(weigh_action a)
{
    // The calibration reads report their connect failure behind it.
    if (weigh_op_of(a).flow == weigh_flow::read_calibration)
        return failed({WEIGH_NO_DEVICE, WEIGH_GET_CONNECT_FAILED});
    return failed({WEIGH_NO_DEVICE});
}

weigh_result weigh_run(const weigh_call& call, module_call_stop* stop)
{
    const weigh_op& op = weigh_op_of(call.action);
    const flow_texts t = texts_of(op.flow);
    const int ch = call.ch;
    // These read the channel before they connect: one outside 1..8 never
    // reaches a request (ch - 1 is a byte on the wire).
    if (op.flow != weigh_flow::read_all && (ch < 1 || ch > WEIGH_CHANNELS))
        return failed({call.channel_failure ? call.channel_failure : WEIGH_INDEX_MAX_FAILED});

    int sock = tcp_connect(call.target, WEIGH_CONNECT_SECONDS);
    if (sock < 0)
        return failed({WEIGH_CONNECT_FAILED, t.connect});
    module_call_stop own;
    module_call_stop& slot = stop ? *stop : own;
    // A stopper that has already fired closes the fresh socket, and the call returns no texts.
    if (!slot.publish(sock))
        return failed({}); // stopped: the caller is going, nothing is shown
    struct closer {
        module_call_stop& s;
        // Closes the published socket on every return after publishing, including the early
        // failures below.
        ~closer() { s.close(); }
    } close_at_end{slot};

    mod_payload request;
    switch (op.flow) {
    case weigh_flow::read_calibration: request = weigh_channel_request(op.request, ch - 1); break;
    case weigh_flow::read_steady_value: request = weigh_steady_value_request(ch - 1); break;
    case weigh_flow::set_value:
        if (!call.value)
            return failed({WEIGH_SET_VALUE_FAILED});
        request = weigh_set_request(op.request, ch - 1, static_cast<weigh_value_kind>(op.field), *call.value);
        break;
    case weigh_flow::read_all:
        // The all-channel reads check the channel only after connecting, so their channel failure
        // comes after the connect.
        if (ch < 1 || ch > WEIGH_CHANNELS)
            return failed({call.channel_failure ? call.channel_failure : WEIGH_INDEX_FAILED});
        request = weigh_all_request(op.request);
        break;
    }

    if (module_send_frame(sock, request.data(), request.size()) < 0)
        return failed({t.send});
    uint8_t reply[MODULE_REPLY_BUF];
    const int len = module_wait_reply(sock, op.answer, reply, call.module);
    // The connection is closed as soon as the wait ends, before the answer is read.
    slot.close();

    long shown = 0;
    // A failed wait and an answer too short for its field both give the flow's receive text.
    if (len <= 0 || !read_answer(op, ch, reply, len, &shown))
        return failed({t.recv});
    weigh_result r;
    r.ok = true;
    if (op.flow == weigh_flow::set_value) {
        r.texts.emplace_back(WEIGH_SET_OK);
    } else {
        r.value = shown;
        r.texts.emplace_back(WEIGH_GET_OK);
    }
    return r;
}
