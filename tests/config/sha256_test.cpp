// SHA-256 against the published test vectors, and the padding boundaries
// (55, 56 and 64 bytes: the length goes into the same block, the next one,
// or a block of padding alone), whole and fed in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "config/sha256.h"

namespace {

struct vector_case {
    std::string message;
    const char* digest;
};

std::string hex_of(const std::array<uint8_t, 32>& d)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

TEST(Sha256, PublishedVectorsAndPaddingBoundaries)
{
    const vector_case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
         "rstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const vector_case& c : cases) {
        SCOPED_TRACE(c.message.size());
        EXPECT_EQ(sha256_hex(c.message), c.digest);
        // The same bytes in pieces of 1, 7, 63 and 65 bytes.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{65}}) {
            if (c.message.size() > 100000 && piece < 63)
                continue;
            sha256 h;
            for (size_t at = 0; at < c.message.size(); at += piece)
                h.update(std::string_view(c.message).substr(at, piece));
            EXPECT_EQ(hex_of(h.finish()), c.digest) << "in pieces of " << piece;
        }
    }
}

} // namespace
