#include "config/dev_file.h"

#include <algorithm>
#include <string>

#include "platform/bytes/byte_reader.h"
#include "platform/files/files.h"

bool dev_bytes_have_magic(const uint8_t* bytes, size_t size)
{
    byte_reader in(bytes, size);
    in.seek(CFG_MAGIC);
    const std::span<const uint8_t> magic = in.bytes(CFG_MAGIC_SIZE);
    return in.ok() && std::equal(device_config_magic.begin(), device_config_magic.end(), magic.begin());
}

dev_read_result dev_file_parse(const uint8_t* bytes, size_t size, device_config* out)
{
    if (!dev_bytes_have_magic(bytes, size))
        return dev_read_result::bad_magic;
    // A short file that holds the signature is taken; the image past its end
    // is zero rather than what the workspace held before.
    device_config img;
    std::copy_n(bytes, std::min(size, DEVICE_CONFIG_SIZE), img.raw.begin());
    *out = img;
    return dev_read_result::ok;
}

dev_read_result dev_file_read(const std::filesystem::path& file, device_config* out)
{
    std::string bytes;
    if (!read_file_bytes(file, &bytes, DEVICE_CONFIG_SIZE))
        return dev_read_result::cannot_open;
    return dev_file_parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

int dev_file_write(const std::filesystem::path& file, const device_config& cfg)
{
    // The image holds the device's passwords: a new file is the owner's alone.
    return atomic_replace(file, cfg.data(), DEVICE_CONFIG_SIZE, FILE_MODE_PRIVATE) == 1 ? 1 : -1;
}
