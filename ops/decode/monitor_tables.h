// The name tables of the info line: signal names of the slot codes and the
// model names of main modules and expansion modules (UTF-8).
#pragma once

#include <array>

// By a slot code's low five bits (code & 0x1F): 0 "N", 1 "I20", 2 "V5",
// 3 "V10", 8 "T2", 12 "K", 13 "W", 14 "T3N", 31 ""; every other "N".
extern const std::array<const char*, 32> slot_code_table;
// Main-module models by type byte: "None" for unnamed types up to 171, ""
// from 172 on.
extern const std::array<const char*, 256> main_model_table;
// Expansion-module models by type byte: "NULL", "UNK" or "" where unnamed.
extern const std::array<const char*, 256> sub_model_table;
