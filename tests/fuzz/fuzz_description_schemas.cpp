// rovd check with the schemas on any bytes (see fuzz_description.h); the
// schemas are those the tests use (ROVD_SCHEMA_DIR, else the build's).
#include "tests/fuzz/fuzz_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::check_descriptions(data, size, true);
}
