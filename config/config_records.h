// Views of the records inside the settings image: the serial port blocks in
// their two byte orders, RTU polling channels, network expansion modules and
// the PROFINET-IO section. Each is a window onto the image's bytes; writing
// through a view changes the image, and bytes a view does not name stay.
//
// Every view comes in a writable form (`rtu_channel`) and a read-only form
// (`const_rtu_channel`) for code that holds a const image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/device_config.h"

// --- serial port settings ---------------------------------------------------

// The fields of a serial port's 12-byte block, whichever order it is stored in.
struct serial_port_values {
    uint8_t port = 0;
    uint8_t interface = 2; // 0 RS232, 1 RS422, 2 RS485
    uint8_t mode = 0;      // 0 RTU/Master, 1 RTU/Slave, 2 MODBUS/TCP, 3 MODBUS/POLLING, 4 PN/POLLING
    uint32_t baud = 9600;
    uint8_t data_bits = 8;
    uint8_t stop_bits = 1;
    uint8_t parity = 0; // 0 none, 1 odd, 2 even
    uint16_t sample_ms = 5;
    bool operator==(const serial_port_values&) const = default;
};

// Where each field sits in one of the two 12-byte orders.
struct serial_port_layout {
    size_t port, interface, mode, baud, data_bits, stop_bits, parity, sample_ms;
};
inline constexpr serial_port_layout SERIAL_PORT_ORDER_A{SPS_PORT,      SPS_INTERFACE, SPS_MODE,   SPS_BAUD,
                                                        SPS_DATA_BITS, SPS_STOP_BITS, SPS_PARITY, SPS_SAMPLE_MS};
inline constexpr serial_port_layout SERIAL_PORT_ORDER_B{SPSB_PORT,      SPSB_INTERFACE, SPSB_MODE,   SPSB_BAUD,
                                                        SPSB_DATA_BITS, SPSB_STOP_BITS, SPSB_PARITY, SPSB_SAMPLE_MS};

template <class Byte, const serial_port_layout& L>
class basic_serial_port : public le_view<Byte> {
public:
    explicit basic_serial_port(Byte* p) : le_view<Byte>(p, SERIAL_PORT_SETTINGS_SIZE) {}

    uint8_t port() const { return this->u8(L.port); }
    uint8_t interface() const { return this->u8(L.interface); }
    uint8_t mode() const { return this->u8(L.mode); }
    uint32_t baud() const { return this->u32(L.baud); }
    uint8_t data_bits() const { return this->u8(L.data_bits); }
    uint8_t stop_bits() const { return this->u8(L.stop_bits); }
    uint8_t parity() const { return this->u8(L.parity); }
    uint16_t sample_ms() const { return this->u16(L.sample_ms); }

    serial_port_values get() const
    {
        return {port(), interface(), mode(), baud(), data_bits(), stop_bits(), parity(), sample_ms()};
    }
    void set(const serial_port_values& v) const
        requires le_view<Byte>::writable
    {
        this->set_u8(L.port, v.port);
        this->set_u8(L.interface, v.interface);
        this->set_u8(L.mode, v.mode);
        this->set_u32(L.baud, v.baud);
        this->set_u8(L.data_bits, v.data_bits);
        this->set_u8(L.stop_bits, v.stop_bits);
        this->set_u8(L.parity, v.parity);
        this->set_u16(L.sample_ms, v.sample_ms);
    }
};

// COM1 in the image and every entry of `serial_channel_table`.
using serial_port_settings = basic_serial_port<uint8_t, SERIAL_PORT_ORDER_A>;
using const_serial_port_settings = basic_serial_port<const uint8_t, SERIAL_PORT_ORDER_A>;
// COM2 and COM3 in the image: mode right after the interface, then the rest.
using serial_port_settings_b = basic_serial_port<uint8_t, SERIAL_PORT_ORDER_B>;
using const_serial_port_settings_b = basic_serial_port<const uint8_t, SERIAL_PORT_ORDER_B>;

// --- one Modbus RTU polling command (34 bytes) ------------------------------

template <class Byte>
class basic_rtu_channel : public le_view<Byte> {
public:
    explicit basic_rtu_channel(Byte* p) : le_view<Byte>(p, RTU_CHANNEL_SIZE) {}

    uint8_t station() const { return this->u8(RTU_STATION); }
    uint8_t function() const { return this->u8(RTU_FUNCTION); } // index 0..7, see RTU_FUNCTION_CODES
    uint16_t address() const { return this->u16(RTU_ADDRESS); }
    uint16_t quantity() const { return this->u16(RTU_QUANTITY); }
    uint8_t flags() const { return this->u8(RTU_FLAGS); }
    uint8_t port() const { return this->u8(RTU_PORT); } // 0 COM1, 1 COM2, 2 COM3
    std::string_view name() const { return this->text(RTU_NAME, RTU_NAME_SIZE); }

