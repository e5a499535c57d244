// The device's own GSDML module kinds: base digital, analog and temperature
// channels, pulse inputs, weighing channels, PID loops, Modbus RTU poll and
// channel modules, channel disable, alarm and network-module status. Each is
// one gsdml_item built from the settings image; the kinds without an index
// come from one table.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/gsdml/gsdml_module_item.h"
#include "config/config_records.h"
#include "config/device_config.h"

enum class gsdml_kind {
    di, do_, ai, ao, aq_in, ti,
    plus_stat, plus_cnnt, plus_mode,
    moddis, alarm, nmext_stat,
    wh, wh_samp, wh_samp_w4,
    whin_max, whin_min, whin_rng, whin_steady,
    wh_mod, wh_chnl, wh_max, wh_min, wh_rng, wh_zero, wh_stable_rng, wh_stable,
};

// The RTU channel count of the image, clamped to the 130 records it holds.
unsigned gsdml_rtu_count(const device_config& c);

// The item of a table kind, its length taken from the counts of the image
// (MODDIS and ALARM from the RTU channel count).
gsdml_item gsdml_fixed_item(gsdml_kind kind, const device_config& c);
int gsdml_write_module(gsdml_room body, gsdml_room text, int* text_bytes, gsdml_kind kind, const device_config& c);

// The two items of PID loop i (0..7).
gsdml_item gsdml_pid_sv_item(int i);
gsdml_item gsdml_pid_mode_item(int i);

// The poll module of a serial port in "PN/POLLING" mode: direction 0 input,
// 1 output, with the byte total of that direction.
gsdml_item gsdml_rtu_poll_item(int direction, uint32_t bytes);

// Direction and data length of RTU channel `ch` as the PROFINET controller
// sees it: the mode of its port (COM2 for port index 1, COM1 otherwise) and
// its function decide.
struct gsdml_rtu_data {
    bool output = false;
    uint32_t length = 0;
};
gsdml_rtu_data gsdml_rtu_channel_data(const device_config& c, const_rtu_channel ch);
gsdml_item gsdml_rtu_channel_item(const device_config& c, const_rtu_channel ch, int index);

// The data length range a DataItem can carry.
bool gsdml_length_ok(uint32_t length);

// Writes RTU channel `index`. Under 2000 bytes of body room, or with a data
// length outside 1..65535: nothing, -1.
int gsdml_write_module_rtu_channel(gsdml_room body, gsdml_room text, int* text_bytes, const device_config& c,
                                   int index);
