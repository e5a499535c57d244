// The one template every GSDML module item follows: a ModuleItem of 19 body
// lines holding one virtual submodule with one OctetString data item, and
// seven Text lines. What differs between module kinds is data (item word,
// ident, direction, length, TextId family, attribute order, texts).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "export/gsdml/gsdml_writer.h"

// How the seven TextIds of an item are built from its prefix p and kind word k
// (the item word W is p + "_" + k):
//   P:  W_ID W_NAME W_INFO  p_SUB_k_ID p_SUB_k_NAME p_SUB_k_INFO p_SUB_k_DATA
//   S:  W_ID W_NAME W_INFO  W_SUB      W_SUB_NAME   W_SUB_INFO   W_SUB_DATA
//   S2: W_ID W_NAME W_INFO  W_SUB_ID   W_SUB_NAME   W_SUB_INFO   W_SUB_DATA
//   M (Modbus RTU, number n): RK7300_MOD_ID_n RK7300_MOD_NAME_n
//       RK7300_MOD_INFO_n RK7300_SUBMOD_ID_n RK7300_SUBMOD_NAME_n
//       RK7300_SUBMOD_INFO_n RK7300_SUBMOD_DATA_n
enum class gsdml_text_family { P, S, S2, M };

// Order of the data item's last two attributes: T = TextId, UseAsBits;
// U = UseAsBits, TextId.
enum class gsdml_attr_order { T, U };

struct gsdml_item {
    std::string prefix;  // p (families P, S, S2)
    std::string kind;    // k (families P, S, S2)
    int number = 0;      // n (family M)
    gsdml_text_family family = gsdml_text_family::P;
    uint32_t ident = 0;
    bool output = false; // data element "Output", else "Input"
    uint32_t length = 0;
    gsdml_attr_order order = gsdml_attr_order::T;
    // The Value of each Text line in TextId order, as UTF-8 taken from the
    // settings; escaped when written.
    std::array<std::string, 7> values;
};

// The seven TextIds in Text-line order; [0] is also the item's ID and [3] the
// submodule's ID.
std::array<std::string, 7> gsdml_item_text_ids(const gsdml_item& item);

// Sets values to the module text on the first three lines and the submodule
// text on the other four.
void gsdml_set_texts(gsdml_item& item, std::string_view module_text, std::string_view submodule_text);

// Appends the item's body lines (16 blanks plus their own depth) and Text lines.
void gsdml_format_module_item(const gsdml_item& item, std::string& body, std::string& texts);

// Writes one item. Returns the body bytes and stores the text bytes, or -1
// when either part does not fit (see gsdml_put_fragment).
int gsdml_write_module_item(gsdml_room body, gsdml_room text, int* text_bytes, const gsdml_item& item);
