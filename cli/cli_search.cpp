// rovd search: the window's Search button without the window. The search
// threads of link/ run as they do for the main dialog; their posted calls
// are drained here on the main thread, which plays the user-interface
// thread of the view contract.
#include "cli/cli_search.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

#include "cli/cli_device.h"
#include "cli/cli_text.h"
#include "cli/cli_view.h"
#include "link/adapters.h"
#include "link/search.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

// The search takes 40 rounds 100 ms apart, the sender may wait 5 s for the
// receiver and the receiver 1 s more for its last wait: a search that has
// not ended after this long is stopped, so the command always returns.
constexpr auto SEARCH_LIMIT = std::chrono::seconds(30);

class cli_search_view final : public cli_queue_view {
public:
    explicit cli_search_view(cli_io& io, bool confirmed) : io_(io), confirmed_(confirmed) {}

    // Runs the posted calls until done() holds and nothing is queued, or
    // until `deadline`. Returns done().
    bool drain_until(const std::function<bool()>& done, clock_type::time_point deadline)
    {
        for (;;) {
            // The threads end without posting: look again every few ms.
            if (run_next(std::min(deadline, clock_type::now() + std::chrono::milliseconds(20))))
                continue;
            if (done() && queue_empty())
                return true;
            if (clock_type::now() >= deadline)
                return false;
        }
    }

    void devices_cleared() override { found.clear(); }
    void devices_found(const std::vector<device_record>& recs) override
    {
        found.insert(found.end(), recs.begin(), recs.end());
    }
    void remote_device_gone(const mac_address&) override {}

    // The command line shows no progress bar: the search's end is its output.
    void status_text(const std::string& text) override { io_.err << "rovd: " << text << "\n"; }

    // The warning before an assignment: --yes answers it, else the terminal
    // (the command refused earlier when there is none).
    bool confirm(const std::string& caption, const std::string& text) override
    {
        if (confirmed_)
            return true;
        io_.err.flush();
        // The caption is the adapter's label; the warning is translated whole.
        declined = !ask_yes(caption + "\n" + shown_text(text));
        return !declined;
    }

    void server_start_enabled(bool) override {}
    void server_stop_enabled(bool) override {}
    void server_port_enabled(bool) override {}
    std::string server_port_text() override { return {}; }

    std::vector<device_record> found;
    bool declined = false; // the warning was answered no: the search did not start

private:
    cli_io& io_;
    bool confirmed_;
};

std::string adapter_list(const adapter_snapshot& snap)
{
    std::string out;
    for (size_t i = 1; i < snap.entries.size(); ++i)
        out += (i > 1 ? ", " : "") + ipv4_text(snap.entries[i].addr);
    return out.empty() ? "none" : out;
}

// The system's adapters with only the one at `addr` left (its other
// addresses too): the search request then leaves from that adapter alone.
adapter_source only_adapter(uint32_t addr)
{
    return [addr](std::vector<system_adapter>* out) {
        std::vector<system_adapter> all;
        if (!system_adapter_source(&all))
            return false;
        out->clear();
        for (system_adapter& a : all)
            for (const system_adapter::address& ad : a.addresses)
                if (ad.addr == addr) {
                    system_adapter one = a;
                    one.addresses = {ad};
                    out->push_back(one);
                    return true;
                }
        return true;
    };
}

} // namespace

int search_devices(const cli_args& a, cli_io& io, std::vector<device_record>* found)
{
    found->clear();
    if (a.assign && !a.adapter)
        return usage_error(io, "--assign names no adapter: give --adapter ADDRESS");
    adapter_table adapters;
    adapter_snapshot snap = adapters.rebuild(0);
    int sel = 0;
    if (a.adapter) {
        uint32_t addr = 0;
        if (!parse_ipv4_strict(a.adapter->c_str(), &addr))
            return usage_error(io, "--adapter " + *a.adapter + ": not an IPv4 address");
        for (size_t i = 1; i < snap.entries.size() && sel == 0; ++i)
            if (snap.entries[i].addr == addr)
                sel = static_cast<int>(i);
        if (sel == 0)
            return usage_error(io, "--adapter " + *a.adapter + ": no adapter has this address (adapters: " +
                                       adapter_list(snap) + ")");
        if (!a.assign) {
            // A search from that adapter alone: nothing is assigned.
            adapters.set_source(only_adapter(addr));
            snap = adapters.rebuild(0);
            sel = 0;
        }
    }
    if (a.assign && !a.yes && !stdin_is_terminal())
        return usage_error(io, "not assigned: standard input is no terminal to confirm on; give --yes");
    // The selection the window's combo box would hold.
    adapters.rebuild(sel);

    cli_search_view view(io, a.yes);
    device_list devices;
    {
        search_context s;
        s.view = &view;
        s.devices = &devices;
        s.adapters = &adapters;
        on_search(s);
        const auto ended = [&] { return !s.rx_running.load() && !s.tx_running.load(); };
        if (!view.drain_until(ended, std::chrono::steady_clock::now() + SEARCH_LIMIT)) {
            search_stop(s);
            view.drain_until(ended, std::chrono::steady_clock::now() + std::chrono::seconds(2));
        }
    }
    if (view.declined) {
        io.err << "rovd: not assigned: nothing was sent\n";
        return ROVD_EXIT_FAILED;
    }
    *found = view.found;
    return ROVD_EXIT_OK;
}

int run_search(const cli_args& a, cli_io& io)
{
    if (!a.operands.empty())
        return usage_error(io, "usage: rovd search [--adapter ADDRESS] [--assign] [--yes] [--json]");
    std::vector<device_record> found;
    if (const int rc = search_devices(a, io, &found); rc != ROVD_EXIT_OK)
        return rc;
    if (a.json) {
        io.out << "[";
        for (size_t i = 0; i < found.size(); ++i)
            io.out << (i ? ",\n" : "\n") << "{\"mac\": " << json_quote(mac_text(found[i].info.mac()))
                   << ", \"address\": " << json_quote(ipv4_text(found[i].info.ipv4()))
                   << ", " << json_text_member("name", found[i].info.name()) << "}";
        io.out << (found.empty() ? "]\n" : "\n]\n");
    } else {
        for (const device_record& d : found)
            io.out << c_format("%-17s  %-15s  %s\n", mac_text(d.info.mac()).c_str(), ipv4_text(d.info.ipv4()).c_str(),
                               escaped_text(d.info.name()).c_str());
    }
    return ROVD_EXIT_OK;
}
