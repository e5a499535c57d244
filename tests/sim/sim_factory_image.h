// The settings image a new simulated device holds: the 6618-byte device
// configuration block with its format signature and the factory values of
// every named field, written here from the image layout (offsets, widths,
// values), not taken from the tool's own defaults, so a misplaced field
// cannot hide on both sides. The name is "rovd-sim" rather than the
// factory "rk7300", so a read visibly replaces the tool's own defaults.
#pragma once

#include <string>

#include "tests/sim/sim_codec.h"

namespace sim {

constexpr const char* FACTORY_IMAGE_NAME = "rovd-sim";

// The image, DEVICE_IMAGE_SIZE bytes.
bytes factory_image();

// True when `image` has the image's size and its format signature (bytes
// 32..47), as the tool checks it.
bool image_is_valid(const bytes& image);

// Loads an image file (exactly the image's size, valid signature); false
// with *why set otherwise.
bool load_image_file(const std::string& path, bytes* image, std::string* why);
// Writes the image to a temporary file beside `path` and renames it over
// `path`. false with *why set when it fails.
bool save_image_file(const std::string& path, const bytes& image, std::string* why);

} // namespace sim
