/*
 * Implements the request-reply steps on the command port. proto_exchange and proto_wait_reply wrap
 * link_conn's send_frame and wait_reply, device_login runs the optional password step through the
 * login owner, and proto_transact chains connect, login, send and wait on one fresh Local
 * connection. Every routine reduces its outcome to 1 or -1, and the connection object closes when
 * it goes out of scope.
 */
#include "link/command_link.h"

#include <cstring>

#include "link/frame_codec.h"
#include "link/link_payload.h"
#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "platform/bytes/wipe.h"
#include "platform/net/sock.h"

int proto_wait_reply(link_conn& conn, uint32_t expected, uint8_t* buf, size_t cap, int seconds,
                     const link_running* running, size_t* out_len)
{
    // Seconds become milliseconds in long long so large values cannot overflow int: 3 s gives
    // 3000, while 3000000 s gives 3000000000 and is clamped to 0x7FFFFFFF.
    long long ms = static_cast<long long>(seconds) * 1000;
    return conn.wait_reply(expected, buf, cap, out_len, ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms),
                           running);
}

int proto_exchange(link_conn& conn, const uint8_t* payload, size_t len, uint32_t expected, uint8_t* buf,
                   size_t cap, size_t* out_len, int timeout_ms, const link_running* running)
{
    if (conn.send_frame(payload, len, running) <= 0)
        return -1;
    // Any result of wait_reply other than 1 is reported as -1.
    return conn.wait_reply(expected, buf, cap, out_len, timeout_ms, running) == 1 ? 1 : -1;
}

int device_login(link_conn& conn, login_owner* owner, const link_running* running)
{
    // A device that needs no password, refuses the query or does not answer
    // it is used without one: devices of older firmware have no login.
    if (proto_query_login(conn, running) != 1)
        return 1;
    // A password is wanted but there is nobody to ask, so the exchange stops.
    if (!owner)
        return -1;
    char password[LOGIN_PASSWORD_BUF] = {};
    bool confirmed = owner->ask_password(password, sizeof password, running);
    // The last byte is forced to zero so strlen stays inside the buffer even if ask_password
    // filled every byte.
    password[sizeof password - 1] = '\0';
    uint8_t field[LINK_PASSWORD_FIELD];
    password_field_fill(std::string_view(password, std::strlen(password)), field);
    // The typed password is wiped as soon as the field is built, before the outcome is checked, so
    // neither path leaves it in the buffer.
    wipe_secret(password, sizeof password);
    if (!confirmed) {
        wipe_secret(field, sizeof field);
        return -1;
    }
    int r = proto_send_password(conn, running, field);
    wipe_secret(field, sizeof field);
    if (r == 1) {
        owner->show_status(LOGIN_TEXT_ACCEPTED);
        return 1;
    }
    // A result of 0 means the device answered and refused; any other failure means the password
    // was not sent.
    owner->show_status(r == 0 ? LOGIN_TEXT_REFUSED : LOGIN_TEXT_SEND_FAILED);
    return -1;
}

int proto_transact(const ipv4_endpoint& device, int seconds, login_owner* owner, const uint8_t* payload,
                   size_t len, uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len,
                   const link_running* running, const link_options& options)
{
    // The length is zeroed first, so every failure path reports zero bytes.
    if (out_len)
        *out_len = 0;
    auto conn = local_link_conn::connect(device, seconds, options);
    if (!conn)
        return -1;
    // Every failure below closes the connection with the object.
    if (device_login(*conn, owner, running) <= 0)
        return -1;
    if (conn->send_frame(payload, len, running) <= 0)
        return -1;
    if (proto_wait_reply(*conn, expected, buf, cap, seconds, running, out_len) < 0)
        return -1;
    return 1;
}
