// The process-wide list of known devices.
//
// Records are held by shared ownership behind one mutex. Everyone outside
// the list works on value copies: a copy carries the device_info and, for a
// device that connected in, a shared reference to its kept connection, so an
// operation that found a record keeps a live connection object even while a
// search empties the list and closes the connections (its calls then fail
// instead of touching freed memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "link/discovery.h"

class remote_conn;

// Connection modes of a record.
constexpr int32_t DEVICE_MODE_REMOTE = 0; // connected in; reached over its kept connection
constexpr int32_t DEVICE_MODE_LOCAL = 1;  // found by discovery or entered by hand; fresh connections to LINK_PORT

struct device_record {
    device_info info;
    int32_t mode = DEVICE_MODE_LOCAL;
    // The kept connection of a Remote device; null for a Local device and
    // once the connection was closed by the list.
    std::shared_ptr<remote_conn> conn;
};

class device_list {
public:
    // Appends at the end (a hand-made record may repeat a MAC address).
    void append(const device_record& rec);
    // The search receiver: appends a Local record unless a Local record with
    // the same MAC is listed already (the first reply wins). true when added.
    bool append_local_if_new(const device_record& rec);
    // The server: a Remote record with the same MAC takes the new info and
    // connection (its old connection is handed back in *old for the caller
    // to close); otherwise a new Remote record is appended. Returns a copy of
    // the kept record.
    device_record keep_remote(const device_info& info, std::shared_ptr<remote_conn> conn,
                              std::shared_ptr<remote_conn>* old);

    // The server, when a kept connection has ended: drops the Remote record
    // that holds the connection with that id (remote_conn::id()) and hands
    // back its MAC address. Nothing when no record holds it (a newer
    // connection of the device took its place, or a search emptied the list).
    std::optional<mac_address> remove_remote(uint64_t conn_id);

    // A copy of the first record with that mode and MAC.
    std::optional<device_record> find(int32_t mode, const mac_address& mac) const;
    // Shuts down every Remote record's kept connection and drops the
    // record's reference to it.
    void close_remote_sockets();
    // Drops every record.
    void clear();

    std::vector<device_record> snapshot() const;
    size_t size() const;

private:
    // Records are found by MAC and mode through a hash index, so a flood of
    // discovery replies costs one lookup each, not a walk of the list.
    struct device_key {
        int32_t mode;
        mac_address mac;
        bool operator==(const device_key&) const = default;
    };
    struct device_key_hash {
        size_t operator()(const device_key& k) const;
    };
    static device_key key_of(const device_record& r) { return {r.mode, r.info.mac()}; }
    // The index holds the first record of each key (a hand-made record may
    // repeat a MAC); both keep it in step with records_ under mu_.
    void index_add(const std::shared_ptr<device_record>& r);
    void index_drop(const device_record* r);

    mutable std::mutex mu_;
    std::vector<std::shared_ptr<device_record>> records_;
    std::unordered_map<device_key, std::shared_ptr<device_record>, device_key_hash> index_;
};

extern device_list g_device_list;

std::optional<device_record> find_device_record(int32_t mode, const mac_address& mac,
                                                const device_list& list = g_device_list);
void close_remote_sockets(device_list& list = g_device_list);
void free_device_list(device_list& list = g_device_list);
