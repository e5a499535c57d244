// The login step of a one-shot transaction, as the device answers it.
#include "tests/link/link_sim_fixture.h"

#include "link/command_link.h"
#include "link/link_payload.h"

namespace linktest {
namespace {

// One scenario for the login step of proto_transact: the device setup, what the user types, the
// expected result, status texts and frames on the wire.
struct login_row {
    const char* what;
    std::string device_password;   // empty: none required
    // nullopt leaves the device's answer to the login query unset in its state.
    std::optional<uint8_t> query_answer;
    // When true, the device reads the login query and never replies to it.
    bool query_silent;
    // When true, the device reads the login frame and never replies to it.
    bool login_silent;
    const char* typed;             // nullptr: the dialog is cancelled
    // The result of proto_transact: 1 when the version came back, -1 otherwise.
    int want;
    std::vector<std::string> statuses;
    // Whether the login frame, and then the read-version frame, must follow the query frame on the
    // wire.
    bool login_sent;
    bool command_sent;
};

class login_table : public link_sim_test, public testing::WithParamInterface<login_row> {};

// The login frame carries the typed password zero-padded to LINK_PASSWORD_FIELD bytes.
bytes password_field(std::string_view pw)
{
    bytes f(LINK_PASSWORD_FIELD, 0);
    std::copy(pw.begin(), pw.end(), f.begin());
    return f;
}

TEST_P(login_table, command_goes_only_when_login_allows)
{
    const login_row& c = GetParam();
    dev_.edit([&](sim::device_state& s) {
        s.password = c.device_password;
        s.query_login_answer = c.query_answer;
        s.version = "V9";
    });
    if (c.query_silent) {
        sim::fault f;
        f.on_code = LINK_CMD_QUERY_LOGIN;
        f.silence = true;
        port_.faults().add(f);
    }
    if (c.login_silent) {
        sim::fault f;
        f.on_code = LINK_CMD_LOGIN;
        f.silence = true;
        port_.faults().add(f);
    }
    // A null typed value becomes an owner whose ask_password returns false, which stands for a
    // cancelled dialog.
    fake_owner owner(c.typed ? c.typed : "", c.typed != nullptr);
    const bytes cmd = sim::payload(LINK_CMD_READ_VERSION);
    uint8_t buf[LINK_CAP_VERSION];
    size_t len = 0;
    int r = proto_transact(port_.address(), 2, &owner, cmd.data(), cmd.size(), LINK_RSP_READ_VERSION, buf,
                           sizeof buf, &len, &running_, options_);
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(owner.statuses, c.statuses);
    if (c.want == 1) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "V9");
    }

    // Every scenario begins with the query frame. The login and command frames are appended only
    // when the row expects them, in that order.
    bytes want = frame(LINK_CMD_QUERY_LOGIN);
    if (c.login_sent)
        want = sim::concat({want, frame(LINK_CMD_LOGIN, password_field(c.typed))});
    if (c.command_sent)
        want = sim::concat({want, frame(LINK_CMD_READ_VERSION)});
    // received() waits until the device's first connection has closed, or 2 s, so the whole
    // exchange is recorded.
    EXPECT_EQ(received().raw, want);
    // The password is never shown.
    for (const auto& s : owner.statuses) {
        // Skipped for empty or null text, since searching for an empty string always finds a
        // match.
        if (c.typed && *c.typed) {
            EXPECT_EQ(s.find(c.typed), std::string::npos);
        }
    }
}

const char* const OK_TEXT = "密码更新成功";
const char* const REFUSED_TEXT = "密码更新错误";
const char* const SEND_FAILED_TEXT = "发送密码错误";

// A silent query is treated as no login needed, so the command still goes out. A refused or
// unanswered login stops before the command and shows its own status.
INSTANTIATE_TEST_SUITE_P(
    rows, login_table,
    testing::Values(
        login_row{"query answered 0", "", std::nullopt, false, false, "unused", 1, {}, false, true},
        login_row{"query answered 2", "", uint8_t{2}, false, false, "unused", 1, {}, false, true},
        login_row{"query not answered", "secret", std::nullopt, true, false, "unused", 1, {}, false, true},
        login_row{"password accepted", "secret", std::nullopt, false, false, "secret", 1, {OK_TEXT}, true, true},
        login_row{"password refused", "secret", std::nullopt, false, false, "wrong", -1, {REFUSED_TEXT}, true,
                  false},
        login_row{"password not answered", "secret", std::nullopt, false, true, "secret", -1, {SEND_FAILED_TEXT},
                  true, false},
        login_row{"dialog cancelled", "secret", std::nullopt, false, false, nullptr, -1, {}, false, false}),
    [](const testing::TestParamInfo<login_row>& i) {
        // Parameter names may hold only letters, digits and underscores, so "query answered 0"
        // becomes query_answered_0.
        std::string n = i.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

} // namespace
} // namespace linktest
