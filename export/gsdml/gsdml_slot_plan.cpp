/*
 * Turns a device configuration into the ordered list of ModuleItem IDs that the UseableModules
 * element fixes one per slot, and writes either that list or one network module's references as
 * ModuleItemRef lines. gsdml_slot_plan does all the deciding. The writers only number the IDs from
 * a given first slot, format every line into one string and hand it to put_fragment, so a fragment
 * lands whole or not at all.
 */
#include "export/gsdml/gsdml_slot_plan.h"

#include <algorithm>

#include "export/gsdml/gsdml_family.h"
#include "export/gsdml/gsdml_modules.h"
#include "export/xml/xml_text.h"
#include "config/device_config_layout.h"
#include "platform/text/text.h"

namespace {

constexpr uint8_t DEVICE_TYPE_W4 = 56; // RK7309W4: the fourteen-slot weighing order

const char* const weighing_slots[] = {
    "RK7300_WH_ID",     "RK7300_WH_SAMP_ID", "RK7300_WH_MOD_ID",  "RK7300_WH_CHNL_ID",       "RK7300_WH_MAX_ID",
    "RK7300_WH_MIN_ID", "RK7300_WH_RNG_ID",  "RK7300_WH_ZERO_ID", "RK7300_WH_STABLE_RNG_ID", "RK7300_WH_STABLE_ID",
};
const char* const weighing_slots_w4[] = {
    "RK7300_WH_ID",      "RK7300_WH_CHNL_ID",  "RK7300_WH_SAMP_ID",  "RK7300_WHIN_MAX_ID",      "RK7300_WHIN_MIN_ID",
    "RK7300_WHIN_RNG_ID", "RK7300_WHIN_STEADY_ID", "RK7300_WH_MOD_ID", "RK7300_WH_MAX_ID",  "RK7300_WH_MIN_ID",
    "RK7300_WH_RNG_ID",  "RK7300_WH_ZERO_ID",  "RK7300_WH_STABLE_RNG_ID", "RK7300_WH_STABLE_ID",
};

// Takes only the first text ID of each item, so every item yields exactly one slot.
void add_ids(std::vector<std::string>& plan, const std::vector<gsdml_item>& items)
{
    for (const gsdml_item& item : items)
        plan.push_back(gsdml_item_text_ids(item)[0]);
}

// True as soon as one of the local expansion type codes is non-zero; together with the RTU
// channels this decides whether the alarm slot is planned.
bool any_local_slot(const const_profi_io_section& pio)
{
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        if (pio.u8(PIO_MEXT_TYPES + s) != 0)
            return true;
    return false;
}

// Entry types 1..63 count as present network modules; 0 and anything above 63 are skipped.
bool is_network_module(uint16_t type)
{
    return type >= 1 && type <= 63;
}

// Slots run on from first_slot: three IDs written from slot 12 land in 12, 13 and 14. The result
// of put_fragment is returned unchanged, -1 when the lines do not fit.
int write_refs(gsdml_room body, const std::vector<std::string>& ids, int first_slot)
{
    std::string b;
    for (size_t i = 0; i < ids.size(); ++i)
        gsdml_append_module_ref(b, ids[i], first_slot + static_cast<int>(i));
    return put_fragment(body.pos, body.left, b);
}

// The slot count is stored before anything is written, so the caller gets it even when the element
// is left out as empty or does not fit.
int write_useable(gsdml_room body, const std::vector<std::string>& plan, int* slots)
{
    *slots = static_cast<int>(plan.size());
    if (plan.empty())
        return 0;
    std::string b;
    append_line(b, 20, "<UseableModules>");
    for (size_t i = 0; i < plan.size(); ++i)
        gsdml_append_module_ref(b, plan[i], static_cast<int>(i) + 1);
    append_line(b, 20, "</UseableModules>");
    return put_fragment(body.pos, body.left, b);
}

} // namespace

// Both conditions are needed: a type 70 device with PID enable 0 plans a plain AO slot and no PID
// loops.
bool gsdml_pid_variant(const device_config& c)
{
    const uint8_t type = cfg_profi_io(c).u8(PIO_DEVICE_TYPE);
    return (type == 70 || type == 71) && c.u8(CFG_PID_ENABLE) == 1;
}

int gsdml_pid_loops(const device_config& c, pid_table& pid)
{
    if (!gsdml_pid_variant(c))
        return 0;
    // The clamp writes into the caller's table, so building a plan can change the pid table it is
    // given.
    if (pid.count() > PID_ENTRY_COUNT)
        pid.set_count(PID_ENTRY_COUNT);
    return pid.count();
}

void gsdml_append_module_ref(std::string& out, std::string_view target, int slot)
{
    // Indent 24 nests the reference one level inside the UseableModules element, which is written
    // at 20.
    out.append(24, ' ');
    out.append("<ModuleItemRef ModuleItemTarget=\"");
    out.append(target);
    out.append(c_format("\" FixedInSlots=\"%d\"/>\r\n", slot));
}

