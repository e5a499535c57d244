// rovd check --no-validate on any bytes (see fuzz_description.h).
#include "tests/fuzz/fuzz_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::check_descriptions(data, size, false);
}