    void set_station(uint8_t v) const requires le_view<Byte>::writable { this->set_u8(RTU_STATION, v); }
    void set_function(uint8_t v) const requires le_view<Byte>::writable { this->set_u8(RTU_FUNCTION, v); }
    void set_address(uint16_t v) const requires le_view<Byte>::writable { this->set_u16(RTU_ADDRESS, v); }
    void set_quantity(uint16_t v) const requires le_view<Byte>::writable { this->set_u16(RTU_QUANTITY, v); }
    void set_flags(uint8_t v) const requires le_view<Byte>::writable { this->set_u8(RTU_FLAGS, v); }
    void set_port(uint8_t v) const requires le_view<Byte>::writable { this->set_u8(RTU_PORT, v); }
    size_t set_name(std::string_view utf8) const requires le_view<Byte>::writable
    {
        return this->set_text(RTU_NAME, RTU_NAME_SIZE, utf8);
    }
};
using rtu_channel = basic_rtu_channel<uint8_t>;
using const_rtu_channel = basic_rtu_channel<const uint8_t>;

// The Modbus function code of each function index of `rtu_channel`.
inline constexpr uint8_t RTU_FUNCTION_CODES[8] = {1, 2, 3, 4, 5, 6, 15, 16};

// --- one network expansion module (106 bytes) -------------------------------

template <class Byte>
class basic_net_module_entry : public le_view<Byte> {
public:
    explicit basic_net_module_entry(Byte* p) : le_view<Byte>(p, NET_MODULE_ENTRY_SIZE) {}

    std::string_view name() const { return this->text(NETM_NAME, NETM_NAME_SIZE); }
    uint16_t type() const { return this->u16(NETM_TYPE); } // 0 = no module
    std::array<uint8_t, 4> addr() const { return this->ipv4(NETM_ADDR); }
    std::array<uint8_t, 4> mask() const { return this->ipv4(NETM_MASK); }

    size_t set_name(std::string_view utf8) const requires le_view<Byte>::writable
    {
        return this->set_text(NETM_NAME, NETM_NAME_SIZE, utf8);
    }
    void set_type(uint16_t v) const requires le_view<Byte>::writable { this->set_u16(NETM_TYPE, v); }
};
using net_module_entry = basic_net_module_entry<uint8_t>;
using const_net_module_entry = basic_net_module_entry<const uint8_t>;

// --- the PROFINET-IO section (image offset 1852, 4766 bytes) ---------------
// Read and written with the P-relative PIO_* offsets.
using profi_io_section = le_view<uint8_t>;
using const_profi_io_section = le_view<const uint8_t>;

// --- reaching the records of an image ---------------------------------------
// An index past its table throws std::out_of_range.
inline profi_io_section cfg_profi_io(device_config& c) { return c.view().sub(PROFI_IO_SECTION, PROFI_IO_SECTION_SIZE); }
inline const_profi_io_section cfg_profi_io(const device_config& c)
{
    return c.view().sub(PROFI_IO_SECTION, PROFI_IO_SECTION_SIZE);
}

inline serial_port_settings cfg_com1(device_config& c) { return serial_port_settings(cfg_profi_io(c).sub(PIO_COM1, SERIAL_PORT_SETTINGS_SIZE).data()); }
inline const_serial_port_settings cfg_com1(const device_config& c)
{
    return const_serial_port_settings(cfg_profi_io(c).sub(PIO_COM1, SERIAL_PORT_SETTINGS_SIZE).data());
}
inline serial_port_settings_b cfg_com2(device_config& c) { return serial_port_settings_b(cfg_profi_io(c).sub(PIO_COM2, SERIAL_PORT_SETTINGS_SIZE).data()); }
inline const_serial_port_settings_b cfg_com2(const device_config& c)
{
    return const_serial_port_settings_b(cfg_profi_io(c).sub(PIO_COM2, SERIAL_PORT_SETTINGS_SIZE).data());
}
inline serial_port_settings_b cfg_com3(device_config& c) { return serial_port_settings_b(cfg_profi_io(c).sub(PIO_COM3, SERIAL_PORT_SETTINGS_SIZE).data()); }
inline const_serial_port_settings_b cfg_com3(const device_config& c)
{
    return const_serial_port_settings_b(cfg_profi_io(c).sub(PIO_COM3, SERIAL_PORT_SETTINGS_SIZE).data());
}

template <class Byte>
inline Byte* config_record_at(le_view<Byte> block, size_t base, size_t stride, size_t count, size_t index)
{
    if (index >= count)
        throw std::out_of_range("settings image: record index past its table");
    return block.sub(base + index * stride, stride).data();
}

inline rtu_channel cfg_rtu_channel(device_config& c, size_t i)
{
    return rtu_channel(config_record_at(cfg_profi_io(c), PIO_RTU_CHANNELS, RTU_CHANNEL_SIZE, RTU_CHANNEL_MAX, i));
}
inline const_rtu_channel cfg_rtu_channel(const device_config& c, size_t i)
{
    return const_rtu_channel(config_record_at(cfg_profi_io(c), PIO_RTU_CHANNELS, RTU_CHANNEL_SIZE, RTU_CHANNEL_MAX, i));
}
inline net_module_entry cfg_net_module(device_config& c, size_t i)
{
    return net_module_entry(config_record_at(c.view(), CFG_NET_MODULES, NET_MODULE_ENTRY_SIZE, NET_MODULE_COUNT, i));
}
inline const_net_module_entry cfg_net_module(const device_config& c, size_t i)
{
    return const_net_module_entry(
        config_record_at(c.view(), CFG_NET_MODULES, NET_MODULE_ENTRY_SIZE, NET_MODULE_COUNT, i));
}
