/*
 * Writes the ModuleList by walking the settings image in a fixed order. It emits items for base
 * channels, pulse inputs and weighing, then PID loops, Modbus RTU and channel disable. Expansion
 * and network modules follow, then alarm and network status. Table kinds, PID items and poll items
 * go through list_writer, which formats an item and registers its ID with the cursor. RTU
 * channels, expansion slots and network modules use their own writers but register through the
 * same cursor. Success is read once from cur.ok() at the end.
 */
#include "export/gsdml/gsdml_module_list.h"

#include "export/gsdml/gsdml_expansion.h"
#include "export/gsdml/gsdml_modules.h"
#include "config/device_config_layout.h"
#include "platform/text/text.h"

namespace {

// The device type value that selects the weighing_w4 sequence instead of weighing.
constexpr uint8_t DEVICE_TYPE_W4 = 56;

using K = gsdml_kind;

// Weighing items after WH, for RK7309W4 and for every other device type; both
// end with STABLE, STABLE_RNG.
const gsdml_kind weighing_w4[] = {K::wh_chnl,  K::wh_samp_w4, K::whin_max, K::whin_min, K::whin_rng, K::whin_steady,
                                  K::wh_mod,   K::wh_max,     K::wh_min,   K::wh_rng,   K::wh_zero,  K::wh_stable,
                                  K::wh_stable_rng};
const gsdml_kind weighing[] = {K::wh_samp, K::wh_mod, K::wh_chnl, K::wh_max,       K::wh_min,
                               K::wh_rng,  K::wh_zero, K::wh_stable, K::wh_stable_rng};

struct list_writer {
    gsdml_cursor& cur;
    const device_config& c;

    // Records ids[0], the ModuleItem ID, with the cursor together with the body and text byte
    // counts; a -1 from the writer is passed to cur.add unchanged.
    bool item(const gsdml_item& it)
    {
        int texts = 0;
        const int n = gsdml_write_module_item(cur.body(), cur.text(), &texts, it);
        return cur.add(n, texts, gsdml_item_text_ids(it)[0], true);
    }
    bool kind(gsdml_kind k) { return item(gsdml_fixed_item(k, c)); }
};

} // namespace

bool gsdml_write_module_list(gsdml_cursor& cur, const device_config& c, int pid_loops, bool channel_control,
                             const gsdml_rtu_poll& poll, bool empty)
{
    // With nothing planned, not even the ModuleList tags are written, and the cursor's state is
    // returned as it was.
    if (empty)
        return cur.ok();
    const auto pio = cfg_profi_io(c);
    const uint8_t type = pio.u8(PIO_DEVICE_TYPE);
    const unsigned rtu = gsdml_rtu_count(c);
    list_writer w{cur, c};

    cur.line(12, "<ModuleList>");
    // 1..3. The device's own channels.
    if (pio.u8(PIO_DI_COUNT)) w.kind(K::di);
    if (pio.u8(PIO_DO_COUNT)) w.kind(K::do_);
    if (pio.u8(PIO_AI_COUNT)) w.kind(K::ai);
    // The AO count decides whether the item exists, but when gsdml_pid_variant returns true the
    // item is the AQ_IN kind instead of AO.
    if (pio.u8(PIO_AO_COUNT)) w.kind(gsdml_pid_variant(c) ? K::aq_in : K::ao);
    if (pio.u8(PIO_TI_COUNT)) w.kind(K::ti);
    // 4. Pulse inputs, 5. weighing.
    if (pio.u8(PIO_PULSE_COUNT)) {
        w.kind(K::plus_stat);
        w.kind(K::plus_cnnt);
        w.kind(K::plus_mode);
    }
    if (pio.u8(PIO_WEIGH_COUNT)) {
        w.kind(K::wh);
        // Both sequences follow WH. The W4 sequence adds the WHIN items and uses a sample item of
        // fixed length 4 instead of one sized by the weighing count.
        if (type == DEVICE_TYPE_W4)
            for (gsdml_kind k : weighing_w4) w.kind(k);
        else
            for (gsdml_kind k : weighing) w.kind(k);
    }
    // 6. PID loops.
    for (int i = 0; i < pid_loops; ++i) {
        w.item(gsdml_pid_sv_item(i));
        w.item(gsdml_pid_mode_item(i));
    }
    // 7. Modbus RTU: the poll modules, or one module per channel.
    if (poll.polling) {
        if (poll.in_bytes) w.item(gsdml_rtu_poll_item(0, poll.in_bytes));
        if (poll.out_bytes) w.item(gsdml_rtu_poll_item(1, poll.out_bytes));
    } else {
        // This loop and the two below stop as soon as the cursor reports a failure. Channel i
        // registers the ID ending in i + 1, the same number its M-family TextIds carry.
        for (unsigned i = 0; i < rtu && cur.ok(); ++i) {
            int texts = 0;
            const int n = gsdml_write_module_rtu_channel(cur.body(), cur.text(), &texts, c, static_cast<int>(i));
            cur.add(n, texts, c_format("RK7300_MOD_ID_%u", i + 1), true);
        }
    }
    // 8. Channel disable.
    if (channel_control && rtu) w.kind(K::moddis);
    // 9. Local expansion slots, 10. network modules.
    bool any_local = false, any_network = false;
    for (size_t s = 0; s < MEXT_SLOTS && cur.ok(); ++s) {
        const uint8_t code = pio.u8(PIO_MEXT_TYPES + s);
        if (code == 0)
            continue;
        any_local = true;
        int texts = 0;
        const int n = gsdml_write_expansion_slot(cur.body(), cur.text(), &texts, static_cast<int>(s), code);
        cur.add(n, texts, c_format("RK7300_MEXT%zu", s + 1));
    }
    for (size_t e = 0; e < NET_MODULE_COUNT && cur.ok(); ++e) {
        const const_net_module_entry entry = cfg_net_module(c, e);
        // Only entry types 1..63 count as fitted network modules; 0 and anything above 63 are
        // skipped.
        if (entry.type() < 1 || entry.type() > 63)
            continue;
        any_network = true;
        int texts = 0;
        const int n = gsdml_write_network_module(cur.body(), cur.text(), &texts, entry, static_cast<int>(e));
        cur.add(n, texts, c_format("NNMEXT%zu", e + 1));
    }
    // 11. Alarm, 12. network-module status.
    if (any_local || rtu) w.kind(K::alarm);
    if (any_network) w.kind(K::nmext_stat);
    cur.line(12, "</ModuleList>");
    return cur.ok();
}
