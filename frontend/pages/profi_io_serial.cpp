/*
 * Moves the PROFINET-IO page's serial settings between the configuration image and the dialog's
 * controls. One table describes each setting once, with a control id and section offset per port,
 * a field width and a kind. serial_fill_lists fills the drop-downs at initialisation, serial_load
 * copies the image into the controls, and serial_store copies them back.
 */
#include "frontend/pages/profi_io_serial.h"

#include "config/config_records.h"
#include "config/image_fields.h"
#include "frontend/pages/page_text.h"
#include "frontend/pages/profi_io_tables.h"
#include "platform/ui/dialog.h"

// Each entry holds the COM1 and COM2 control ids and their field offsets. The baud rate is the
// only four-byte field.
const serial_setting serial_settings[SERIAL_SETTING_COUNT] = {
    {"COM类型", {1012, 3015}, {PIO_COM1 + SPS_INTERFACE, PIO_COM2 + SPSB_INTERFACE}, 1, serial_kind::by_index,
     SERIAL_INTERFACE_OPTIONS},
    {"波特率", {1007, 3016}, {PIO_COM1 + SPS_BAUD, PIO_COM2 + SPSB_BAUD}, 4, serial_kind::number_list,
     SERIAL_BAUD_OPTIONS},
    {"数据位", {1008, 3017}, {PIO_COM1 + SPS_DATA_BITS, PIO_COM2 + SPSB_DATA_BITS}, 1, serial_kind::number_list,
     SERIAL_DATA_BITS_OPTIONS},
    {"停止位", {1009, 3018}, {PIO_COM1 + SPS_STOP_BITS, PIO_COM2 + SPSB_STOP_BITS}, 1, serial_kind::number_list,
     SERIAL_STOP_BITS_OPTIONS},
    {"校验位", {1010, 1018}, {PIO_COM1 + SPS_PARITY, PIO_COM2 + SPSB_PARITY}, 1, serial_kind::by_index,
     SERIAL_PARITY_OPTIONS},
    {"采样间隔(毫秒)", {1059, 3020}, {PIO_COM1 + SPS_SAMPLE_MS, PIO_COM2 + SPSB_SAMPLE_MS}, 2,
     serial_kind::number_edit, nullptr},
    {"通讯模式", {PIO_ID_COM1_MODE, PIO_ID_COM2_MODE}, {PIO_COM1 + SPS_MODE, PIO_COM2 + SPSB_MODE}, 1,
     serial_kind::by_index, SERIAL_MODE_OPTIONS},
    {"TCP端口", {1060, 3021}, {PIO_COM1_TCP_PORT, PIO_COM2_TCP_PORT}, 2, serial_kind::number_edit, nullptr},
};

namespace {

// Width 4 reads a u32, width 2 a u16, and any other width a u8.
uint32_t read_section_field(const const_profi_io_section& p, size_t off, uint8_t width)
{
    return width == 4 ? p.u32(off) : width == 2 ? p.u16(off) : p.u8(off);
}

void write_field(const profi_io_section& p, size_t off, uint8_t width, uint32_t v)
{
    if (width == 4)
        p.set_u32(off, v);
    else if (width == 2)
        p.set_u16(off, static_cast<uint16_t>(v));
    else
        p.set_u8(off, static_cast<uint8_t>(v));
}

} // namespace

// Settings without an option list are edits and are skipped. Each entry's item data is its index
// in the list.
void serial_fill_lists(ui::dialog& page)
{
    for (const serial_setting& s : serial_settings) {
        if (!s.options)
            continue;
        for (int id : s.id) {
            page.combo_clear(id);
            // A list ends at a null pointer or at an empty string, whichever comes first.
            for (size_t i = 0; s.options[i] && s.options[i][0]; ++i)
                page.combo_add(id, s.options[i], static_cast<int64_t>(i));
        }
    }
}

void serial_load(ui::dialog& page, const device_config& cfg)
{
    const const_profi_io_section p = cfg_profi_io(cfg);
    for (const serial_setting& s : serial_settings)
        for (int port = 0; port < 2; ++port) {
            const uint32_t v = read_section_field(p, s.field[port], s.width);
            // A by-index field holds the entry's position. The other kinds hold the number itself,
            // so it is shown as decimal text, even in a drop-down.
            if (s.kind == serial_kind::by_index)
                page.combo_set_sel(s.id[port], static_cast<int>(v)); // no entry there: nothing selected
            else
                page.set_text(s.id[port], std::to_string(v));
        }
}

void serial_store(const ui::dialog& page, device_config& cfg)
{
    const profi_io_section p = cfg_profi_io(cfg);
    for (const serial_setting& s : serial_settings)
        for (int port = 0; port < 2; ++port) {
            if (s.kind == serial_kind::by_index) {
                const int sel = page.combo_sel(s.id[port]);
                // With no entry selected, combo_sel is negative and the field keeps its old value.
                if (sel >= 0)
                    write_field(p, s.field[port], s.width, static_cast<uint32_t>(sel));
                continue;
            }
            // Number kinds are parsed by the image rule at the absolute offset, which decides the
            // width and range.
            const size_t at = PROFI_IO_SECTION + s.field[port];
            field_store(image_rule_at(at), page.text(s.id[port]), cfg.data() + at);
        }
}

void serial_show(ui::dialog& page)
{
    for (const serial_setting& s : serial_settings)
        for (int id : s.id)
            page.show_control(id, true);
}
