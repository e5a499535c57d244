// The sixteen serial-port controls of the PROFINET-IO page: eight settings
// of COM1 (its block at P+1 in `serial_port_settings` order) and of COM2
// (P+4480, `serial_port_settings_b` order), and the two TCP ports.
#pragma once

#include <cstddef>
#include <cstdint>

struct device_config;
namespace ui {
class dialog;
}

enum class serial_kind : uint8_t {
    by_index,    // a list; the field is the selected entry's index
    number_list, // an editable list read back with "%d"
    number_edit, // an edit read back with "%d"
};

struct serial_setting {
    const char* title;
    int id[2];       // COM1, COM2
    size_t field[2]; // offsets in `profi_io_section`
    uint8_t width;   // bytes
    serial_kind kind;
    const char* const* options;
};

constexpr int SERIAL_SETTING_COUNT = 8;
extern const serial_setting serial_settings[SERIAL_SETTING_COUNT];

// The mode lists of COM1 and COM2 and their fields.
constexpr int PIO_ID_COM1_MODE = 1020, PIO_ID_COM2_MODE = 3019;

// Fills the six lists of each port (the page's initialisation).
void serial_fill_lists(ui::dialog& page);
void serial_load(ui::dialog& page, const device_config& cfg);
// A list with no selected entry, or a number that does not parse, leaves
// its field as it is.
void serial_store(const ui::dialog& page, device_config& cfg);
// Shows the sixteen controls.
void serial_show(ui::dialog& page);