std::vector<std::string> gsdml_slot_plan(const device_config& c, pid_table& pid, bool channel_control,
                                         const gsdml_rtu_poll& poll)
{
    // The order of the pushes below is the slot order, and moving a step renumbers every later
    // slot. Example: DI and DO counts set, a pulse count set, nothing else: DI goes in slot 1, DO
    // in 2 and the three pulse IDs in 3 to 5.
    const auto pio = cfg_profi_io(c);
    const uint8_t type = pio.u8(PIO_DEVICE_TYPE);
    const unsigned rtu = gsdml_rtu_count(c);
    std::vector<std::string> plan;

    // 1. The device's own channels; its AO slot comes before its TI slot.
    if (pio.u8(PIO_DI_COUNT)) plan.push_back("RK7300_DI_ID");
    if (pio.u8(PIO_DO_COUNT)) plan.push_back("RK7300_DO_ID");
    if (pio.u8(PIO_AI_COUNT)) plan.push_back("RK7300_AI_ID");
    if (pio.u8(PIO_AO_COUNT)) plan.push_back(gsdml_pid_variant(c) ? "RK8800_AQ_IN_ID" : "RK7300_AO_ID");
    if (pio.u8(PIO_TI_COUNT)) plan.push_back("RK7300_TI_ID");
    // 2. Weighing, 3. pulse inputs.
    if (pio.u8(PIO_WEIGH_COUNT)) {
        if (type == DEVICE_TYPE_W4)
            plan.insert(plan.end(), std::begin(weighing_slots_w4), std::end(weighing_slots_w4));
        else
            plan.insert(plan.end(), std::begin(weighing_slots), std::end(weighing_slots));
    }
    if (pio.u8(PIO_PULSE_COUNT))
        plan.insert(plan.end(), {"RK7300_PLUS_STAT_ID", "RK7300_PLUS_CNNT_ID", "RK7300_PLUS_MODE_ID"});
    // 4. PID loops, two slots each.
    const int loops = gsdml_pid_loops(c, pid);
    // Two loops give RK8800_SV_Kp_Ki_KD_0_ID and RK8800_Mode_SCH_QCH_0_ID, then the same pair with
    // 1.
    for (int i = 0; i < loops; ++i) {
        plan.push_back(c_format("RK8800_SV_Kp_Ki_KD_%d_ID", i));
        plan.push_back(c_format("RK8800_Mode_SCH_QCH_%d_ID", i));
    }
    // 5. Modbus RTU: the poll modules, or one module per channel.
    if (poll.polling) {
        // In polling mode the channel count plays no part: there is one input module and one
        // output module at most, each only when its byte total is non-zero.
        if (poll.in_bytes) plan.push_back("RK7300_MOD_ID_1");
        if (poll.out_bytes) plan.push_back("RK7300_MOD_ID_2");
    } else {
        // Without polling each channel gets its own module, numbered from 1: three channels give
        // RK7300_MOD_ID_1 to RK7300_MOD_ID_3.
        for (unsigned i = 0; i < rtu; ++i)
            plan.push_back(c_format("RK7300_MOD_ID_%u", i + 1));
    }
    // 6. Local expansion slots, 7. network modules (TI before AO inside them).
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        if (const mext_io_row* row = mext_io_counts(pio.u8(PIO_MEXT_TYPES + s)))
            add_ids(plan, gsdml_mext_items(static_cast<int>(s), row->counts, row->model));
    // any_network is set for every entry with a type 1..63, even one for which netx_io_counts
    // gives no counts and so adds no slots; the status slot still follows then.
    bool any_network = false;
    for (size_t n = 0; n < NET_MODULE_COUNT; ++n) {
        const uint16_t net_type = cfg_net_module(c, n).type();
        gsdml_io_counts counts;
        any_network |= is_network_module(net_type);
        if (is_network_module(net_type) && netx_io_counts(net_type, &counts))
            add_ids(plan, gsdml_netx_items(static_cast<int>(n), counts, {}));
    }
    // 8..10. Channel disable, alarm, network-module status.
    if (channel_control && rtu) plan.push_back("RK7300_MODDIS_ID");
    // The alarm slot comes with any local expansion type or any RTU channel; network modules alone
    // do not bring it.
    if (any_local_slot(pio) || rtu) plan.push_back("RK7300_ALARM_ID");
    if (any_network) plan.push_back("RK7300_NMEXT_STAT_ID");
    return plan;
}

// On a shortage next_slot stays at first_slot, so a failed write takes up no slots.
int gsdml_write_net_module_refs(int first_slot, gsdml_room body, int n, const gsdml_io_counts& counts, int* next_slot)
{
    std::vector<std::string> ids;
    add_ids(ids, gsdml_netx_items(n, counts, {}));
    const int written = write_refs(body, ids, first_slot);
    *next_slot = written < 0 ? first_slot : first_slot + static_cast<int>(ids.size());
    return written;
}

int gsdml_write_useable_modules(gsdml_room body, const device_config& c, bool channel_control,
                                const gsdml_rtu_poll& poll, int* slots)
{
    // Families 0, 1 and 3 never take the PID steps, so no table is needed.
    pid_table unused{};
    // The plan is built afresh here, so the stored slot count and the written element match what
    // gsdml_slot_plan gives for the same inputs.
    return write_useable(body, gsdml_slot_plan(c, unused, channel_control, poll), slots);
}

int gsdml_write_useable_modules_pid(gsdml_room body, const device_config& c, pid_table& pid, bool channel_control,
                                    const gsdml_rtu_poll& poll, int* slots)
{
    // Unlike the plain variant, this one can clamp the caller's table as a side effect.
    return write_useable(body, gsdml_slot_plan(c, pid, channel_control, poll), slots);
}
