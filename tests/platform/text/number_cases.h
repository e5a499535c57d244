// The C-locale number cases, run in the C locale and again under a locale
// with a decimal comma (made the way each system makes one).
#pragma once

void check_numbers();
