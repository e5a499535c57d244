#include "tests/sim/sim_fleet.h"

#include "tests/sim/sim_address.h"

namespace sim {

bool fleet::start(std::string_view key, size_t count, uint16_t port, bool keep_bytes)
{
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
    for (auto& m : members_)
        m->port.stop();
    members_.clear();
}

std::vector<uint32_t> fleet::codes(size_t i) const
{
    std::vector<uint32_t> out;
    for (const bytes& f : members_[i]->rec.frames())
        if (f.size() >= 4)
            out.push_back(get_le32(f.data()));
    return out;
}

} // namespace sim
