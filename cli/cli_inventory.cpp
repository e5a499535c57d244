// rovd inventory: for each device, up to N at once, its MAC, address, name,
// firmware version, device type and the CRC of its settings image, one row
// per device in the order given; a device that fails is a row with the
// status text that says why.
#include "cli/cli_inventory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "cli/cli_commission.h"
#include "cli/cli_device.h"
#include "cli/cli_fleet.h"
#include "cli/cli_search.h"
#include "cli/cli_status.h"
#include "cli/cli_targets.h"
#include "cli/cli_table.h"
#include "cli/cli_text.h"
#include "config/image_fields.h"
#include "link/command_link.h"
#include "platform/bytes/crc16.h"
#include "ops/image_ops.h"
#include "platform/files/files.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

constexpr long INVENTORY_MAX_JOBS = 64;
constexpr long INVENTORY_DEFAULT_JOBS = 8;
// Each device's overall limit. Its own waits end sooner (a silent device
// fails after the login query's and the read's time-outs); this bounds a
// device that keeps every wait alive by trickling bytes.
constexpr auto DEVICE_LIMIT = std::chrono::seconds(40);
constexpr const char* ARP_TABLE = "/proc/net/arp";
constexpr size_t ARP_TABLE_MAX_BYTES = size_t{1} << 20;

struct inventory_row {
    std::string mac, address, name, version, device_type, crc; // empty: not known
    bool ok = false;
    std::string status; // OPS_TEXT_READ_OK, or the text of the failure
};

std::string neighbour_mac(uint32_t addr)
{
    std::string text;
    mac_address mac{};
    if (!read_file_bytes(ARP_TABLE, &text, ARP_TABLE_MAX_BYTES) || !arp_table_mac(text, addr, &mac))
        return {};
    return mac_text(mac);
}

bool known_mac(const mac_address& m)
{
    return std::any_of(m.begin(), m.end(), [](uint8_t b) { return b != 0; });
}

inventory_row inventory_one(const device_record& dev, password_source& pw, const link_running* running)
{
    inventory_row row;
    row.address = ipv4_text(dev.info.ipv4());
    row.name = dev.info.name();
    // The image and the version over one connection and one login.
    cli_session s(dev, pw, running);
    const image_read_result img = s.ops().read_image();
    if (known_mac(dev.info.mac()))
        row.mac = mac_text(dev.info.mac());
    else if (dev.mode == DEVICE_MODE_LOCAL)
        row.mac = neighbour_mac(dev.info.ipv4()); // known once the connection was tried
    if (!img.ok) {
        row.status = s.failure_text(img.status);
        return row;
    }
    if (row.name.empty())
        row.name = std::string(img.image.name());
    if (const image_field* f = find_image_field("profinet.device_type"))
        row.device_type = field_show(f->rule, img.image.raw.data() + f->offset);
    // crc16_modbus gives its bytes in the order the devices carry them;
    // the row shows the CRC-16/MODBUS value itself, as any CRC tool prints it.
    const uint16_t carried = crc16_modbus(img.image.raw.data(), img.image.raw.size());
    row.crc = c_format("%04X", static_cast<unsigned>(((carried & 0xFF) << 8) | (carried >> 8)));
    const op_result ver = s.ops().read_version();
    if (!ver.ok) {
        row.status = s.failure_text(ver.status);
        return row;
    }
    row.version = ver.status;
    row.ok = true;
    row.status = OPS_TEXT_READ_OK;
    return row;
}

