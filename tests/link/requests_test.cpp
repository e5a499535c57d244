// The request routines' verdicts on the device's reply bytes.
#include "tests/link/link_sim_fixture.h"

#include "link/link_payload.h"
#include "link/proto_requests.h"

namespace linktest {
namespace {

// Fills a zero-filled block of PASSWORD_CHANGE_DATA_SIZE bytes with three fields: the old password
// at offset 0, the new one at 32 and the repeat at 64.
bytes change_data(std::string_view old_pw, std::string_view new_pw, std::string_view again)
{
    bytes d(PASSWORD_CHANGE_DATA_SIZE, 0);
    std::copy(old_pw.begin(), old_pw.end(), d.begin());
    std::copy(new_pw.begin(), new_pw.end(), d.begin() + 32);
    std::copy(again.begin(), again.end(), d.begin() + 64);
    return d;
}

struct verdict_row {
    const char* what;
    uint32_t code;                 // the command the row sends
    // With std::nullopt, the simulated device answers from its own state. Otherwise a fault
    // replaces the reply with these bytes.
    std::optional<bytes> reply;    // in place of the device's own reply
    std::function<int(link_conn&, const link_running*)> call;
    int want;
};

using requests = link_sim_test;

TEST_F(requests, reply_bytes_give_the_documented_results)
{
    dev_.edit([](sim::device_state& s) { s.password = "old"; });
    // These are static so that the references captured by change's inner lambda stay valid for
    // every row and for the final comparison.
    static const bytes right = change_data("old", "new", "new");
    static const bytes wrong_old = change_data("bad", "new", "new");
    static const bytes mismatch = change_data("old", "new", "neu");
    auto change = [](const bytes& d) {
        return [&d](link_conn& c, const link_running* r) { return proto_change_password(c, r, d.data()); };
    };
    auto login = [](const char* pw) {
        return [pw](link_conn& c, const link_running* r) {
            uint8_t f[LINK_PASSWORD_FIELD];
            password_field_fill(pw, f);
            return proto_send_password(c, r, f);
        };
    };
    auto query = [](link_conn& c, const link_running* r) { return proto_query_login(c, r); };
    auto restart = [](link_conn& c, const link_running* r) { return proto_restart(c, r); };
    // Rows run in order on one connection and the device's state carries over. The logins run
    // while the password is still "old". After "change accepted" it is "new", so the final row's
    // forced reply still leaves "new". Each of the three restart rows reaches the device, which
    // gives restarts == 3. All four change rows record their payload, hence the four entries.
    const verdict_row rows[] = {
        {"query: required", LINK_CMD_QUERY_LOGIN, std::nullopt, query, 1},
        {"query: not required", LINK_CMD_QUERY_LOGIN, bytes{0}, query, 0},
        {"query: other byte", LINK_CMD_QUERY_LOGIN, bytes{2}, query, -1},
        {"login accepted", LINK_CMD_LOGIN, std::nullopt, login("old"), 1},
        {"login refused", LINK_CMD_LOGIN, std::nullopt, login("nope"), 0},
        {"login other byte", LINK_CMD_LOGIN, bytes{7}, login("old"), -1},
        {"change refused: old wrong", LINK_CMD_CHANGE_PASSWORD, std::nullopt, change(wrong_old), 0},
        {"change refused: repeat differs", LINK_CMD_CHANGE_PASSWORD, std::nullopt, change(mismatch), 0},
        {"change accepted", LINK_CMD_CHANGE_PASSWORD, std::nullopt, change(right), 1},
        {"change other byte", LINK_CMD_CHANGE_PASSWORD, bytes{3}, change(right), -1},
        {"restart 1", LINK_CMD_RESTART, std::nullopt, restart, 1},
        {"restart 0", LINK_CMD_RESTART, bytes{0}, restart, -1},
        {"restart 2", LINK_CMD_RESTART, bytes{2}, restart, -1},
    };
    auto conn = connect();
    ASSERT_TRUE(conn);
    for (const verdict_row& c : rows) {
        SCOPED_TRACE(c.what);
        // A fault is added only for rows that force a reply; it is keyed to the command code the
        // row sends.
        if (c.reply) {
            sim::fault f;
            f.on_code = c.code;
            f.reply = c.reply;
            port_.faults().add(f);
        }
        EXPECT_EQ(c.call(*conn, &running_), c.want);
    }
    conn.reset();
    auto st = dev_.snapshot();
    // The password is "new" after both changes that carry the right payload: the accepted one and
    // the one whose reply byte was replaced.
    EXPECT_EQ(st.password, "new");
    EXPECT_EQ(st.restarts, 3);
    // The change payloads went out byte for byte.
    EXPECT_EQ(st.password_changes, (std::vector<bytes>{wrong_old, mismatch, right, right}));
}

} // namespace
} // namespace linktest
