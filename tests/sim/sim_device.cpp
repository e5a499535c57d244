/*
 * Simulates the device's command side. Each payload starts with a little-endian code word, and
 * answer() dispatches on it while holding the device mutex. It changes and records device_state
 * and returns the reply bytes. The constructor fills the info block and a patterned settings
 * image, so reads return recognizable data. snapshot() and edit() give tests a copy of the same
 * state, or locked access to it.
 */
#include "tests/sim/sim_device.h"

#include <cstring>

namespace sim {

namespace {

// Builds a one-byte reply; most commands answer 1 when they accept and 0 when they refuse.
bytes one(uint8_t b)
{
    return bytes{b};
}

// Reads a fixed-width text field up to its first NUL, or all `width` bytes when there is none, so
// an unterminated field still gives a bounded string.
std::string field_text(const uint8_t* p, size_t width)
{
    size_t n = 0;
    while (n < width && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

device::device()
{
    // A plausible device_info: magic, reply word, address, MAC, name.
    static const uint8_t magic[16] = {0x91, 0x78, 0x46, 0x23, 0xD3, 0xAB, 0x00, 0x23,
                                      0xEE, 0x65, 0xE9, 0xC2, 0x1C, 0x20, 0xF3, 0x79};
    std::memcpy(st_.info.data(), magic, 16);
    // Bytes 18..39, and 56 onward after the ten-byte name, are never written here and stay zero.
    st_.info[16] = 0x55;
    st_.info[17] = 0x43;
    const uint8_t mac[6] = {0xC2, 0x46, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(st_.info.data() + 40, mac, 6);
    std::memcpy(st_.info.data() + 46, "sim-device", 10);
    // Fills the image with i*7+3 cut to a byte, e.g. byte 40 holds 283 mod 256 = 27, so reading an
    // image nobody wrote gives no zeros run and shifted bytes show up.
    for (size_t i = 0; i < st_.image.size(); ++i)
        st_.image[i] = static_cast<uint8_t>(i * 7 + 3);
}

device_state device::snapshot() const
{
    std::lock_guard<std::mutex> g(mu_);
    return st_;
}

std::optional<bytes> device::answer(const bytes& p)
{
    // A payload shorter than the code word gets no reply at all, not even a refusal.
    if (p.size() < 4)
        return std::nullopt;
    const uint32_t code = get_le32(p.data());
    const uint8_t* d = p.data() + 4;
    const size_t n = p.size() - 4;
    // The lock is taken after parsing and held through the whole switch, so each command's reads
    // and writes of the state are atomic with respect to edit() and snapshot().
    std::lock_guard<std::mutex> g(mu_);
    // Data, end and check commands apply to the most recent upload start; with none recorded they
    // get nullptr and are refused or ignored.
    auto current = [&]() -> upload* { return st_.uploads.empty() ? nullptr : &st_.uploads.back(); };
    switch (code) {
    case 5: // write settings image
        if (n != DEVICE_IMAGE_SIZE)
            return one(0);
        st_.image.assign(d, d + n);
        // The fault is applied after storing, so the next read (code 6) returns the inverted byte;
        // an offset at or past the payload size is ignored.
        if (st_.corrupt_write_at && *st_.corrupt_write_at < n)
            st_.image[*st_.corrupt_write_at] ^= 0xFF;
        ++st_.image_writes;
        return one(1);
    case 6:
        return st_.image;
    case 7:
        st_.run_lines.emplace_back(reinterpret_cast<const char*>(d), n);
        return one(1);
    case 8:
    // The payload is a u32 flag, a u32 announced size and a 256-byte path field, 264 bytes in all;
    // any bytes past that are ignored.
    case 18: {
        if (n < 264)
            return one(0);
        upload u;
        u.start_code = code;
        u.flag = get_le32(d);
        u.size = get_le32(d + 4);
        u.path_field.assign(d + 8, d + 264);
        u.path = field_text(d + 8, 256);
        st_.uploads.push_back(std::move(u));
        return one(1);
    }
    case 9:
    case 19: {
        upload* u = current();
        // The declared chunk length must fit in the bytes after it, e.g. n = 104 allows a length
        // of up to 100.
        if (!u || n < 4 || get_le32(d) > n - 4)
            return one(0);
        uint32_t len = get_le32(d);
        if (st_.keep_upload_bytes)
            u->data.insert(u->data.end(), d + 4, d + 4 + len);
        // data_count grows even when the bytes are not kept, so counts stay right for uploads too
        // large to store.
        u->data_count += len;
        u->chunk_sizes.push_back(len);
        return one(1);
    }
    case 10:
        if (upload* u = current())
            u->ended = true;
        return one(1);
    case 11:
        ++st_.restarts;
        // The version switches only at a restart, and stays switched for later restarts.
        if (!st_.version_after_restart.empty())
            st_.version = st_.version_after_restart;
        return one(st_.restart_answer);
    case 13:
        return bytes(st_.version.begin(), st_.version.end());
    case 15: {
        if (n != 96)
            return one(0);
        // The raw 96 bytes (old, new and repeated new password, 32 each) are recorded before any
        // check, so refused attempts are also kept.
        st_.password_changes.emplace_back(d, d + n);
        std::string old_pw = field_text(d, 32), new_pw = field_text(d + 32, 32), again = field_text(d + 64, 32);
        if (old_pw != st_.password || new_pw != again)
            return one(0);
        st_.password = new_pw;
        return one(1);
    }
    case 16:
        ++st_.login_queries;
        if (st_.query_login_answer)
            return one(*st_.query_login_answer);
        // With no override, a login is reported as needed exactly when a password is set.
        return one(st_.password.empty() ? 0 : 1);
    case 17:
        if (n != 32)
            return one(0);
        st_.login_fields.emplace_back(d, d + n);
        return one(field_text(d, 32) == st_.password ? 1 : 0);
    case 20: {
        upload* u = current();
        if (!u || n < 6)
            return one(0);
        u->checked = true;
        u->image_kind = get_le32(d);
        u->crc_received = static_cast<uint16_t>(d[4] | (d[5] << 8));
        if (st_.keep_upload_bytes)
            u->crc_computed = crc16_swapped(u->data.data(), u->data.size());
        return one(u->crc_computed == u->crc_received ? 1 : 0);
    }
    case 21:
        return st_.info;
    case 22:
        st_.debug_texts.emplace_back(reinterpret_cast<const char*>(d), n);
        // Debug text is recorded but never answered.
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace sim