// Ends each device's waits at its overall limit: the operations poll their
// running word, and this sets it to 0 once the device's time is up.
class device_deadlines {
public:
    explicit device_deadlines(size_t count) : slots_(new slot[count]), count_(count)
    {
        watcher_ = std::thread([this] { watch(); });
    }
    ~device_deadlines()
    {
        {
            std::lock_guard<std::mutex> g(mu_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    const link_running* start(size_t i)
    {
        slots_[i].due_ms.store(now_ms() + std::chrono::duration_cast<std::chrono::milliseconds>(DEVICE_LIMIT).count());
        return &slots_[i].running;
    }
    void finish(size_t i) { slots_[i].due_ms.store(0); }

private:
    struct slot {
        link_running running{1};
        std::atomic<long long> due_ms{0}; // 0: not running
    };
    static long long now_ms()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void watch()
    {
        std::unique_lock<std::mutex> g(mu_);
        while (!done_) {
            const long long now = now_ms();
            for (size_t i = 0; i < count_; ++i) {
                const long long due = slots_[i].due_ms.load();
                if (due != 0 && now >= due)
                    slots_[i].running.store(0);
            }
            // The waits poll their running word every 100 ms; a limit seen
            // 50 ms late is soon enough. The end of the run wakes it at once.
            wake_.wait_for(g, std::chrono::milliseconds(50), [this] { return done_; });
        }
    }

    std::unique_ptr<slot[]> slots_;
    size_t count_;
    std::mutex mu_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread watcher_;
};

// One CSV cell (RFC 4180): quoted when it holds a comma, a quote or a line end.
std::string csv_cell(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string o = "\"";
    for (char c : s)
        o += c == '"' ? std::string("\"\"") : std::string(1, c);
    return o + "\"";
}

std::string json_or_null(const std::string& s) { return s.empty() ? "null" : json_quote(s); }

std::string shown_or_dash(const std::string& s) { return s.empty() ? "-" : escaped_text(s); }

void print_rows(const std::vector<inventory_row>& rows, bool all_ok, const cli_args& a, cli_io& io)
{
    if (a.json) {
        io.out << "{\"ok\": " << (all_ok ? "true" : "false") << ", \"devices\": [";
        for (size_t i = 0; i < rows.size(); ++i) {
            const inventory_row& r = rows[i];
            io.out << (i ? ",\n" : "\n") << "{\"mac\": " << json_or_null(r.mac)
                   << ", \"address\": " << json_quote(r.address) << ", \"name\": " << json_or_null(r.name)
                   << ", \"version\": " << json_or_null(r.version)
                   << ", \"device_type\": " << json_or_null(r.device_type) << ", \"crc\": " << json_or_null(r.crc)
                   << ", \"ok\": " << (r.ok ? "true" : "false") << ", \"status\": " << json_quote(shown_status(r.status))
                   << ", \"status_code\": " << json_quote(status_code(r.status)) << "}";
        }
        io.out << (rows.empty() ? "]}\n" : "\n]}\n");
    } else if (a.csv) {
        io.out << "mac,address,name,version,device_type,crc,ok,status,status_code\r\n";
        for (const inventory_row& r : rows)
            io.out << csv_cell(r.mac) << ',' << r.address << ',' << csv_cell(r.name) << ',' << csv_cell(r.version)
                   << ',' << csv_cell(r.device_type) << ',' << r.crc << ',' << (r.ok ? "1" : "0") << ','
                   << csv_cell(shown_status(r.status)) << ',' << status_code(r.status) << "\r\n";
    } else {
        // The columns of the CSV file, in its order (its ok column is the
        // status here).
        std::vector<std::vector<std::string>> table{{"mac", "address", "name", "version", "device_type", "crc", "status"}};
        for (const inventory_row& r : rows)
            table.push_back({shown_or_dash(r.mac), r.address, shown_or_dash(r.name), shown_or_dash(r.version),
                             shown_or_dash(r.device_type), shown_or_dash(r.crc), shown_text(r.status)});
        io.out << text_table(table);
    }
}

} // namespace

bool arp_table_mac(std::string_view proc_net_arp, uint32_t addr, mac_address* out)
{
    const std::string want = ipv4_text(addr);
    std::istringstream in{std::string(proc_net_arp)};
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string ip, hw_type, flags, hw;
        if (!(f >> ip >> hw_type >> flags >> hw) || ip != want)
            continue;
        mac_address mac{};
        // Flags are "0x2" for a complete entry, "0x0" while the kernel still asks.
        const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if ((bits & 0x2) == 0 || !parse_mac_text(hw, &mac) || !known_mac(mac))
            continue;
        *out = mac;
        return true;
    }
    return false;
}

int inventory_of(const std::vector<device_record>& devices, const cli_args& a, cli_io& io)
{
    int64_t jobs = INVENTORY_DEFAULT_JOBS;
    if (a.jobs && (!c_parse_int64(*a.jobs, &jobs) || jobs < 1 || jobs > INVENTORY_MAX_JOBS))
        return usage_error(io, "--jobs takes a number from 1 to " + std::to_string(INVENTORY_MAX_JOBS));
    if (a.csv && a.json)
        return usage_error(io, "--csv and --json: choose one");
    std::vector<inventory_row> rows(devices.size());
    password_source pw(a);
    {
        device_deadlines limits(devices.size());
        run_jobs(static_cast<size_t>(jobs), devices.size(), [&](size_t i) {
            rows[i] = inventory_one(devices[i], pw, limits.start(i));
            limits.finish(i);
        });
    }
    const bool all_ok = std::all_of(rows.begin(), rows.end(), [](const inventory_row& r) { return r.ok; });
    print_rows(rows, all_ok, a, io);
    return all_ok ? ROVD_EXIT_OK : ROVD_EXIT_FAILED;
}

int run_inventory(const cli_args& a, cli_io& io)
{
    const char* usage = "usage: rovd inventory ADDRESS... | --search | --targets FILE.csv [--jobs N] [--csv|--json]";
    const int sources = !a.operands.empty() + a.search + a.targets.has_value();
    if (sources != 1)
        return usage_error(io, usage);
    std::vector<std::string> addresses = a.operands;
    std::vector<device_record> devices;
    if (a.targets) {
        std::string text, error;
        if (!read_file_bytes(utf8_path(*a.targets), &text, TARGETS_MAX_BYTES + 1))
            return usage_error(io, *a.targets + ": cannot read the file");
        if (!parse_target_addresses(text, &addresses, &error))
            return usage_error(io, *a.targets + ": " + error);
    }
    for (const std::string& text : addresses) {
        device_record d;
        std::string why;
        if (!device_of(text, &d, &why))
            return usage_error(io, why);
        devices.push_back(d);
    }
    if (a.search) {
        if (const int rc = search_devices(a, io, &devices); rc != ROVD_EXIT_OK)
            return rc;
        if (devices.empty()) {
            io.err << "rovd: no device answered the search\n";
            return ROVD_EXIT_FAILED;
        }
    }
    return inventory_of(devices, a, io);
}
