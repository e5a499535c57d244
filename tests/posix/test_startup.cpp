/*
 * POSIX test processes need no preparation, so this reports success.
 */
#include "tests/test_support.h"

namespace testsupport {

bool prepare_test_process()
{
    return true;
}

} // namespace testsupport
