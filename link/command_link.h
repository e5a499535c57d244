// The framed request-reply exchange on the device command port: sending a
// frame, waiting for a reply while serving pushes, the one-shot transaction
// with a Local device and its login step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/link_conn.h"
#include "link/login_owner.h"
#include "platform/net/sock.h"

// Status texts of the login step, shown through the login owner.
constexpr const char* LOGIN_TEXT_SEND_FAILED = "发送密码错误";
constexpr const char* LOGIN_TEXT_REFUSED = "密码更新错误";
constexpr const char* LOGIN_TEXT_ACCEPTED = "密码更新成功";

// Waits up to `seconds` per wait for the reply with code `expected`
// (link_conn::wait_reply). 1 with the data in buf and its length in
// *out_len, -1 otherwise.
int proto_wait_reply(link_conn& conn, uint32_t expected, uint8_t* buf, size_t cap, int seconds,
                     const link_running* running, size_t* out_len);

// Sends one payload on `conn` and waits `timeout_ms` for `expected`: the
// step every request routine makes. 1 with the reply in buf, -1 otherwise.
int proto_exchange(link_conn& conn, const uint8_t* payload, size_t len, uint32_t expected, uint8_t* buf,
                   size_t cap, size_t* out_len, int timeout_ms, const link_running* running);

// One exchange with a Local device on a fresh connection with `options`:
// connect (seconds), login, send the payload, wait (seconds) for `expected`,
// close. 1 when the reply came, -1 otherwise. `owner` may be null only for
// devices that need no password.
int proto_transact(const ipv4_endpoint& device, int seconds, login_owner* owner, const uint8_t* payload,
                   size_t len, uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len,
                   const link_running* running, const link_options& options);

// The login step: 1 go on (no password needed, the query refused or failed,
// or the password accepted), -1 stop (dialog cancelled, password refused or
// not sent). Shows one of the three LOGIN_TEXT_* after a password was sent.
int device_login(link_conn& conn, login_owner* owner, const link_running* running);
