// The device search of the configuration tool from the command line: the
// same requests, rounds and accepted replies (link/search.h), with a view
// of the command line's own that collects the devices found.
#pragma once

#include <vector>

#include "cli/cli_commands.h"
#include "link/device_list.h"

// Runs one search with the adapter choice of the arguments (--adapter,
// --assign, --yes) and hands back the devices that answered, in the order
// they answered. The search's status texts go to io.err. ROVD_EXIT_OK when
// the search ran (whatever it found), ROVD_EXIT_FAILED when the warning
// before an assignment was answered no, ROVD_EXIT_USAGE when the arguments
// do not allow it (nothing is sent in either case).
int search_devices(const cli_args& a, cli_io& io, std::vector<device_record>* found);

// The command: one line per device, or a JSON array.
int run_search(const cli_args& a, cli_io& io);
