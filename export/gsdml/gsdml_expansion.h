// GSDML module items of the local expansion modules (slots 1..6) and of the
// network expansion modules (entries 1..8): which channels a module type has
// (`mext_io_counts`, `netx_io_counts`) and the items those channels give.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "export/gsdml/gsdml_module_item.h"
#include "config/config_records.h"

// Channel counts of a module type, in the order DI, DO, AI, TI, AO, pulse
// counters, weighing channels (local modules have no counters or weighing).
struct gsdml_io_counts {
    uint8_t di = 0, do_ = 0, ai = 0, ti = 0, ao = 0, counter = 0, weighing = 0;
};

struct mext_io_row {
    const char* model;
    gsdml_io_counts counts;
};

// Local expansion type codes 1..30; nullptr for 0 and codes above 30. Code 11
// (the weighing module RK4109W) has a row without channels.
const mext_io_row* mext_io_counts(unsigned code);
// Network module types 1..63; false for 57..61 and types outside 1..63.
bool netx_io_counts(unsigned type, gsdml_io_counts* counts);

// The items of local slot s (0..5) holding model `model` with `counts`, in
// the order DI, DO, AI, TI, AO, each when its count is non-zero.
std::vector<gsdml_item> gsdml_mext_items(int s, const gsdml_io_counts& counts, std::string_view model);
// The items of network entry n (0..7) named `name`: DI, DO, AI, TI, AO, the
// three counter items, the ten weighing items, each group when its count is
// non-zero.
std::vector<gsdml_item> gsdml_netx_items(int n, const gsdml_io_counts& counts, std::string_view name);

// Writers of the ModuleList. A code or type without a row writes nothing,
// stores a text count of 0 and returns 0. All items of one call land together
// or none (-1).
int gsdml_write_expansion_slot(gsdml_room body, gsdml_room text, int* text_bytes, int s, uint8_t code);
int gsdml_write_mext_items(gsdml_room body, gsdml_room text, int* text_bytes, int s, const gsdml_io_counts& counts,
                           std::string_view model);
int gsdml_write_network_module(gsdml_room body, gsdml_room text, int* text_bytes, const_net_module_entry entry, int n);
int gsdml_write_netx_items(gsdml_room body, gsdml_room text, int* text_bytes, const_net_module_entry entry, int n,
                           const gsdml_io_counts& counts);

// Writes a list of items as one fragment.
int gsdml_write_items(gsdml_room body, gsdml_room text, int* text_bytes, const std::vector<gsdml_item>& items);
