// The main dialog's settings workspace: the image followed by two blocks that
// only the description export reads. The two trailing blocks live in memory
// only; `.dev` files and the device carry the 6618 image bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/config_records.h"
#include "config/device_config.h"

// The serial ports COM1..COM11 as the description export sees them: a u32
// count (11), 11 `serial_port_settings` entries, 11 u16 TCP ports. Entry i is
// COM(i+1); COM1 and COM2 are taken from the image, so only the modes of
// entries 2..10 are read.
struct serial_channel_table : le_block<SERIAL_CHANNEL_TABLE_SIZE> {
    uint32_t count() const { return u32(SCT_COUNT); }
    void set_count(uint32_t n) { set_u32(SCT_COUNT, n); }
    serial_port_settings entry(size_t i)
    {
        return serial_port_settings(config_record_at(view(), SCT_ENTRIES, SERIAL_PORT_SETTINGS_SIZE, SCT_PORTS, i));
    }
    const_serial_port_settings entry(size_t i) const
    {
        return const_serial_port_settings(
            config_record_at(view(), SCT_ENTRIES, SERIAL_PORT_SETTINGS_SIZE, SCT_PORTS, i));
    }
    uint16_t tcp_port(size_t i) const { return u16(port_offset(i)); }
    void set_tcp_port(size_t i, uint16_t v) { set_u16(port_offset(i), v); }

private:
    static size_t port_offset(size_t i)
    {
        if (i >= SCT_PORTS)
            throw std::out_of_range("serial_channel_table: port index");
        return SCT_TCP_PORTS + 2 * i;
    }
};

// Sets the count to 11 and every entry i to port number i, RS485, 9600 baud,
// 8 data bits, 1 stop bit, no parity, 5 ms, mode 0. The TCP ports stay.
void reset_serial_channel_entries(serial_channel_table& t);

// One PID loop's parameters (52 bytes inside `pid_table`).
template <class Byte>
class basic_pid_entry : public le_view<Byte> {
public:
    explicit basic_pid_entry(Byte* p) : le_view<Byte>(p, PID_ENTRY_SIZE) {}
    float av() const { return this->f32(PIDE_AV); }
    float sv() const { return this->f32(PIDE_SV); }
    float kp() const { return this->f32(PIDE_KP); }
    float ki() const { return this->f32(PIDE_KI); }
    float kd() const { return this->f32(PIDE_KD); }
    uint16_t qmin() const { return this->u16(PIDE_QMIN); }
    uint16_t qmax() const { return this->u16(PIDE_QMAX); }
    uint16_t ts() const { return this->u16(PIDE_TS); }
    uint8_t mode() const { return this->u8(PIDE_MODE); }
    uint8_t sch() const { return this->u8(PIDE_SCH); }
    uint8_t cch() const { return this->u8(PIDE_CCH); }
};
using pid_entry = basic_pid_entry<uint8_t>;
using const_pid_entry = basic_pid_entry<const uint8_t>;

// The PID loop parameters of the GSDML PID variants: the signature, 8 entries,
// a u16 entry count (the export treats more than 8 as 8). 434 bytes.
struct pid_table : le_block<PID_TABLE_SIZE> {
    uint16_t count() const { return u16(PID_COUNT); }
    void set_count(uint16_t n) { set_u16(PID_COUNT, n); }
    pid_entry entry(size_t i) { return pid_entry(config_record_at(view(), PID_ENTRIES, PID_ENTRY_SIZE, PID_ENTRY_COUNT, i)); }
    const_pid_entry entry(size_t i) const
    {
        return const_pid_entry(config_record_at(view(), PID_ENTRIES, PID_ENTRY_SIZE, PID_ENTRY_COUNT, i));
    }
};

struct config_workspace {
    device_config config;
    serial_channel_table serial_channels;
    pid_table pid;
};

// Writes the factory defaults into all three parts of the workspace.
void build_default_config(config_workspace& ws);
