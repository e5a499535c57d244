// The pauses between two calibration requests (2 s) and between the two
// halves of the input reset (1 s). They block the window, as the module
// needs the time to take the first request; tests replace the sleeper.
#pragma once

#include <functional>

using page_sleeper = std::function<void(int milliseconds)>;

// Replaces the sleeper; an empty one restores the real sleep.
void set_page_sleeper(page_sleeper s);
void page_pause(int milliseconds);
