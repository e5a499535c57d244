/*
 * Keeps the shared device list. records_ holds shared pointers in the order they were added, and
 * index_ maps each (mode, MAC) key to the first record of that key, so lookups from discovery and
 * the server cost one hash probe. Each mutation takes mu_ and updates records_ and index_
 * together, while readers get value copies. Records and connections being dropped are moved into
 * locals declared before the lock, so their destructors run after it is released.
 */
#include "link/device_list.h"

#include <algorithm>
#include <utility>

#include "link/remote_conn.h"

device_list g_device_list;

size_t device_list::device_key_hash::operator()(const device_key& k) const
{
    // The six MAC bytes are shifted in below the mode: for mode 1 and MAC 00:00:00:00:00:01, v is
    // 0x0001000000000001 before the xor with 1 << 56.
    uint64_t v = static_cast<uint32_t>(k.mode);
    for (uint8_t b : k.mac)
        v = (v << 8) | b;
    return std::hash<uint64_t>{}(v ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.mode)) << 56));
}

void device_list::index_add(const std::shared_ptr<device_record>& r)
{
    index_.emplace(key_of(*r), r); // an earlier record of the key stays first
}

void device_list::index_drop(const device_record* r)
{
    const device_key k = key_of(*r);
    auto it = index_.find(k);
    // Only the record the index points at needs work; dropping a repeat that is not first leaves
    // the index as it is.
    if (it == index_.end() || it->second.get() != r)
        return;
    // The next record of the same key, if any, becomes the first.
    auto next = std::find_if(records_.begin(), records_.end(),
                             [&](const auto& o) { return o.get() != r && key_of(*o) == k; });
    // Because records_ keeps the order of addition, the match is the earliest remaining record of
    // the key, which keeps the first-record rule.
    if (next == records_.end())
        index_.erase(it);
    else
        it->second = *next;
}

void device_list::append(const device_record& rec)
{
    // The copy is made before the lock, so the allocation does not hold the mutex.
    auto p = std::make_shared<device_record>(rec);
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back(p);
    index_add(p);
}

bool device_list::append_local_if_new(const device_record& rec)
{
    auto p = std::make_shared<device_record>(rec);
    // The mode is forced to Local, so the duplicate check and the stored record use Local whatever
    // mode rec had.
    p->mode = DEVICE_MODE_LOCAL;
    std::lock_guard<std::mutex> lock(mu_);
    // A repeated MAC changes nothing and reports false.
    if (index_.count(key_of(*p)))
        return false;
    records_.push_back(p);
    index_add(p);
    return true;
}

device_record device_list::keep_remote(const device_info& info, std::shared_ptr<remote_conn> conn,
                                       std::shared_ptr<remote_conn>* old)
{
    auto fresh = std::make_shared<device_record>();
    fresh->info = info;
    fresh->mode = DEVICE_MODE_REMOTE;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = index_.find(key_of(*fresh));
    // An existing record is updated in place, keeping its position in records_ and its index
    // entry.
    if (it != index_.end()) {
        device_record& r = *it->second;
        // With old given, the previous connection leaves the record before the new one is stored.
        if (old)
            *old = std::move(r.conn);
        r.info = info;
        r.conn = std::move(conn);
        return r;
    }
    fresh->conn = std::move(conn);
    records_.push_back(fresh);
    index_add(fresh);
    return *fresh;
}

std::optional<mac_address> device_list::remove_remote(uint64_t conn_id)
{
    // The record's reference is let go outside the lock: it may be the
    // last one, which joins the connection's reader.
    std::shared_ptr<device_record> dropped;
    std::lock_guard<std::mutex> lock(mu_);
    // Matching is by connection id, not MAC, so a connection already replaced by keep_remote no
    // longer matches and the call returns nothing.
    auto it = std::find_if(records_.begin(), records_.end(), [conn_id](const auto& r) {
        return r->mode == DEVICE_MODE_REMOTE && r->conn && r->conn->id() == conn_id;
    });
    if (it == records_.end())
        return std::nullopt;
    dropped = std::move(*it);
    records_.erase(it);
    index_drop(dropped.get());
    // dropped still holds the record here, so reading its MAC is valid after the erase.
    return dropped->info.mac();
}

std::optional<device_record> device_list::find(int32_t mode, const mac_address& mac) const
{
    std::lock_guard<std::mutex> lock(mu_);
    // A Local and a Remote record of the same MAC are different keys.
    auto it = index_.find(device_key{mode, mac});
    if (it == index_.end())
        return std::nullopt;
    // The copy shares the record's connection reference, so the connection outlives later removals
    // from the list.
    return *it->second;
}

void device_list::close_remote_sockets()
{
    // The references are let go outside the lock: the last one joins the
    // connection's reader.
    std::vector<std::shared_ptr<remote_conn>> closed;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& r : records_) {
            if (r->mode != DEVICE_MODE_REMOTE || !r->conn)
                continue;
            // The record stays listed as Remote with a null conn, so remove_remote cannot match it
            // by id afterwards.
            r->conn->close();
            closed.push_back(std::move(r->conn));
        }
    }
}

void device_list::clear()
{
    std::vector<std::shared_ptr<device_record>> dropped;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The swap empties records_ under the lock, and the old records are destroyed when dropped
        // leaves scope.
        dropped.swap(records_);
        index_.clear();
    }
}

std::vector<device_record> device_list::snapshot() const
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<device_record> out;
    out.reserve(records_.size());
    // Each copy shares its connection with the listed record.
    for (const auto& r : records_)
        out.push_back(*r);
    return out;
}

size_t device_list::size() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return records_.size();
}

// These free functions act on g_device_list unless another list is passed.
std::optional<device_record> find_device_record(int32_t mode, const mac_address& mac, const device_list& list)
{
    return list.find(mode, mac);
}

void close_remote_sockets(device_list& list)
{
    list.close_remote_sockets();
}

void free_device_list(device_list& list)
{
    list.clear();
}
