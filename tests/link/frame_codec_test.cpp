/*
 * Tests the link's framing. link_frame_encode puts a payload between 0x7E and 0x7F and replaces
 * 0x7D, 0x7E and 0x7F with 0x7D followed by the value minus 0x7D. link_frame_decoder takes the
 * stream one byte at a time or in runs, into a caller's buffer, and marks frames that did not fit.
 * Table cases, an overlong frame and a seeded random round trip check both directions, and a table
 * checks crc16_modbus.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes/crc16.h"
#include "link/frame_codec.h"

namespace {

using bytes = std::vector<uint8_t>;

struct encode_case {
    const char* name;
    bytes payload;
    bytes frame;
};

TEST(FrameEncode, Table)
{
    const encode_case cases[] = {
        {"each special byte stuffed", {0x7D, 0x7E, 0x7F, 0x41}, {0x7E, 0x7D, 0x00, 0x7D, 0x01, 0x7D, 0x02, 0x41, 0x7F}},
        {"empty payload", {}, {0x7E, 0x7F}},
        {"neighbours of the special bytes pass", {0x7C, 0x80, 0xFD, 0xFE, 0xFF, 0x00}, {0x7E, 0x7C, 0x80, 0xFD, 0xFE, 0xFF, 0x00, 0x7F}},
        {"special byte past the first eight",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x7E, 11},
         {0x7E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x7D, 0x01, 11, 0x7F}},
    };
    for (const auto& c : cases) {
        // The unbounded form returns the frame as a vector. The bounded form below returns the
        // frame size, or -1 when it does not fit.
        EXPECT_EQ(link_frame_encode(c.payload.data(), c.payload.size()), c.frame) << c.name;
        // The bounded form: an exact fit works, one byte less fails and
        // writes nothing past the room it was given.
        bytes out(c.frame.size() + 4, 0xAA);
        EXPECT_EQ(link_frame_encode(c.payload.data(), c.payload.size(), out.data(), c.frame.size()),
                  static_cast<int>(c.frame.size())) << c.name;
        EXPECT_TRUE(std::equal(c.frame.begin(), c.frame.end(), out.begin())) << c.name;
        bytes small(c.frame.size() + 4, 0xAA);
        EXPECT_EQ(link_frame_encode(c.payload.data(), c.payload.size(), small.data(), c.frame.size() - 1), -1) << c.name;
        // The byte just past the given room keeps its 0xAA, so a failed encode wrote nothing
        // beyond the room it was given.
        EXPECT_EQ(small[c.frame.size() - 1], 0xAA) << c.name;
    }
}

struct decode_case {
    const char* name;
    std::vector<bytes> reads; // the bytes as they arrive, read by read
    std::vector<bytes> frames;
};

// Decoding adds 0x7D to the byte after an escape, even one that encode would never emit: 0x10
// becomes 0x8D, and 0x7E becomes 0xFB.
const decode_case decode_cases[] = {
    {"escape adds 0x7D", {{0x7E, 0x41, 0x7D, 0x10, 0x7F}}, {{0x41, 0x8D}}},
    {"escape at the end of one read", {{0x7E, 0x41, 0x7D}, {0x10, 0x7F}}, {{0x41, 0x8D}}},
    {"bytes before the start are dropped", {{0x41, 0x42, 0x7E, 0x43, 0x7F}}, {{0x43}}},
    {"a second start discards what came before", {{0x7E, 0x41, 0x42, 0x7E, 0x43, 0x7F}}, {{0x43}}},
    {"an escaped start byte is data", {{0x7E, 0x7D, 0x7E, 0x7F}}, {{0xFB}}},
    {"empty frame and two frames in one read", {{0x7E, 0x7F, 0x7E, 0x01, 0x7F, 0x7E, 0x02}, {0x03, 0x7F}}, {{}, {0x01}, {0x02, 0x03}}},
    {"end byte without a start ends what was collected", {{0x05, 0x06, 0x7F}}, {{0x05, 0x06}}},
};

// Runs the reads through the decoder one byte at a time or read by read.
std::vector<bytes> decode_all(const std::vector<bytes>& reads, bool bulk)
{
    // The 64-byte buffer is larger than every table frame, so none of them is overlong.
    uint8_t buf[64];
    link_frame_decoder d(buf, sizeof buf);
    std::vector<bytes> frames;
    for (const bytes& r : reads) {
        if (bulk) {
            size_t off = 0;
            while (off < r.size()) {
                bool ended = false;
                // feed takes a run, consumes bytes up to and including a frame end and reports how
                // many it used. The loop feeds the rest of the read and copies each frame out of
                // buf before feeding on.
                off += d.feed(r.data() + off, r.size() - off, &ended);
                if (ended)
                    frames.emplace_back(d.data(), d.data() + d.length());
            }
        } else {
            // The single-byte feed returns true when that byte ends a frame.
            for (uint8_t b : r)
                if (d.feed(b))
                    frames.emplace_back(d.data(), d.data() + d.length());
        }
    }
    return frames;
}

TEST(FrameDecode, TableByteByByteAndReadByRead)
{
    for (const auto& c : decode_cases) {
        EXPECT_EQ(decode_all(c.reads, false), c.frames) << c.name;
        EXPECT_EQ(decode_all(c.reads, true), c.frames) << c.name;
    }
}

TEST(FrameDecode, OverlongFrameIsMarkedAndStaysInsideTheBuffer)
{
    // The decoder gets 8 bytes of room; the 4 bytes of 0xCC behind it are guards.
    uint8_t area[8 + 4];
    std::fill(std::begin(area), std::end(area), 0xCC);
    link_frame_decoder d(area, 8);
    bytes frame = {0x7E};
    for (int i = 0; i < 20; ++i)
        frame.push_back(static_cast<uint8_t>(i));
    frame.push_back(0x7F);
    bool ended = false;
    // All 22 bytes are used in one call even though 20 payload bytes meet 8 bytes of room.
    EXPECT_EQ(d.feed(frame.data(), frame.size(), &ended), frame.size());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(d.overlong());
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(area[i], 0xCC) << "byte " << i << " past the buffer was written";
    // The next frame is whole again.
    const uint8_t next[] = {0x7E, 0x09, 0x7F};
    // A new start clears the overlong mark, and this frame's one byte is kept.
    d.feed(next, sizeof next, &ended);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(d.overlong());
    EXPECT_EQ(d.length(), 1u);
}

// Random payloads, dense in special bytes, encoded and decoded back through
// reads cut at random points (so escapes straddle reads), into a roomy buffer
// and into one that is too small for most of them (with guard bytes behind).
TEST(FrameCodec, RandomRoundTripAcrossRandomReads)
{
    // The fixed seed makes every run draw the same payloads and read cuts.
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        bytes payload(rng() % 600);
        for (auto& b : payload)
            b = (rng() % 8 == 0) ? static_cast<uint8_t>(0x7D + rng() % 3) : static_cast<uint8_t>(rng());
        bytes frame = link_frame_encode(payload.data(), payload.size());
        // Odd rounds get 4096 bytes, which fits every payload (at most 599 bytes). Even rounds get
        // 100, which most payloads exceed.
        const size_t cap = round % 2 ? 4096 : 100;
        bytes area(cap + 64, 0xCC);
        link_frame_decoder d(area.data(), cap);
        // round % 4 pairs reads of up to 17 bytes and up to 700 bytes with both capacities.
        const size_t max_read = round % 4 < 2 ? 17 : 700;
        size_t off = 0;
        int ends = 0;
        while (off < frame.size()) {
            size_t n = std::min<size_t>(1 + rng() % max_read, frame.size() - off);
            size_t used = 0;
            while (used < n) {
                bool ended = false;
                used += d.feed(frame.data() + off + used, n - used, &ended);
                ends += ended;
            }
            off += n;
        }
        ASSERT_EQ(ends, 1);
        // A 350-byte payload into 100 bytes of room keeps its first 100 bytes and is marked
        // overlong.
        const size_t kept = std::min(cap, payload.size());
        ASSERT_EQ(d.overlong(), payload.size() > cap) << "round " << round;
        ASSERT_EQ(d.length(), kept) << "round " << round;
        ASSERT_EQ(bytes(area.begin(), area.begin() + static_cast<long>(kept)),
                  bytes(payload.begin(), payload.begin() + static_cast<long>(kept))) << "round " << round;
        // All 64 guard bytes behind the room must still hold 0xCC.
        ASSERT_EQ(std::count(area.begin() + static_cast<long>(cap), area.end(), 0xCC), 64) << "round " << round;
    }
}

struct crc_case {
    const char* name;
    std::string input;
    uint16_t expected;
};

TEST(Crc16Modbus, Table)
{
    const crc_case cases[] = {
        {"catalogue check input, bytes swapped", "123456789", 0x374B},
        {"empty input", "", 0xFFFF},
        {"six zero bytes", std::string(6, '\0'), 0x001B},
        // Read holding registers 0..9 of station 1: the RTU frame ends C5 CD.
        {"RTU request, first sent byte high", std::string("\x01\x03\x00\x00\x00\x0A", 6), 0xC5CD},
    };
    // Each case compares the returned uint16_t. The empty input returns the start value 0xFFFF
    // unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(crc16_modbus(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size()), c.expected) << c.name;
}

} // namespace
