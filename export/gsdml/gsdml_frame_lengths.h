// The lengths of the two cyclic frames of one connection to the device, as
// the engineering tool sums them against IOConfigData MaxInputLength and
// MaxOutputLength. Every module of the description is fixed in its slot, so
// all of them are always plugged and all count.
//
// Per submodule (PROFINET IO, one application relation):
//   input frame:  its input data and one provider status byte (IOPS) when it
//                 has input data or no data at all; one consumer status byte
//                 (IOCS) when it has output data;
//   output frame: its output data and an IOPS when it has output data; an
//                 IOCS when it has input data or no data at all.
// The submodules are those of the device access point (virtual, interface
// and port submodules) and those of the module item in each slot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What IOConfigData declares for either direction.
constexpr uint32_t GSDML_MAX_IO_LENGTH = 1440;

struct gsdml_frame_lengths {
    uint32_t input = 0;
    uint32_t output = 0;
};

// Sums the frames from a document body: the DeviceAccessPointItem's
// submodules once, and for each ID of `plan` (one slot each) the submodules
// of the ModuleItem of that ID in the ModuleList. An ID without an item adds
// nothing.
gsdml_frame_lengths gsdml_sum_frame_lengths(std::string_view body, const std::vector<std::string>& plan);

// Empty when both frames fit; otherwise the status text that names the
// first total over the limit, e.g. "GSDML input data 1625 bytes exceeds 1440".
std::string gsdml_check_frame_lengths(const gsdml_frame_lengths& lengths);
