// One device brought to a new image, as `rovd write` and each row of
// `rovd apply` do it: read the device, compare, then (once confirmed)
// write, read back and verify that the device holds exactly the new image.
// The two halves run apart so that a question can be asked between them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_device.h"
#include "cli/cli_diff.h"

enum class commission_outcome {
    failed,      // a step failed: status says which
    compared,    // read and compared; not written (yet)
    unchanged,   // the device held the image already: nothing written
    written,     // written, read back and verified
};

struct commission_result {
    std::string address;
    commission_outcome outcome = commission_outcome::failed;
    std::vector<field_change> changes; // device -> new image
    std::vector<std::string> messages; // status texts in order (for standard error)
    std::string status;                // the last of them (for a summary)
    bool unverified = false;           // written, but the read-back differs
    bool holds_target() const
    {
        return outcome == commission_outcome::unchanged || outcome == commission_outcome::written;
    }
};

// Both halves run in the job's session `s`: one connection and one login
// for the read, the write and the read back (a question may be asked while
// it stays open between them).
// Reads the device and compares: outcome compared or unchanged, or failed.
void commission_compare(cli_session& s, const device_config& target, commission_result* r);
// For a compared result: writes, reads back, verifies (written or failed).
void commission_write(cli_session& s, const device_config& target, commission_result* r);

// The text that says a read-back differs from what was written.
std::string verify_failure_text(const device_config& written, const device_config& read_back);

// Runs fn(0) .. fn(count - 1) on at most `jobs` threads.
void run_jobs(size_t jobs, size_t count, const std::function<void(size_t)>& fn);
