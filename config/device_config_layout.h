// Byte offsets of the 6618-byte settings image and of the records inside it.
// Every multi-byte number is little-endian; IPv4 addresses and masks are four
// bytes in text order. Offsets not named here are reserved: zero by default,
// changed by nobody, carried through unchanged.
//
// Names of the form CFG_<KIND>_<offset> are fields the device interprets and
// this tool only fills with defaults; the suffix is their offset so they can
// be found again in a dump.
#pragma once

#include <cstddef>

// --- image offsets -------------------------------------------------------
constexpr size_t CFG_NAME = 0, CFG_NAME_SIZE = 32; // UTF-8, at most 31 bytes
constexpr size_t CFG_MAGIC = 32, CFG_MAGIC_SIZE = 16;
constexpr size_t CFG_PN_PORT = 48;     // index into {"X1P1/X1P2/X1P3"}
constexpr size_t CFG_IP_MODE = 49;     // 0 DHCP, 1 StaticIP
constexpr size_t CFG_IP_ADDR = 50, CFG_IP_MASK = 54, CFG_IP_GATEWAY = 58;
constexpr size_t CFG_DNS_MODE = 62;    // 0 Auto, 1 Static
constexpr size_t CFG_DNS1 = 63, CFG_DNS2 = 67;
constexpr size_t CFG_DHCP_SERVER = 71; // 0 Disable, 1 Enable
constexpr size_t CFG_DHCP_POOL_FIRST = 72, CFG_DHCP_POOL_LAST = 76;

constexpr size_t CFG_FLAG_152 = 152;
constexpr size_t CFG_TEXT_153 = 153, CFG_TEXT_185 = 185, CFG_TEXT_SIZE = 32;
constexpr size_t CFG_FLAG_298 = 298, CFG_FLAG_299 = 299, CFG_FLAG_300 = 300;
constexpr size_t CFG_NUMBER_301 = 301; // u16 at an odd offset
constexpr size_t CFG_FLAG_305 = 305;
constexpr size_t CFG_TEXT_306 = 306;
constexpr size_t CFG_PASSWORD_338 = 338, CFG_PASSWORD_SIZE = 32;
constexpr size_t CFG_CHAR_370 = 370, CFG_CHAR_371 = 371;
constexpr size_t CFG_VALUE_373 = 373, CFG_VALUE_374 = 374, CFG_VALUE_375 = 375, CFG_VALUE_376 = 376;

// The second network block (192.168.98.x by default).
constexpr size_t CFG_NET2_ADDR = 377, CFG_NET2_MASK = 381, CFG_NET2_GATEWAY = 385;
constexpr size_t CFG_NET2_DNS1 = 390, CFG_NET2_DNS2 = 394;
constexpr size_t CFG_NET2_DHCP_SERVER = 398;
constexpr size_t CFG_PID_ENABLE = 400; // 1: the PID GSDML variants carry the PID block
constexpr size_t CFG_FLAG_401 = 401;   // cleared by every store of the basic page
constexpr size_t CFG_NET2_DHCP_POOL_FIRST = 402, CFG_NET2_DHCP_POOL_LAST = 406;

constexpr size_t CFG_USER_NAME = 416, CFG_USER_NAME_SIZE = 32;
constexpr size_t CFG_USER_PASSWORD = 448, CFG_USER_PASSWORD_SIZE = 32;

// Filtered host MACs: a count 0..5, then five 6-byte slots.
constexpr size_t CFG_MAC_FILTER_COUNT = 481, CFG_MAC_FILTER = 482;
constexpr size_t CFG_MAC_FILTER_STRIDE = 6, CFG_MAC_FILTER_SLOTS = 5;

// Bandwidth limits of ports X1P1..X1P3 in Mbit/s, 0 = no limit.
constexpr size_t CFG_BW_IN = 512, CFG_BW_OUT = 517, CFG_BW_PORTS = 3;

