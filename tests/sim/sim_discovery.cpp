/*
 * Runs a UDP discovery responder on its own thread. run() sends queued replies that are due, waits
 * up to 20 ms for a datagram, and records each one it receives. For a search request it queues one
 * reply per identity after that identity's delay, and an assignment can change an identity's
 * address. Identities and the record share mu_, and cv_ wakes wait_for() callers after each
 * datagram. stop() joins the thread before releasing the socket, and the destructor calls it.
 */
#include "tests/sim/sim_discovery.h"

#include <algorithm>
#include <cstring>

#include "platform/net/net_stream.h"
#include "platform/net/sock_listen.h"
#include "tests/sim/sim_address.h"

namespace sim {

// Four little-endian words: 0x23467891, 0x2300ABD3, 0xC2E965EE, 0x79F3201C.
const std::array<uint8_t, 16> disc_magic = {0x91, 0x78, 0x46, 0x23, 0xD3, 0xAB, 0x00, 0x23,
                                            0xEE, 0x65, 0xE9, 0xC2, 0x1C, 0x20, 0xF3, 0x79};

namespace {

// Upper bound on the candidate addresses tried for one key before giving up.
constexpr unsigned ADDRESS_ATTEMPTS = 512;
// The poll interval also sets how finely reply delays are kept and about how long a stop request
// waits.
constexpr int POLL_MS = 20;

} // namespace

bytes disc_header(uint32_t word)
{
    // Builds the 20-byte header: the 16 magic bytes, then the word little-endian.
    bytes h(disc_magic.begin(), disc_magic.end());
    put_le32(h, word);
    return h;
}

bytes disc_reply_bytes(const disc_identity& id)
{
    // magic 0, word 16, address 20, unused 24..39, MAC 40, name 46..77, unused 78
    bytes r = disc_header(id.word ? *id.word : SIM_DISC_REPLY);
    // Padding to the full layout first lets the fields be written in place; the final resize then
    // cuts or pads to id.length, e.g. a length of 30 drops the MAC and the name.
    r.resize(79, 0);
    // The address is written most significant byte first, unlike the little-endian header word.
    r[20] = static_cast<uint8_t>(id.ip >> 24);
    r[21] = static_cast<uint8_t>(id.ip >> 16);
    r[22] = static_cast<uint8_t>(id.ip >> 8);
    r[23] = static_cast<uint8_t>(id.ip);
    std::copy(id.mac.begin(), id.mac.end(), r.begin() + 40);
    // Names longer than 32 bytes are cut to fit the field, and a name of exactly 32 bytes leaves
    // no terminating NUL.
    if (!id.name_field.empty())
        std::copy_n(id.name_field.begin(), std::min<size_t>(id.name_field.size(), 32), r.begin() + 46);
    else
        std::copy_n(id.name.begin(), std::min<size_t>(id.name.size(), 32), r.begin() + 46);
    // Flipping bit 0 of one magic byte makes word() return 0 for this reply.
    if (id.corrupt_magic_byte >= 0 && id.corrupt_magic_byte < 16)
        r[static_cast<size_t>(id.corrupt_magic_byte)] ^= 0x01;
    r.resize(id.length, 0);
    return r;
}

uint32_t disc_datagram::word() const
{
    // Needs the 16 magic bytes plus the 4-byte word; a shorter datagram or different magic yields
    // 0, which none of the named words uses.
    if (data.size() < 20 || !std::equal(disc_magic.begin(), disc_magic.end(), data.begin()))
        return 0;
    return get_le32(data.data() + 16);
}

disc_responder::~disc_responder()
{
    stop();
}

bool disc_responder::start(const ipv4_endpoint& addr)
{
    return start_bound(addr, nullptr);
}

bool disc_responder::start_bound(const ipv4_endpoint& addr, bool* address_taken)
{
    // On failure, address_taken, when given, separates a busy address from other bind errors;
    // start(key, port) relies on that to move on.
    sock_ = udp_bind_at(addr, address_taken);
    if (sock_ < 0)
        return false;
    // Port 0: the one the system chose.
    if (addr.port != 0 || !sock_local_endpoint(sock_, &addr_))
        addr_ = addr;
    // stop_ is reset so a stopped responder can start again, and the thread starts only after
    // sock_ and addr_ are set.
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

bool disc_responder::start(std::string_view key, uint16_t port)
{
    // Tries the candidates in order; only a taken address moves on to the next, and any other
    // failure ends the search at once.
    for (unsigned i = 0; i < ADDRESS_ATTEMPTS; ++i) {
        bool taken = false;
        if (start_bound(ipv4_endpoint(address_candidate(key, i), port), &taken))
            return true;
        if (!taken)
            return false;
    }
    return false;
}

void disc_responder::stop()
{
    // The thread sees stop_ within one poll interval. The socket is released only after the join,
    // so run() is not using it when it closes.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (sock_ >= 0)
        sock_release(sock_);
    // -1 marks no socket, so a second stop(), e.g. from the destructor, releases nothing twice.
    sock_ = -1;
}

void disc_responder::add_identity(const disc_identity& id)
{
    std::lock_guard<std::mutex> g(mu_);
    ids_.push_back(id);
}

void disc_responder::clear_identities()
{
    std::lock_guard<std::mutex> g(mu_);
    ids_.clear();
}

std::vector<disc_datagram> disc_responder::received() const
{
    std::lock_guard<std::mutex> g(mu_);
    return got_;
}

size_t disc_responder::count(uint32_t word) const
{
    std::lock_guard<std::mutex> g(mu_);
    return static_cast<size_t>(
        std::count_if(got_.begin(), got_.end(), [word](const disc_datagram& d) { return d.word() == word; }));
}

bool disc_responder::wait_for(const std::function<bool(const std::vector<disc_datagram>&)>& pred,
                              std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> g(mu_);
    // The predicate is checked under mu_ at each notify from run(); the call returns false when
    // the limit passes without it holding.
    return cv_.wait_for(g, limit, [&] { return pred(got_); });
}

// Called from run() with mu_ held. Replies are built now from each identity's current address and
// faults, and fall due after its delay.
void disc_responder::answer(const ipv4_endpoint& from, std::vector<pending>* out)
{
    const auto now = std::chrono::steady_clock::now();
    for (const disc_identity& id : ids_) {
        ipv4_endpoint to = from;
        // A broadcast reply keeps the sender's port.
        if (id.broadcast)
            to.addr = IPV4_BROADCAST;
        const bytes reply = disc_reply_bytes(id);
        for (int i = 0; i < id.copies; ++i)
            out->push_back(pending{now + std::chrono::milliseconds(id.delay_ms), to, reply});
    }
}

void disc_responder::run()
{
    std::vector<pending> queue;
    uint8_t buf[2048];
    while (!stop_) {
        const auto now = std::chrono::steady_clock::now();
        // Due replies go out before blocking on the socket, so a reply's delay is met to within
        // about one poll interval.
        for (auto it = queue.begin(); it != queue.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            sock_sendto(sock_, it->data.data(), it->data.size(), it->to);
            it = queue.erase(it);
        }
        // On a timeout or error, loop back to re-check stop_ and the queue.
        if (sock_wait_readable(sock_, POLL_MS) <= 0)
            continue;
        ipv4_endpoint from;
        // A failed receive is dropped without being recorded.
        const long n = sock_recvfrom_now(sock_, buf, sizeof buf, &from);
        if (n < 0)
            continue;
        disc_datagram d{from, bytes(buf, buf + n)};
        std::lock_guard<std::mutex> g(mu_);
        // Replies are only queued here, so even a zero delay goes out on the next loop pass, after
        // this datagram is recorded.
        if (d.word() == SIM_DISC_SEARCH)
            answer(from, &queue);
        // The assignment: header, 6 bytes, then the address (mask and
        // gateway follow). A unit that takes it answers there from the next
        // request on, as a unit on its factory address does.
        constexpr size_t ASSIGNED_AT = 26;
        if (d.word() == SIM_DISC_ASSIGN && d.data.size() >= ASSIGNED_AT + 12)
            for (disc_identity& id : ids_)
                if (id.takes_assignment)
                    id.ip = uint32_t{d.data[ASSIGNED_AT]} << 24 | uint32_t{d.data[ASSIGNED_AT + 1]} << 16 |
                            uint32_t{d.data[ASSIGNED_AT + 2]} << 8 | d.data[ASSIGNED_AT + 3];
        // Recorded after any reply is queued and any identity updated, so a waiter that sees the
        // datagram also sees its effects.
        got_.push_back(std::move(d));
        cv_.notify_all();
    }
}

} // namespace sim
