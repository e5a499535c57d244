// `.dev` files: exactly the 6618 bytes of the settings image, no header, no
// trailer, valid when bytes 32..47 hold `device_config_magic`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "config/device_config.h"

enum class dev_read_result {
    ok,
    cannot_open, // nothing is reported for this one
    bad_magic,   // "读取设备配置MAGIC错误"; also a file under 48 bytes
};

// Checks the signature of `size` bytes read from a file or a device. A block
// too short to hold bytes 32..47 fails.
bool dev_bytes_have_magic(const uint8_t* bytes, size_t size);

// Takes up to 6618 bytes as an image: on success *out holds them, zeros past
// a short file's end; on failure *out is left as it was.
dev_read_result dev_file_parse(const uint8_t* bytes, size_t size, device_config* out);

// Reads at most 6618 bytes of the file (its length plays no other part).
dev_read_result dev_file_read(const std::filesystem::path& file, device_config* out);

// Saves the 6618 image bytes through a temporary file renamed over the
// target. 1 on success, -1 on failure (an existing file is then kept).
int dev_file_write(const std::filesystem::path& file, const device_config& cfg);
