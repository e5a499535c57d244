// The settings image and the small device commands as plain calls: read and
// write the image, read the firmware version, reboot, change the password.
// Each blocks until the device answered or its wait ran out and returns the
// status text the tool shows for that outcome, so a window puts it on its
// status line as it stands and another program prints it.
//
// Each call is one request: a Local device is reached by a fresh connection
// with the login step (through `creds`), a Remote device over its kept
// connection without login. A job of several requests to one device runs
// them in one device_session (device_session.h) instead.
// `running` is the caller's stop flag (1: go on); `options` are the waits
// and pushed-files root of the fresh connection. Any thread: nothing here
// touches a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/device_config.h"
#include "link/device_list.h"
#include "link/link_conn.h"
#include "link/link_payload.h"
#include "ops/credentials.h"

// Status texts of the operations.
constexpr const char* OPS_TEXT_READ_FAILED = "读取设备配置错误";
constexpr const char* OPS_TEXT_READ_BAD_MAGIC = "读取设备配置MAGIC错误";
constexpr const char* OPS_TEXT_READ_OK = "读取OK";
constexpr const char* OPS_TEXT_WRITE_SEND_FAILED = "更新设备数据发送错误";
constexpr const char* OPS_TEXT_WRITE_OK = "更新设备成功";
constexpr const char* OPS_TEXT_WRITE_REFUSED = "更新设备RSP失败";
constexpr const char* OPS_TEXT_VERSION_FAILED = "读取固件版本失败";
constexpr const char* OPS_TEXT_REBOOT_SEND_FAILED = "重新启动命令发送失败";
constexpr const char* OPS_TEXT_REBOOT_OK = "重新启动成功";
constexpr const char* OPS_TEXT_REBOOT_FAILED = "重新启动失败";
constexpr const char* OPS_TEXT_PW_NO_ADDRESS = "Update Password Address info Error";
constexpr const char* OPS_TEXT_PW_BAD_ADDRESS = "更新密码IP地址错误";
constexpr const char* OPS_TEXT_PW_CONNECT_FAILED = "更新密码TCP连接错误";
constexpr const char* OPS_TEXT_PW_FAILED = "更新密码失败";
constexpr const char* OPS_TEXT_PW_REFUSED = "更新密码,密码错误";
constexpr const char* OPS_TEXT_PW_OK = "更新密码成功";

// The waits: connect and reply, in seconds.
constexpr int OPS_IMAGE_SECONDS = 5;
constexpr int OPS_VERSION_SECONDS = 3;
constexpr int OPS_REBOOT_SECONDS = 8;
constexpr int OPS_PASSWORD_CONNECT_SECONDS = 128;

// The version shown is at most 511 characters.
constexpr size_t OPS_VERSION_STATUS_CHARS = 512;

struct op_result {
    bool ok = false;
    std::string status; // UTF-8, shown as it stands (never a format)
};

struct image_read_result : op_result {
    device_config image; // ok only: the image read, zeros behind a short one
};

// LINK_CMD_READ_CONFIG; the image is taken only when it carries the format
// signature (dev_file_parse).
image_read_result read_image(const device_record& dev, credentials* creds, const link_running* running,
                             const link_options& options);

// LINK_CMD_WRITE_CONFIG with the 6618 bytes of `image`; ok when the reply's
// first byte is 1.
op_result write_image(const device_record& dev, const device_config& image, credentials* creds,
                      const link_running* running, const link_options& options);

// LINK_CMD_READ_VERSION; on success the status is the version text.
op_result read_version(const device_record& dev, credentials* creds, const link_running* running,
                       const link_options& options);

// LINK_CMD_RESTART; ok when the reply's first byte is 1.
op_result reboot(const device_record& dev, credentials* creds, const link_running* running,
                 const link_options& options);

// The address a password change goes to, from the text of the device's
// address: null with *addr set, or the status text that refuses it.
const char* password_target(const std::string& ip_text, uint32_t* addr);

// LINK_CMD_CHANGE_PASSWORD with the 96 bytes of old, new and new again, on
// a fresh connection to addr:port (also for a Remote device: the device
// checks the old password inside the request). `data` is wiped.
op_result change_password(uint32_t addr, uint8_t data[PASSWORD_CHANGE_DATA_SIZE], uint16_t port,
                          int connect_seconds, const link_running* running, const link_options& options);

// The version text of a reply of `len` data bytes received into `cap`
// bytes: a reply that filled the buffer loses its last byte to the
// terminator; a NUL ends the text early.
std::string version_text_of(const uint8_t* data, size_t len, size_t cap);
