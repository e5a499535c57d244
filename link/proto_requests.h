// The request routines of the command link other than file and image
// uploads. Each sends its command on `conn` and waits for its reply with the
// time of the connection's link_timeouts. Results: 1 success, 0 a refusal where stated, -1
// failure (also for a reply too short to hold the byte it is judged by).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/link_conn.h"
#include "link/link_payload.h"

// 1 a password is required, 0 not, -1 any other reply byte or failure.
int proto_query_login(link_conn& conn, const link_running* running);
// Sends the 32-byte password field (LINK_CMD_LOGIN); the payload and frame
// bytes are wiped after the send. 1 accepted, 0 refused, -1 otherwise.
int proto_send_password(link_conn& conn, const link_running* running, const uint8_t field[LINK_PASSWORD_FIELD]);
// Sends the 96-byte password_change_payload data (old, new, new again),
// wiped after the send. 1 changed, 0 refused, -1 otherwise.
int proto_change_password(link_conn& conn, const link_running* running,
                          const uint8_t data[PASSWORD_CHANGE_DATA_SIZE]);
// 1 only when the reply's byte 0 is 1, else -1.
int proto_restart(link_conn& conn, const link_running* running);
// Reads LINK_RSP_DEVICE_INFO; its data (at most 79 bytes) goes to `info`,
// the rest of the 79 bytes zero-filled. 1, or -1 (info untouched).
int proto_get_device_info(link_conn& conn, const link_running* running, uint8_t info[DEVICE_INFO_SIZE]);
// Runs one shell line (at most 506 bytes, sent without terminator). -1 for a
// longer line (never cut) or a failure.
int proto_run_line(link_conn& conn, const link_running* running, std::string_view line);
// Sends a debug text (at most 511 bytes, no terminator); no reply is awaited.
// 1 when the whole frame went out, -1 for a longer text or a failure.
int proto_send_debug(link_conn& conn, const link_running* running, std::string_view text);
