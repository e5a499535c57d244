#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bytes/byte_reader.h"

namespace {

const uint8_t BLOCK[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE};

TEST(ByteReader, ReadsBothByteOrdersInSequence)
{
    byte_reader le(BLOCK, sizeof BLOCK);
    EXPECT_EQ(le.le16(), 0x0201u);
    EXPECT_EQ(le.le32(), 0xFEFF0403u);
    EXPECT_TRUE(le.ok());
    EXPECT_EQ(le.remaining(), 0u);

    byte_reader be(BLOCK, sizeof BLOCK);
    EXPECT_EQ(be.be32(), 0x01020304u);
    EXPECT_EQ(be.be_i16(), -2); // 0xFFFE, two's complement
    EXPECT_TRUE(be.ok());

    byte_reader s(BLOCK + 4, 2);
    EXPECT_EQ(s.u8(), 0xFF);
    EXPECT_EQ(s.u8(), 0xFE);
    byte_reader neg(BLOCK + 2, 4);
    EXPECT_EQ(neg.be_i32(), static_cast<int32_t>(0x0304FFFEu));
}

// The first read past the end sets the one error: it and every read after
// it give zero (even one that would fit), the position stays at the failure.
TEST(ByteReader, AReadPastTheEndIsStickyAndReadsZeros)
{
    struct step_case {
        const char* name;
        size_t skip;     // bytes read fine first
        int fail_width; // the read that passes the end
    };
    const step_case cases[] = {
        {"u8 at the end", 6, 1}, {"le16 across the end", 5, 2}, {"be32 across the end", 3, 4},
        {"le32 of a short block", 0, 8},
    };
    for (const auto& c : cases) {
        byte_reader r(BLOCK, sizeof BLOCK);
        r.skip(c.skip);
        ASSERT_TRUE(r.ok()) << c.name;
        uint32_t v = 1;
        switch (c.fail_width) {
        case 1: v = r.u8(); break;
        case 2: v = r.le16(); break;
        case 4: v = r.be32(); break;
        case 8: r.bytes(7); v = 0; break;
        }
        EXPECT_EQ(v, 0u) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.pos(), c.skip) << c.name;
        r.seek(0);
        EXPECT_EQ(r.u8(), 0) << c.name << ": a read after the error";
        EXPECT_TRUE(r.bytes(0).empty()) << c.name;
        EXPECT_FALSE(r.has(0)) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
    }
}

TEST(ByteReader, SeekBytesAndEmptyBlocks)
{
    byte_reader r(BLOCK, sizeof BLOCK);
    r.seek(6); // one past the last byte is a place, not an error
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.has(0));
    EXPECT_FALSE(r.has(1));
    r.seek(2);
    const auto b = r.bytes(3);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b.data(), BLOCK + 2);
    EXPECT_EQ(r.chars(1), std::string_view("\xFE", 1));
    r.seek(7);
    EXPECT_FALSE(r.ok());

    byte_reader none(nullptr, 10); // no block holds nothing, whatever its size says
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.le32(), 0u);
    EXPECT_FALSE(none.ok());

    // A huge width must not wrap the bound.
    byte_reader big(BLOCK, sizeof BLOCK);
    big.skip(1);
    EXPECT_TRUE(big.bytes(SIZE_MAX).empty());
    EXPECT_FALSE(big.ok());
}

TEST(ByteWriter, WritesBothByteOrdersAndFillsInPlace)
{
    std::vector<uint8_t> out = {0xAA};
    byte_writer w(out);
    w.le16(0x0201);
    w.be16(0x0304);
    w.le32(0x08070605);
    w.be32(0x090A0B0C);
    w.fill(2, 0x55);
    const uint8_t more[] = {0xEE};
    w.bytes(more);
    EXPECT_EQ(w.pos(), out.size());
    w.put_le16_at(1, 0xBBCC);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0xCC, 0xBB, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                         0x0C, 0x55, 0x55, 0xEE}));

    const std::vector<uint8_t> before = out;
    w.put_le16_at(out.size() - 1, 0x1234); // one byte short
    w.put_le16_at(SIZE_MAX, 0x1234);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(out, before);

    // What the writer writes, the reader reads back.
    byte_reader r(out.data(), out.size());
    r.skip(1);
    EXPECT_EQ(r.le16(), 0xBBCCu);
    EXPECT_EQ(r.be16(), 0x0304u);
    EXPECT_EQ(r.le32(), 0x08070605u);
    EXPECT_EQ(r.be32(), 0x090A0B0Cu);
    EXPECT_TRUE(r.ok());
}

} // namespace
