// One request to a device, the way every device operation sends it: a
// Local device by proto_transact on a fresh connection to its address on
// LINK_PORT with the login step, a Remote device over its kept connection
// without login, the connection left open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/device_list.h"
#include "link/link_conn.h"
#include "ops/credentials.h"

// `buf` holds the request (request_len bytes) and receives the reply's data
// (at most cap bytes; it must hold both). `seconds` is the connect time and
// the reply wait. 1 with the reply's data length in *out_len, -1 otherwise
// (also for a Remote device whose connection is gone). A Local device's
// connection is opened with `options`; a Remote device's kept connection
// has its own.
int device_request(const device_record& dev, credentials* creds, uint8_t* buf, size_t request_len, size_t cap,
                   uint32_t expected, int seconds, const link_running* running, size_t* out_len,
                   const link_options& options);
