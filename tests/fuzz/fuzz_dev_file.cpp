// `.dev` files: any bytes of any length, parsed and read from a file. Taken
// exactly when bytes 32..47 hold the signature, then the first 6618 bytes
// (zeros past a short file); a refused file leaves the workspace image as it
// was; file read and byte parse agree.
#include <algorithm>
#include <fstream>

#include "config/dev_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    device_config before;
    before.raw.fill(0x5A);
    device_config parsed = before;
    const dev_read_result r = dev_file_parse(data, size, &parsed);
    const bool magic = size >= CFG_MAGIC + CFG_MAGIC_SIZE &&
                       std::equal(device_config_magic.begin(), device_config_magic.end(), data + CFG_MAGIC);
    FUZZ_CHECK((r == dev_read_result::ok) == magic, "taken exactly with the signature");
    if (r != dev_read_result::ok) {
        FUZZ_CHECK(r == dev_read_result::bad_magic, "refusal reason");
        FUZZ_CHECK(parsed == before, "a refused file changed the image");
    } else {
        const size_t n = std::min(size, DEVICE_CONFIG_SIZE);
        FUZZ_CHECK(std::equal(data, data + n, parsed.raw.begin()), "image bytes");
        FUZZ_CHECK(std::all_of(parsed.raw.begin() + n, parsed.raw.end(), [](uint8_t b) { return b == 0; }),
                   "bytes past a short file");
        FUZZ_CHECK(parsed.has_magic(), "signature of a taken image");
    }

    const std::filesystem::path file = fuzz::scratch_dir() / "image.dev";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    device_config read = before;
    FUZZ_CHECK(dev_file_read(file, &read) == r, "file read and byte parse disagree");
    FUZZ_CHECK(read == parsed, "file read and byte parse give other images");
    return 0;
}
