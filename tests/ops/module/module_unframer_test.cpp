// The module port's frame rules over explicit read boundaries, as the bench
// monitor's receive loop feeds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/module/module_client.h"

namespace {

using chunks = std::vector<std::vector<uint8_t>>;
using payloads = std::vector<std::vector<uint8_t>>;

// Feeds each chunk to one unframer as a read of its own, so a partial frame or a pending escape
// carries over from one chunk to the next. It collects every payload the callback hands on, empty
// ones included.
payloads run(const chunks& reads)
{
    module_unframer u;
    payloads out;
    for (const auto& r : reads)
        u.feed(r.data(), r.size(), [&](const uint8_t* p, size_t n) { out.emplace_back(p, p + n); });
    return out;
}

// Each case gets a fresh unframer through run, so no state leaks from one case into the next.
TEST(ModuleUnframer, ReadBoundariesAndFrameRules)
{
    const struct {
        const char* what;
        chunks reads;
        payloads expect;
    } cases[] = {
        {"a 0x7D ending a read escapes the first byte of the next",
         {{0x7E, 0x01, 0x7D}, {0x00, 0x02, 0x7F}},
         {{0x01, 0x7D, 0x02}}},
        {"the carried escape applies to one byte only",
         {{0x7E, 0x7D}, {0x01}, {0x01, 0x7F}},
         {{0x7E, 0x01}}},
        {"two frames in one read", {{0x7E, 0x8B, 0x00, 0x7F, 0x7E, 0x8E, 0x01, 0x05, 0x7F}}, {{0x8B, 0x00}, {0x8E, 0x01, 0x05}}},
        {"one frame over three reads", {{0x7E, 0x8F}, {0x02, 0x00}, {0x01, 0x7F}}, {{0x8F, 0x02, 0x00, 0x01}}},
        {"bytes after 0x7F without 0x7E start the next frame",
         {{0x7E, 0xAA, 0x7F, 0x10, 0x11, 0x7F}},
         {{0xAA}, {0x10, 0x11}}},
        {"0x7E restarts a frame in progress", {{0x7E, 0x01, 0x02, 0x7E, 0x03, 0x7F}}, {{0x03}}},
        {"an empty frame is handed on (the dispatcher drops it)", {{0x7E, 0x7F}}, {{}}},
        {"escaped 0x7D, 0x7E, 0x7F", {{0x7E, 0x7D, 0x00, 0x7D, 0x01, 0x7D, 0x02, 0x7F}}, {{0x7D, 0x7E, 0x7F}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.reads), c.expect);
    }
}

// The data bytes are i % 0x7D, which is 0x00 to 0x7C. They never contain 0x7D, 0x7E or 0x7F, so
// nothing in the long frame is escaped and nothing in it ends or starts a frame.
TEST(ModuleUnframer, OverlongFramesAreDroppedUpToTheNextFrameStart)
{
    // 4096 decoded bytes still make a frame; 4097 do not, and the bytes
    // after the limit never come out as a frame of their own.
    for (size_t len : {size_t{4096}, size_t{4097}, size_t{5000}, size_t{9000}}) {
        SCOPED_TRACE(len);
        std::vector<uint8_t> wire{0x7E};
        for (size_t i = 0; i < len; ++i)
            wire.push_back(static_cast<uint8_t>(i % 0x7D));
        wire.push_back(0x7F);
        // A good frame follows, with and without a start byte.
        const std::vector<uint8_t> tail{0x7E, 0x8B, 0x00, 0x7F, 0x8C, 0x00, 0x7F};
        wire.insert(wire.end(), tail.begin(), tail.end());
        // Fed in reads of 4096 bytes as the receive loop reads them.
        chunks reads;
        // For len 4096 the wire is 1 + 4096 + 1 + 7 = 4105 bytes. That makes reads of 4096 and 9
        // bytes, so the long frame's last data byte and its 0x7F arrive in the second read.
        for (size_t off = 0; off < wire.size(); off += 4096)
            reads.emplace_back(wire.begin() + static_cast<long>(off),
                               wire.begin() + static_cast<long>(std::min(wire.size(), off + 4096)));
        const payloads got = run(reads);
        // At exactly 4096 decoded bytes the long frame still comes out, followed by the two tail
        // frames.
        if (len == 4096) {
            ASSERT_EQ(got.size(), 3u);
            EXPECT_EQ(got[0].size(), 4096u);
        } else {
            // Past the limit, the bytes up to 0x7F are dropped. Only the frame started by 0x7E and
            // the one that follows 0x7F without a start byte come out.
            ASSERT_EQ(got.size(), 2u) << "only the two frames after the over-long one";
        }
        // The good frames sit last in both branches, so indexing from the end checks them whatever
        // the long frame did.
        EXPECT_EQ(got[got.size() - 2], (std::vector<uint8_t>{0x8B, 0x00}));
        EXPECT_EQ(got.back(), (std::vector<uint8_t>{0x8C, 0x00}));
    }
}

// Here the over-long frame is ended by 0x7E, not 0x7F. That 0x7E restarts a frame, so the frame
// behind it is kept whole and is the only payload.
TEST(ModuleUnframer, OverlongFrameEndedByAStartByteDropsNothingAfterIt)
{
    std::vector<uint8_t> wire{0x7E};
    wire.insert(wire.end(), 4200, 0x11);
    wire.insert(wire.end(), {0x7E, 0x8B, 0x01, 0x05, 0x7F});
    EXPECT_EQ(run({wire}), (payloads{{0x8B, 0x01, 0x05}}));
}

} // namespace
