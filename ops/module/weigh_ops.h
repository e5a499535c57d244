// The weighing requests as operations without a window: each opens its own
// connection to the device's module port, sends one request, waits for the
// answer of the matching type, closes, and returns the status texts the
// weighing page shows (in the order it shows them) with the value a read
// gives. A command-line caller prints the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ops/module/module_client.h"
#include "ops/module/weigh_requests.h"
#include "platform/net/sock.h"

enum class weigh_action : uint8_t {
    read_zero,
    read_full,
    read_range,
    set_zero,
    set_full,
    set_range,
    set_tare,
    set_steady_value,
    read_steady_value,
    read_weight,
    read_sample,
    read_steady_state,
};

// How an action's request runs.
enum class weigh_flow : uint8_t {
    read_calibration,  // channel, connect, MOD_GET_CALIBRATION, one field
    set_value,         // channel, connect, then the value text, set request, ack
    read_steady_value, // channel, connect, MOD_GET_STEADY_VALUE, the u16
    read_all,          // connect, then the channel text, request for all channels, channel ch
};

struct weigh_op {
    weigh_flow flow;
    uint8_t request;
    uint8_t answer;
    int field; // calibration field 0..2; for sets a weigh_value_kind
};
const weigh_op& weigh_op_of(weigh_action a);

// The status texts.
inline constexpr const char* WEIGH_RUNNING = "......";
inline constexpr const char* WEIGH_NO_DEVICE = "Please Select the Device for operate";
inline constexpr const char* WEIGH_CONNECT_FAILED = "Connect Failed";
inline constexpr const char* WEIGH_GET_CONNECT_FAILED = "Get data connect Failed";
inline constexpr const char* WEIGH_GET_SEND_FAILED = "Get data send Failed";
inline constexpr const char* WEIGH_GET_RECV_FAILED = "Get data recv Failed";
inline constexpr const char* WEIGH_GET_RECV_ACK_FAILED = "Get data recv ACK Failed";
inline constexpr const char* WEIGH_SET_VALUE_FAILED = "Set data Failed";
inline constexpr const char* WEIGH_SET_SEND_FAILED = "Set data send Failed";
inline constexpr const char* WEIGH_SET_RECV_ACK_FAILED = "Set data recv ACK Failed";
inline constexpr const char* WEIGH_INDEX_FAILED = "Get Indx Failed";
inline constexpr const char* WEIGH_INDEX_MAX_FAILED = "Get Indx max Failed";
inline constexpr const char* WEIGH_GET_OK = "**** 获取成功 ****";
inline constexpr const char* WEIGH_SET_OK = "**** 设置成功 ****";

constexpr int WEIGH_CONNECT_SECONDS = 3;
constexpr size_t WEIGH_FIELD_CHARS = 64; // edit texts are read into 64 characters

struct weigh_call {
    weigh_action action = weigh_action::read_zero;
    ipv4_endpoint target{}; // the device's module port
    // The channel 1..8; or 0 with the text its channel text earned
    // ("Get Indx Failed", "Get Indx max Failed"), which the reads of all
    // channels report after the connect (the other actions do not run
    // without a channel).
    int ch = 0;
    const char* channel_failure = nullptr;
    // set_value: the number the value text holds; none gives "Set data
    // Failed" after the connect.
    std::optional<int32_t> value;
    // The client's reply time-out.
    module_client_options module;
};

struct weigh_result {
    bool ok = false;
    // Status texts in the order they are shown; the last one stands.
    std::vector<std::string> texts;
    // A read's value, shown before the last text.
    std::optional<long> value;
    std::string status() const { return texts.empty() ? std::string() : texts.back(); }
};

// What a request shows when no device is selected.
weigh_result weigh_no_device(weigh_action a);

// Runs one request (blocking; a worker thread's call). `stop`, when given,
// holds the socket while it is open, so another thread can end the wait.
weigh_result weigh_run(const weigh_call& call, module_call_stop* stop = nullptr);
