// The field-by-field comparison of two images that diff, write and apply
// print, and the loading of a SOURCE with its messages on standard error.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_source.h"
#include "config/device_config.h"

struct field_change {
    std::string name, old_value, new_value;
};

// The named fields in which `y` differs from `x`, in the table's order.
std::vector<field_change> field_changes(const device_config& x, const device_config& y);
// As a JSON array of {"name", "old", "new"}.
std::string field_changes_json(const std::vector<field_change>& changes);

// load_source with its error (or a device's status texts) on standard error.
int load_or_fail(const std::string& text, const cli_args& a, cli_io& io, source_settings* out);
