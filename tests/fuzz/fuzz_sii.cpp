// The EEPROM (SII) reader on any bytes: it reads nothing past the image,
// what it takes fits in the image, a short or odd image is refused, and the
// check gives the reader's problems.
#include "cli/description_check.h"
#include "cli/sii_check.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    const sii_contents s = read_sii(bytes);
    size_t taken = s.sms.size() * 8;
    for (const sii_pdo& p : s.pdos)
        taken += 8 + 8 * p.entries.size();
    FUZZ_CHECK(taken <= size, "more records than the image holds");
    if (size < 2 * 0x41 || size % 2)
        FUZZ_CHECK(!s.problems.empty(), "a short or odd image passed");
    for (const std::string& p : s.problems)
        FUZZ_CHECK(!p.empty(), "a problem that says nothing");
    FUZZ_CHECK(check_eeprom_image(bytes) == s.problems, "the check and the reader disagree");
    return 0;
}
