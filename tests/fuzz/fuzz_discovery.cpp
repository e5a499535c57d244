// Discovery replies: datagrams of any content and length, several in a row
// into one device list as the search receiver takes them. A reply is taken
// only with the whole header, its 79 bytes are copied as they came (zeros
// past a short one), a refused one leaves the record as it was, the name is
// read within its field, and the list keeps the first reply of each MAC.
#include <algorithm>
#include <cstring>
#include <map>

#include "link/device_list.h"
#include "link/discovery.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    device_list list;
    std::map<mac_address, device_info> first_of_mac;
    while (in.left() > 0) {
        const std::string_view d = in.take(in.u16() % (DISCOVERY_RECV_SIZE + 1));
        const auto* p = reinterpret_cast<const uint8_t*>(d.data());
        device_info info;
        info.bytes.fill(0xA5);
        const device_info before = info;
        const bool header_ok = d.size() >= DISCOVERY_HEADER_SIZE &&
                               std::equal(discovery_magic.begin(), discovery_magic.end(), p) &&
                               link_get_u32(p + DISCOVERY_MAGIC_SIZE) == DISC_REPLY_INFO;
        const bool taken = parse_discovery_reply(p, d.size(), &info);
        FUZZ_CHECK(taken == header_ok, "reply accepted or refused on its header");
        if (!taken) {
            FUZZ_CHECK(info.bytes == before.bytes, "a refused reply changed the record");
            continue;
        }
        const size_t n = std::min(d.size(), DEVICE_INFO_SIZE);
        FUZZ_CHECK(std::memcmp(info.bytes.data(), p, n) == 0, "reply bytes");
        for (size_t i = n; i < DEVICE_INFO_SIZE; ++i)
            FUZZ_CHECK(info.bytes[i] == 0, "bytes past a short reply");
        const std::string name = info.name();
        FUZZ_CHECK(name.size() <= DEVICE_NAME_SIZE, "name past its field");
        FUZZ_CHECK(name.find('\0') == std::string::npos, "name holds its terminator");
        FUZZ_CHECK(std::memcmp(name.data(), info.bytes.data() + device_info::NAME_OFFSET, name.size()) == 0,
                   "name bytes");
        FUZZ_CHECK(name.size() == DEVICE_NAME_SIZE || info.bytes[device_info::NAME_OFFSET + name.size()] == 0,
                   "name ends before its terminator");
        const std::string mt = mac_text(info.mac());
        mac_address back{};
        FUZZ_CHECK(parse_mac_text(mt, &back) && back == info.mac(), "MAC text round trip");
        FUZZ_CHECK(ipv4_text(info.ipv4()).size() <= 15, "address text");

        device_record rec;
        rec.info = info;
        rec.mode = DEVICE_MODE_LOCAL;
        const bool added = list.append_local_if_new(rec);
        const bool fresh = first_of_mac.emplace(info.mac(), info).second;
        FUZZ_CHECK(added == fresh, "first reply of a MAC wins");
    }
    FUZZ_CHECK(list.size() == first_of_mac.size(), "one record per MAC");
    for (const auto& [mac, info] : first_of_mac) {
        const auto rec = list.find(DEVICE_MODE_LOCAL, mac);
        FUZZ_CHECK(rec && rec->info.bytes == info.bytes, "the listed record is the first reply");
    }
    return 0;
}
