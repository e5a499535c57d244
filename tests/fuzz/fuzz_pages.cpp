// The three settings pages over any 6618-byte image (headless): a load then
// a store changes no byte outside the fields the pages own, and a second
// load and store changes nothing more (what one round wrote, the next one
// reads back as it is).
#include <vector>

#include "config/config_workspace.h"
#include "frontend/files/settings_files.h"
#include "link/device_list.h"
#include "link/incoming_server.h"
#include "link/search.h"
#include "link/search_view.h"
#include "link/worker_ctx.h"
#include "frontend/main/rovd_route_main.h"
#include "platform/files/files.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct span {
    size_t off, len;
};

// Image bytes some page shows and stores.
std::vector<bool> page_owned_bytes()
{
    std::vector<bool> mask(DEVICE_CONFIG_SIZE, false);
    auto mark = [&](span s) {
        for (size_t i = 0; i < s.len; ++i)
            mask.at(s.off + i) = true;
    };
    constexpr size_t P = PROFI_IO_SECTION;
    const span fields[] = {
        // Basic settings page.
        {CFG_NAME, CFG_NAME_SIZE},
        {CFG_PN_PORT, 1},
        {CFG_FLAG_401, 1},
        {CFG_MAC_FILTER_COUNT, 1},
        {CFG_MAC_FILTER, CFG_MAC_FILTER_STRIDE * CFG_MAC_FILTER_SLOTS},
        {CFG_BW_IN, CFG_BW_PORTS},
        {CFG_BW_OUT, CFG_BW_PORTS},
        // IP settings page: mode, address, mask, gateway, DNS, DHCP server and pool.
        {CFG_IP_MODE, 1},
        {CFG_IP_ADDR, 12},
        {CFG_DNS_MODE, 1},
        {CFG_DNS1, 8},
        {CFG_DHCP_SERVER, 1},
        {CFG_DHCP_POOL_FIRST, 8},
        // PROFINET-IO page.
        {P + PIO_FIELDBUS_ENABLE, 1},
        {P + PIO_COM1 + 1, SERIAL_PORT_SETTINGS_SIZE - 1}, // not the port-number byte
        {P + PIO_DEVICE_TYPE, 1},
        {P + PIO_NET_MODE, 1},
        {P + PIO_TC_TYPE, 1},
        {P + PIO_RTU_COUNT, 2},
        {P + PIO_RTU_CHANNELS, RTU_CHANNEL_SIZE * RTU_CHANNEL_MAX}, // a stored row is cleared whole
        {P + PIO_MEXT_TYPES, MEXT_SLOTS},
        {P + PIO_MBTCP_ENABLE, 1},
        {P + PIO_MBTCP_PORT, 2},
        {P + PIO_MBTCP_UNIT, 1},
        {P + PIO_WEIGH_COUNT, 1},
        {P + PIO_RTU_TIMEOUT_MS, 2},
        {P + PIO_WEIGH_OUTPUT, 1},
        {P + PIO_DI_FILTER_MS, 1},
        {P + PIO_STREAM_CLOSE, 1},
        {P + PIO_AO_TYPE, 1},
        {P + PIO_PULSE_COUNT, 1},
        {P + PIO_IO_UPDATE_MS, 2},
        {P + PIO_IO_SAMPLE_MS, 2},
        {P + PIO_DI_COUNT, 5}, // DI, DO, AI, AO, TI counts
        {P + PIO_OUTPUT_CLOSE, 1},
        {P + PIO_COM2 + 1, SERIAL_PORT_SETTINGS_SIZE - 1},
        {P + PIO_AI_FILTER, FILTER_CHANNELS},
        {P + PIO_TI_FILTER, FILTER_CHANNELS},
        {P + PIO_MEXT_AI_FILTER, FILTER_CHANNELS * MEXT_SLOTS},
        {P + PIO_MEXT_TI_FILTER, FILTER_CHANNELS * MEXT_SLOTS},
        {P + PIO_COM1_TCP_PORT, 2},
        {P + PIO_COM2_TCP_PORT, 2},
    };
    for (span s : fields)
        mark(s);
    for (size_t k = 0; k < NET_MODULE_COUNT; ++k)
        mark({CFG_NET_MODULES + k * NET_MODULE_ENTRY_SIZE, NETM_RESERVED}); // name, type, address, mask
    return mask;
}

struct headless_dialog {
    adapter_table adapters;
    device_list devices;
    rovd_route_main* dlg = nullptr;
    headless_dialog()
    {
        ui::ensure_application();
        // Only a loopback adapter: nothing the dialog does leaves the machine.
        adapters.set_source([](std::vector<system_adapter>* out) {
            system_adapter lo;
            lo.description = "lo-fuzz";
            lo.gateway = 0x7F000001u;
            lo.addresses.push_back({0x7F000102u, 0xFFFFFF00u});
            out->assign(1, lo);
            return true;
        });
        dlg = new rovd_route_main(fuzz::scratch_dir()); // lives as long as the process
        dlg->search().adapters = &adapters;
        dlg->search().devices = &devices;
        dlg->search().cfg.wildcard_receiver = false;
        dlg->server().devices = &devices;
        dlg->create();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::unmasked_compare outside_pages(page_owned_bytes());
    static headless_dialog h;
    rovd_route_main& dlg = *h.dlg;
    device_config in;
    std::copy_n(data, std::min(size, DEVICE_CONFIG_SIZE), in.raw.begin());

    dlg.workspace().config = in;
    dlg.reload_pages();
    dlg.store_pages();
    const device_config once = dlg.workspace().config;
    if (const size_t i = outside_pages.first_difference(once.raw.data(), in.raw.data()); i != SIZE_MAX) {
        std::fprintf(stderr, "image byte %zu (P+%td) changed\n", i,
                     static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(PROFI_IO_SECTION));
        FUZZ_CHECK(false, "a load and store changed a byte no page owns");
    }

    dlg.reload_pages();
    dlg.store_pages();
    const device_config twice = dlg.workspace().config;
    if (twice.raw != once.raw)
        for (size_t i = 0; i < DEVICE_CONFIG_SIZE; ++i)
            if (twice.raw[i] != once.raw[i]) {
                std::fprintf(stderr, "image byte %zu (P+%td): %u after one round, %u after two\n", i,
                             static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(PROFI_IO_SECTION), once.raw[i],
                             twice.raw[i]);
                FUZZ_CHECK(false, "a second load and store changed the image again");
            }
    return 0;
}