constexpr size_t CFG_VALUE_659 = 659, CFG_VALUE_660 = 660, CFG_VALUE_661 = 661, CFG_VALUE_662 = 662;
constexpr size_t CFG_NUMBER_663 = 663; // u16 at an odd offset
constexpr size_t CFG_VALUE_665 = 665;
constexpr size_t CFG_ADDR_666 = 666;
constexpr size_t CFG_NUMBER_702 = 702, CFG_NUMBER_704 = 704; // u16
constexpr size_t CFG_FLAG_706 = 706, CFG_FLAG_707 = 707;

// The third network block (192.168.10.x by default).
constexpr size_t CFG_NET3_ADDR = 708, CFG_NET3_MASK = 712, CFG_NET3_GATEWAY = 716;
constexpr size_t CFG_NET3_DNS1 = 720, CFG_NET3_DNS2 = 724;
constexpr size_t CFG_NET3_DHCP_SERVER = 728;
constexpr size_t CFG_NET3_DHCP_POOL_FIRST = 729, CFG_NET3_DHCP_POOL_LAST = 733;

// The network expansion modules 1..8, `net_module_entry` each.
constexpr size_t CFG_NET_MODULES = 737, NET_MODULE_ENTRY_SIZE = 106, NET_MODULE_COUNT = 8;

constexpr size_t PROFI_IO_SECTION = 1852, PROFI_IO_SECTION_SIZE = 4766;

// --- `profi_io_section`, offsets from its start P ------------------------
constexpr size_t PIO_FIELDBUS_ENABLE = 0;
constexpr size_t PIO_COM1 = 1;          // `serial_port_settings` order
constexpr size_t PIO_DEVICE_TYPE = 13;  // 0..71, `device_type_table`
constexpr size_t PIO_NET_MODE = 14;     // 0 Profinet, 1 network expansion
constexpr size_t PIO_TC_TYPE = 15;      // thermocouple type 0..8
constexpr size_t PIO_RTU_COUNT = 28;    // u16, 0..130
constexpr size_t PIO_RTU_CHANNELS = 30; // `rtu_channel` records
constexpr size_t RTU_CHANNEL_SIZE = 34, RTU_CHANNEL_MAX = 130;
constexpr size_t PIO_MEXT_TYPES = 4450, MEXT_SLOTS = 6; // `mext_type_table` codes
constexpr size_t PIO_MBTCP_ENABLE = 4456;
constexpr size_t PIO_MBTCP_PORT = 4457; // u16 at an odd image offset
constexpr size_t PIO_MBTCP_UNIT = 4459;
constexpr size_t PIO_WEIGH_COUNT = 4460;
constexpr size_t PIO_RTU_TIMEOUT_MS = 4461; // u16 at an odd image offset
constexpr size_t PIO_WEIGH_OUTPUT = 4463;   // 0 weigh value, 1 sample value
constexpr size_t PIO_DI_FILTER_MS = 4465;
constexpr size_t PIO_STREAM_CLOSE = 4466; // close the real-time stream on network loss
constexpr size_t PIO_AO_TYPE = 4467;
constexpr size_t PIO_AO_TYPE2 = 4468;
constexpr size_t PIO_PULSE_COUNT = 4469;
constexpr size_t PIO_IO_UPDATE_MS = 4470; // u16
constexpr size_t PIO_IO_SAMPLE_MS = 4472; // u16
constexpr size_t PIO_DI_COUNT = 4474, PIO_DO_COUNT = 4475, PIO_AI_COUNT = 4476;
constexpr size_t PIO_AO_COUNT = 4477, PIO_TI_COUNT = 4478;
constexpr size_t PIO_OUTPUT_CLOSE = 4479; // close outputs on PLC stop or network loss
constexpr size_t PIO_COM2 = 4480, PIO_COM3 = 4492; // `serial_port_settings_b` order
constexpr size_t PIO_AI_FILTER = 4504, PIO_TI_FILTER = 4520, FILTER_CHANNELS = 16;
// Per local expansion module: 16 coefficients, module k (0..5) at base + 16 k.
constexpr size_t PIO_MEXT_AI_FILTER = 4536, PIO_MEXT_TI_FILTER = 4632;
constexpr size_t PIO_COM1_TCP_PORT = 4728, PIO_COM2_TCP_PORT = 4730; // u16
constexpr size_t PIO_RESERVED_4732 = 4732;                          // u16
constexpr size_t PIO_COM3_TCP_PORT = 4734;                          // u16

