/*
 * Builds the three name tables during static initialisation. build first fills every index from a
 * fallback function, then lets a sparse list of named codes overwrite its entries. Each table's
 * fallback rule therefore decides every index that no list names. Every code in a list must be
 * below its table's size, and if a code appears twice, the later entry wins.
 */
#include "ops/decode/monitor_tables.h"

#include <cstddef>

namespace {

// code is used directly as the index into the built table, and name is stored as given.
struct named {
    int code;
    const char* name;
};

// Named main-module types; every other type up to 171 reads "None", the
// rest "". Four names carry a trailing blank, as the modules' makers wrote them.
constexpr named MAIN_MODELS[] = {
    {10, "RK7300_V2"},   {11, "RK7303"},      {12, "RK7304"},     {13, "RK7307"},     {14, "RK7306"},
    {15, "RK7308"},      {16, "RK7309A"},     {17, "RK7309B"},    {18, "RK7309C"},    {19, "RK7309D"},
    {20, "RK7309E"},     {21, "RK7309F"},     {22, "RK7309G"},    {23, "RK7309H"},    {24, "RK7309I"},
    {27, "RK7309N"},     {28, "PW7309P"},     {32, "RK7308A"},    {33, "RK7308B"},    {34, "RK7308C"},
    {35, "RK7310A"},     {36, "RK7310B"},     {37, "RK7310C"},    {39, "RK7310D"},    {40, "RK7310E"},
    {41, "RK7310F"},     {61, "PW7309K"},     {62, "RK7305A"},    {63, "RK7305B"},    {64, "RK7305C"},
    {65, "RK7305D"},     {66, "PW7309L"},     {67, "RK7309N_A16"}, {68, "RK7309N_Q16"}, {71, "PW7309W"},
    {72, "RK7302"},      {73, "PW7309G"},     {74, "PW7309C"},    {75, "PW7309B"},    {76, "PW7309D"},
    {77, "PW7309E"},     {78, "PW7309H"},     {79, "PW7309F"},    {80, "PW7309K16"},  {81, "PW7309P16"},
    {82, "PW7309CT"},    {83, "PW7309A "},    {84, "PW7309I "},   {85, "RK7309WS"},   {86, "RK7304B"},
    {87, "RK7304C"},     {88, "RK7304D"},     {121, "RK8609K16 "}, {122, "RK8609P16 "}, {123, "RK8603"},
    {124, "RK8606"},     {125, "RK8607"},     {126, "RK8608"},    {127, "RK8609A"},   {128, "RK8609B"},
    {129, "RK8609C"},    {130, "RK8609D"},    {131, "RK8609H"},   {132, "RK8609K"},   {133, "RK8609P"},
    {134, "RK8609Q"},    {135, "RK8609S"},    {136, "RK8609TK"},  {137, "RK8609TP"},  {138, "RK9103"},
    {139, "RK9106"},     {140, "RK9107"},     {141, "RK8608B"},   {142, "RK8609E"},   {143, "RK8609F"},
    {155, "RK8609K16_INA"}, {156, "RK8609K_INA"}, {170, "RK8809TK"}, {171, "RK8809TP"},
};
// This is the last index that falls back to "None" in main_model_table. For example, an unnamed
// type 171 reads "None" and type 172 reads "".
constexpr int MAIN_LAST_NONE = 171;

// Expansion-module types 1..30 and 82; 0 and 13-16 "NULL", 31-81 "UNK",
// from 83 on "".
constexpr named SUB_MODELS[] = {
    {1, "RK4100"},    {2, "RK4102"},    {3, "RK4103"},    {4, "RK4106"},    {5, "RK4109A"},   {6, "RK4109B"},
    {7, "RK4109C"},   {8, "RK4109D"},   {9, "RK4109G"},   {10, "RK4109K"},  {11, "RK4109W"},  {12, "RK4109P"},
    {17, "RK4703"},   {18, "RK4706"},   {19, "RK4707"},   {20, "RK4709A"},  {21, "RK4709B"},  {22, "RK4709C"},
    {23, "RK4709D"},  {24, "RK4709H"},  {25, "RK4709K"},  {26, "RK4709P"},  {27, "RK4709Q"},  {28, "RK4709S"},
    {29, "RK4709K16"}, {30, "RK4709P16"}, {82, "RK4705"},
};

// Codes 4-7, 9-11 and 15-30 are not listed and get the fallback "N". Code 0 is listed with the
// same text as the fallback.
constexpr named SLOT_CODES[] = {
    {0, "N"}, {1, "I20"}, {2, "V5"}, {3, "V10"}, {8, "T2"}, {12, "K"}, {13, "W"}, {14, "T3N"}, {31, ""},
};

// The order of the two loops is what lets a named entry override its fallback. For example,
// sub_model_table[17] is first "" and is then replaced by its listed name.
template <size_t N, size_t M>
std::array<const char*, N> build(const named (&names)[M], const char* (*fallback)(int))
{
    std::array<const char*, N> t{};
    for (size_t i = 0; i < N; ++i)
        t[i] = fallback(static_cast<int>(i));
    for (const named& n : names)
        t[static_cast<size_t>(n.code)] = n.name;
    return t;
}

} // namespace

// The captureless lambdas convert to the plain function pointer that build takes.
const std::array<const char*, 32> slot_code_table = build<32>(SLOT_CODES, [](int) { return "N"; });

// For example, an unnamed type 25 gives "None" and type 200 gives "".
const std::array<const char*, 256> main_model_table =
    build<256>(MAIN_MODELS, [](int i) { return i <= MAIN_LAST_NONE ? "None" : ""; });

// Index 0 and 13-16 give "NULL", and 31-81 give "UNK". Everything else that no list names gives
// "", which covers 83 and up.
const std::array<const char*, 256> sub_model_table = build<256>(SUB_MODELS, [](int i) {
    if (i == 0 || (i >= 13 && i <= 16))
        return "NULL";
    if (i >= 31 && i <= 81)
        return "UNK";
    return "";
});
