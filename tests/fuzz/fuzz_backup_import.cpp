// The XML backup import: any text (most seeds are generated descriptions).
// Only the fields the block names may change: everything else of the image,
// the serial-channel table and the PID block keep every byte; a text
// without both markers changes nothing at all.
#include <random>
#include <vector>

#include "config/config_records.h"
#include "config/config_workspace.h"
#include "export/backup/backup_block.h"
#include "export/backup/backup_import.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct span {
    size_t off, len;
};

// The image bytes the block carries (image offsets).
std::vector<bool> importable_bytes()
{
    std::vector<bool> mask(DEVICE_CONFIG_SIZE, false);
    auto mark = [&](span s) {
        for (size_t i = 0; i < s.len; ++i)
            mask.at(s.off + i) = true;
    };
    constexpr size_t P = PROFI_IO_SECTION;
    const span image_fields[] = {
        {CFG_NAME, CFG_NAME_SIZE},
        {P + PIO_DEVICE_TYPE, 1},
        {P + PIO_MEXT_TYPES, MEXT_SLOTS},
        {P + PIO_MBTCP_ENABLE, 1},
        {P + PIO_MBTCP_PORT, 2},
        {P + PIO_MBTCP_UNIT, 1},
        {P + PIO_DI_FILTER_MS, 1},
        {P + PIO_AO_TYPE, 1},
        {P + PIO_AO_TYPE2, 1},
        {P + PIO_IO_UPDATE_MS, 2},
        {P + PIO_IO_SAMPLE_MS, 2},
        {P + PIO_AI_FILTER, FILTER_CHANNELS},
        {P + PIO_TI_FILTER, FILTER_CHANNELS},
        {P + PIO_MEXT_AI_FILTER, FILTER_CHANNELS * MEXT_SLOTS},
        {P + PIO_MEXT_TI_FILTER, FILTER_CHANNELS * MEXT_SLOTS},
        {P + PIO_RTU_TIMEOUT_MS, 2},
        {P + PIO_OUTPUT_CLOSE, 1},
        {P + PIO_STREAM_CLOSE, 1},
        // COM1 and COM2 without their port-number byte, and their TCP ports.
        {P + PIO_COM1 + 1, SERIAL_PORT_SETTINGS_SIZE - 1},
        {P + PIO_COM2 + 1, SERIAL_PORT_SETTINGS_SIZE - 1},
        {P + PIO_COM1_TCP_PORT, 2},
        {P + PIO_COM2_TCP_PORT, 2},
        // The STATION line's two bytes.
        {P + PIO_STATION_HIGH, 1},
        {P + PIO_STATION_LOW, 1},
        {P + PIO_RTU_COUNT, 2},
    };
    for (span s : image_fields)
        mark(s);
    // RTU channels: every field, not the two reserved bytes.
    for (size_t k = 0; k < RTU_CHANNEL_MAX; ++k) {
        const size_t base = P + PIO_RTU_CHANNELS + k * RTU_CHANNEL_SIZE;
        mark({base, RTU_RESERVED});
        mark({base + RTU_NAME, RTU_NAME_SIZE});
    }
    // Network modules: name, type, address, mask; not the reserved tail.
    for (size_t k = 0; k < NET_MODULE_COUNT; ++k)
        mark({CFG_NET_MODULES + k * NET_MODULE_ENTRY_SIZE, NETM_RESERVED});
    return mask;
}

template <size_t N>
void fill_random(le_block<N>& b, std::mt19937& rng)
{
    for (uint8_t& x : b.raw)
        x = static_cast<uint8_t>(rng());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::unmasked_compare outside_block(importable_bytes());
    // A workspace where every byte is telling: no field holds its default.
    static const config_workspace current = [] {
        config_workspace ws;
        std::mt19937 rng(20);
        fill_random(ws.config, rng);
        fill_random(ws.serial_channels, rng);
        fill_random(ws.pid, rng);
        return ws;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const backup_import_result r = import_backup_xml(text, current);
    FUZZ_CHECK(r.ws.serial_channels == current.serial_channels, "the serial-channel table changed");
    FUZZ_CHECK(r.ws.pid == current.pid, "the PID block changed");
    if (r.status != backup_import_status::ok) {
        FUZZ_CHECK(r.ws.config == current.config, "a text without the block changed the image");
        return 0;
    }
    if (const size_t i = outside_block.first_difference(r.ws.config.raw.data(), current.config.raw.data());
        i != SIZE_MAX) {
        std::fprintf(stderr, "image byte %zu (P+%td) changed\n", i,
                     static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(PROFI_IO_SECTION));
        FUZZ_CHECK(false, "the import wrote a field the block does not name");
    }
    return 0;
}