// --- `serial_port_settings` (12 bytes: COM1, `serial_channel_table`) -----
constexpr size_t SERIAL_PORT_SETTINGS_SIZE = 12;
constexpr size_t SPS_PORT = 0, SPS_INTERFACE = 1, SPS_BAUD = 2, SPS_DATA_BITS = 6;
constexpr size_t SPS_STOP_BITS = 7, SPS_PARITY = 8, SPS_SAMPLE_MS = 9, SPS_MODE = 11;
// --- `serial_port_settings_b` (12 bytes: COM2, COM3) ---------------------
constexpr size_t SPSB_PORT = 0, SPSB_INTERFACE = 1, SPSB_MODE = 2, SPSB_BAUD = 3;
constexpr size_t SPSB_DATA_BITS = 7, SPSB_STOP_BITS = 8, SPSB_PARITY = 9, SPSB_SAMPLE_MS = 10;

// --- `rtu_channel` (34 bytes) ---------------------------------------------
constexpr size_t RTU_STATION = 0, RTU_FUNCTION = 1, RTU_ADDRESS = 2, RTU_QUANTITY = 4;
constexpr size_t RTU_FLAGS = 6, RTU_PORT = 7, RTU_RESERVED = 8;
constexpr size_t RTU_NAME = 10, RTU_NAME_SIZE = 24;
constexpr unsigned RTU_FLAG_ENABLED = 1, RTU_FLAG_REALTIME_WRITE = 2, RTU_FLAG_PN_POLLING = 4;

// --- `net_module_entry` (106 bytes) ---------------------------------------
constexpr size_t NETM_NAME = 0, NETM_NAME_SIZE = 32;
constexpr size_t NETM_TYPE = 32; // u16, 0..63, 0 = no module
constexpr size_t NETM_ADDR = 34, NETM_MASK = 38, NETM_RESERVED = 42;

// --- `serial_channel_table` (in memory only) -------------------------------
// u32 count, 11 `serial_port_settings` for COM1..COM11, 11 u16 TCP ports.
constexpr size_t SCT_COUNT = 0, SCT_ENTRIES = 4, SCT_PORTS = 11;
constexpr size_t SCT_TCP_PORTS = SCT_ENTRIES + SCT_PORTS * SERIAL_PORT_SETTINGS_SIZE;
constexpr size_t SERIAL_CHANNEL_TABLE_SIZE = SCT_TCP_PORTS + 2 * SCT_PORTS;

// --- `pid_table` (in memory only) ------------------------------------------
// The signature, 8 entries of 52 bytes, a u16 count: 16 + 416 + 2 = 434 bytes.
constexpr size_t PID_MAGIC = 0, PID_ENTRIES = 16, PID_ENTRY_SIZE = 52, PID_ENTRY_COUNT = 8;
constexpr size_t PID_COUNT = PID_ENTRIES + PID_ENTRY_COUNT * PID_ENTRY_SIZE;
constexpr size_t PID_TABLE_SIZE = PID_COUNT + 2;
constexpr size_t PIDE_AV = 0, PIDE_SV = 4, PIDE_KP = 8, PIDE_KI = 12, PIDE_KD = 16; // f32
constexpr size_t PIDE_QMIN = 32, PIDE_QMAX = 34, PIDE_TS = 36;                     // u16
constexpr size_t PIDE_MODE = 40, PIDE_SCH = 41, PIDE_CCH = 42;                     // byte

static_assert(PROFI_IO_SECTION + PIO_COM3_TCP_PORT + 2 <= PROFI_IO_SECTION + PROFI_IO_SECTION_SIZE);
static_assert(CFG_NET_MODULES + NET_MODULE_COUNT * NET_MODULE_ENTRY_SIZE <= PROFI_IO_SECTION);
static_assert(PIO_RTU_CHANNELS + RTU_CHANNEL_MAX * RTU_CHANNEL_SIZE == PIO_MEXT_TYPES);
static_assert(SERIAL_CHANNEL_TABLE_SIZE == 158);
static_assert(PID_TABLE_SIZE == 434);
