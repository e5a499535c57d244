/*
 * Runs several simulated devices, each with its own device, recorder and command port, and can
 * move chosen ones to the address in their settings image after a restart. move_on_restart()
 * registers a mover and starts a single watcher thread. watch() polls every 10 ms under mu_ and
 * spots new restarts through device snapshots. After RESTART_DOWN it stops that port and starts it
 * again at the new address. stop() ends the watcher before stopping any port.
 */
#include "tests/sim/sim_fleet.h"

#include "tests/sim/sim_address.h"

namespace sim {

bool fleet::start(std::string_view key, size_t count, uint16_t port, bool keep_bytes)
{
    // A failure returns at once, and members already started stay in members_ until stop().
    for (size_t i = 0; i < count; ++i) {
        auto m = std::make_unique<fleet_member>();
        m->rec.set_keep_bytes(keep_bytes);
        // One key per member: each takes the first address free for it.
        if (!m->port.start(std::string(key) + "#" + std::to_string(i), port))
            return false;
        m->address = ip_text(m->port.address());
        members_.push_back(std::move(m));
    }
    return true;
}

void fleet::stop()
{
    stop_ = true;
    if (watcher_.joinable())
        watcher_.join();
    movers_.clear();
    stop_ = false;
    for (auto& m : members_)
        m->port.stop();
    members_.clear();
}

void fleet::move_on_restart(size_t i)
{
    std::lock_guard<std::mutex> g(mu_);
    // The current restart count is the baseline, so only restarts after this call trigger a move.
    movers_.push_back({i, members_[i]->dev.snapshot().restarts});
    if (!watcher_.joinable())
        watcher_ = std::thread([this] { watch(); });
}

std::string fleet::address(size_t i) const
{
    std::lock_guard<std::mutex> g(mu_);
    return members_[i]->address;
}

void fleet::watch()
{
    using clock = std::chrono::steady_clock;
    while (!stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> g(mu_);
        for (mover& m : movers_) {
            fleet_member& f = *members_[m.member];
            const device_state st = f.dev.snapshot();
            const auto now = clock::now();
            if (st.restarts > m.restarts_seen) {
                // It answered the restart; it goes down a moment later.
                m.restarts_seen = st.restarts;
                m.due = now + RESTART_DOWN;
                // Reads the address from image bytes 50..53, most significant first, e.g. 127 0 1
                // 9 gives 127.0.1.9.
                m.to = uint32_t{st.image[DEVICE_IMAGE_ADDRESS_AT]} << 24 |
                       uint32_t{st.image[DEVICE_IMAGE_ADDRESS_AT + 1]} << 16 |
                       uint32_t{st.image[DEVICE_IMAGE_ADDRESS_AT + 2]} << 8 | st.image[DEVICE_IMAGE_ADDRESS_AT + 3];
                m.give_up = m.due + std::chrono::seconds(MOVE_SECONDS);
            }
            if (m.due == clock::time_point{} || now < m.due)
                continue;
            // Keeps the port the member listened on; a port of 0 falls back to COMMAND_PORT.
            const uint16_t port = f.port.address().port ? f.port.address().port : COMMAND_PORT;
            if (!f.address.empty()) {
                f.port.stop(); // down: every connection ends with it
                f.address.clear();
            }
            // Up again where its settings say, once nothing else holds it.
            if (f.port.start_at(ipv4_endpoint(m.to, port))) {
                f.address = ip_text(f.port.address());
                m.due = {};
            } else if (now >= m.give_up) {
                m.due = {}; // it stays down, as a device whose address is taken would
            }
        }
    }
}

std::vector<uint32_t> fleet::codes(size_t i) const
{
    std::vector<uint32_t> out;
    // Frames shorter than a code word are skipped.
    for (const bytes& f : members_[i]->rec.frames())
        if (f.size() >= 4)
            out.push_back(get_le32(f.data()));
    return out;
}

} // namespace sim
