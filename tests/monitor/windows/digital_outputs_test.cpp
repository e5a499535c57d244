// The digital page's outputs at the simulated module: the bitmap bytes, the
// stuffing of a 0x7F byte on the wire, and the fill buttons.
#include "tests/monitor/page_fixture.h"

#include <algorithm>

namespace montest {
namespace {

using sim::bytes;

class DigitalOutputs : public page_test {
protected:
    void fill(const std::function<std::string(size_t)>& text_of)
    {
        for (size_t i = 0; i < diq_dq_ids.size(); ++i)
            ASSERT_TRUE(diq().set_text(diq_dq_ids[i], text_of(i))) << i;
    }
};

TEST_F(DigitalOutputs, AlternateFillGoesOutAsAA)
{
    ASSERT_TRUE(connect_as(0, 12));
    ASSERT_TRUE(diq().click(DIQ_ID_ALTERNATE));
    EXPECT_EQ(diq().text(diq_dq_ids[0]), "0");
    EXPECT_EQ(diq().text(diq_dq_ids[1]), "1");
    mark();
    ASSERT_TRUE(diq().click(DIQ_ID_OUTPUT));
    const bytes want = {0x11, 0x0A, 0x00, 0x40, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(wait_since_mark(1), std::vector<bytes>{want});
    EXPECT_EQ(status(), "DQ out OK");
}

TEST_F(DigitalOutputs, BitmapFromTextsAndStuffedOnTheWire)
{
    ASSERT_TRUE(connect_as(6, 5));
    // Q01-Q07 on, Q08 off: byte 0x7F, which the frame carries as 7D 02.
    // Q09 "2" counts as on, Q10 empty and Q11 "x" as off; Q64 on.
    fill([](size_t i) -> std::string {
        if (i < 7 || i == 63)
            return "1";
        if (i == 8)
            return "2";
        if (i == 9)
            return "";
        if (i == 10)
            return "x";
        return "0";
    });
    mark();
    ASSERT_TRUE(diq().click(DIQ_ID_OUTPUT));
    const bytes payload = {26, 12, 5, 1, 0, 64, 0x7F, 0x01, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(wait_since_mark(1), std::vector<bytes>{payload});
    const bytes wire = {0x7E, 26, 12, 5, 1, 0, 64, 0x7D, 0x02, 0x01, 0, 0, 0, 0, 0, 0x80, 0x7F};
    const bytes raw = rec_.conns().back().raw;
    EXPECT_NE(std::search(raw.begin(), raw.end(), wire.begin(), wire.end()), raw.end());
}

TEST_F(DigitalOutputs, AllOnAllOffAndNotConnected)
{
    ASSERT_TRUE(diq().click(DIQ_ID_ALL_ON));
    for (int id : diq_dq_ids)
        EXPECT_EQ(diq().text(id), "1") << id;
    ASSERT_TRUE(diq().click(DIQ_ID_OUTPUT));
    EXPECT_EQ(status(), "Connect to RK8600 First");
    EXPECT_TRUE(frames().empty());

    ASSERT_TRUE(connect_as(0, 12));
    ASSERT_TRUE(diq().click(DIQ_ID_ALL_OFF));
    for (int id : diq_dq_ids)
        EXPECT_EQ(diq().text(id), "0") << id;
    mark();
    ASSERT_TRUE(diq().click(DIQ_ID_OUTPUT));
    EXPECT_EQ(wait_since_mark(1), std::vector<bytes>{bytes({17, 10, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0})});
}

} // namespace
} // namespace montest
