// Control identifiers of the bench monitor's three dialogs: the main dialog
// (102), the analog page (134) and the digital page (135). A channel n
// (1-based, labelled CHnn) is entry n-1 of its table.
#pragma once

#include <array>
#include <cstddef>

namespace monitor_detail {
template <size_t N>
constexpr std::array<int, N> id_run(int first)
{
    std::array<int, N> a{};
    for (size_t i = 0; i < N; ++i)
        a[i] = first + static_cast<int>(i);
    return a;
}
// CH01-CH08 5000-5007, CH09-CH16 5010-5017, CH17-CH18 5008-5009, CH19-CH32 5018-5031.
constexpr std::array<int, 32> value_ids()
{
    std::array<int, 32> a{};
    for (int i = 0; i < 8; ++i)
        a[i] = 5000 + i;
    for (int i = 8; i < 16; ++i)
        a[i] = 5010 + (i - 8);
    a[16] = 5008;
    a[17] = 5009;
    for (int i = 18; i < 32; ++i)
        a[i] = 5018 + (i - 18);
    return a;
}
// CH01-CH16 5116-5131, CH17-CH32 5164-5179.
constexpr std::array<int, 32> max_ids()
{
    std::array<int, 32> a{};
    for (int i = 0; i < 16; ++i)
        a[i] = 5116 + i;
    for (int i = 16; i < 32; ++i)
        a[i] = 5164 + (i - 16);
    return a;
}
} // namespace monitor_detail

// Analog page (134).
inline constexpr std::array<int, 32> aiq_value_ids = monitor_detail::value_ids(); // "实时值"
inline constexpr std::array<int, 32> aiq_min_ids = monitor_detail::id_run<32>(5132); // "小值"
inline constexpr std::array<int, 32> aiq_max_ids = monitor_detail::max_ids();        // "大值"
inline constexpr std::array<int, 32> aiq_out_ids = monitor_detail::id_run<32>(6001);     // "输出值"
inline constexpr std::array<int, 32> aiq_out_min_ids = monitor_detail::id_run<32>(6101); // output "小值"
inline constexpr std::array<int, 32> aiq_out_max_ids = monitor_detail::id_run<32>(6201); // output "大值"
inline constexpr std::array<int, 16> kv_ids = monitor_detail::id_run<16>(6601);          // row "KV"

// Digital page (135).
inline constexpr std::array<int, 64> diq_di_ids = monitor_detail::id_run<64>(6301);
inline constexpr std::array<int, 64> diq_dq_ids = monitor_detail::id_run<64>(6401);
inline constexpr std::array<int, 8> diq_pi_ids = monitor_detail::id_run<8>(6501);
inline constexpr std::array<int, 8> diq_counter_ids = monitor_detail::id_run<8>(5196);

// Main dialog (102).
constexpr int MON_ID_ADDRESS = 1000;
constexpr int MON_ID_PORT = 1001;
constexpr int MON_ID_CONNECT = 1004;
constexpr int MON_ID_DISCONNECT = 1006;
constexpr int MON_ID_HW_VERSION = 1008;
constexpr int MON_ID_MODULE = 1023;
constexpr int MON_ID_INFO = 3020;
constexpr int MON_ID_STATUS = 3029;
constexpr int MON_ID_TABS = 1049;
constexpr int MON_ID_LOG_START = 1068;
constexpr int MON_ID_LOG_STOP = 1069;
// Hidden rows A-D: address, port and status edits, label, buttons.
constexpr int MON_ID_A_ADDRESS = 1063, MON_ID_A_PORT = 1072, MON_ID_A_STATUS = 3032, MON_ID_A_LABEL = 1079;
constexpr int MON_ID_B_ADDRESS = 1064, MON_ID_B_PORT = 1073, MON_ID_B_STATUS = 3033, MON_ID_B_LABEL = 1080;
constexpr int MON_ID_C_ADDRESS = 1043, MON_ID_C_PORT = 1044, MON_ID_C_STATUS = 3031, MON_ID_C_LABEL = 1081;
constexpr int MON_ID_D_ADDRESS = 1045, MON_ID_D_PORT = 1048, MON_ID_D_STATUS = 3034, MON_ID_D_LABEL = 1082;
constexpr int MON_ID_A_TEST_OUT = 1058;
constexpr int MON_ID_B_TEST_OUT = 1061, MON_ID_B_TEST_OUT32 = 1065, MON_ID_B_INCREMENT = 1062;
constexpr int MON_ID_C_GET_MIN = 1047, MON_ID_C_GET_MAX = 1046;
constexpr int MON_ID_D_GET_MIN = 1050, MON_ID_D_GET_MAX = 1051;

// Analog page (134) buttons and selector.
constexpr int AIQ_ID_SAMPLE_MAX = 1074;
constexpr int AIQ_ID_SAMPLE_MIN = 1073;
constexpr int AIQ_ID_TWO_POINT_INPUT = 1082;
constexpr int AIQ_ID_ADC_RESET = 1019;
constexpr int AIQ_ID_AMPLIFIER = 1079;
constexpr int AIQ_ID_ANALOG_OUT = 1009;
constexpr int AIQ_ID_TWO_POINT_OUTPUT = 1015;
constexpr int AIQ_ID_OUTPUT_CAL_RESET = 1020;
constexpr int AIQ_ID_KV_TABLE = 1075;
constexpr int AIQ_ID_TC_SET = 1076;
constexpr int AIQ_ID_TC_GET = 1077;
constexpr int AIQ_ID_FILL_MIN = 1081;
constexpr int AIQ_ID_FILL_2 = 1080;
constexpr int AIQ_ID_FILL_18 = 1013;
constexpr int AIQ_ID_FILL_MAX = 1014;
constexpr int AIQ_ID_TC_TYPE = 1072;
constexpr int AIQ_ID_KV_LABEL = 2040; // "KV"; its channel labels are 2041-2056

// Digital page (135) buttons.
constexpr int DIQ_ID_ALL_ON = 1011;
constexpr int DIQ_ID_ALL_OFF = 1010;
constexpr int DIQ_ID_OUTPUT = 1007;
constexpr int DIQ_ID_ALTERNATE = 1012;
