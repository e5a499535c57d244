// What a SOURCE operand names and the settings it yields: a `.dev` file, a
// GSDML or ESI description whose settings backup block is imported as the
// window's XML import does, or a device address. Reading a device goes
// through the reader the caller passes (the device commands give theirs);
// without one an address is an input error that says so.
#pragma once

#include <functional>
#include <string>

#include "cli/cli_args.h"
#include "config/config_workspace.h"

enum class source_kind {
    dev_file,         // an existing file ending in .dev (any case)
    description_file, // another existing file: read for its backup block
    device_address,   // no such file, and the text is an IPv4 address (optionally :port)
    missing_file,     // neither
};

struct source_settings {
    int status = ROVD_EXIT_USAGE; // ROVD_EXIT_OK when `ws` holds the settings
    std::string error;            // why not (one line)
    std::string note;             // a device's status texts on success, for standard error
    config_workspace ws;
};

source_kind classify_source(const std::string& text);

// A device address SOURCE: the reader gets the address text and the command
// line (for --password-file and the like) and gives the image it read.
using device_source_reader = std::function<source_settings(const std::string& address, const cli_args& args)>;

// The settings of a SOURCE. A description file's fields that its block does
// not carry keep the factory defaults, as they keep the window's current
// values on an import into a fresh window.
source_settings load_source(const std::string& text, const cli_args& args, const device_source_reader& reader);
