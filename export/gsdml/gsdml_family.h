// The PROFINET device variants: the device type code picks a family, and the
// family gives the model words of the header, identity and device access
// point elements.
#pragma once

#include <cstdint>
#include <string_view>

// 1: RK86XX, RK9103/6/7; 2: RK8800 (PID-capable); 3: RK7309W4; 0: the rest.
int gsdml_family(uint8_t device_type);

struct gsdml_family_words {
    std::string_view prefix;         // `gsdml_model_prefix`, the word of IDs and TextIds
    std::string_view identity_text;  // Value of the VEND_IDNT Text line
    std::string_view order_number;   // DAP OrderNumber
    std::string_view name_prefix;    // DAP name text before the coded name
    std::string_view module_text;    // DAP InfoText value
    std::string_view subslot_word;   // word of the SubslotList TextIds
    bool three_port_subslots;        // SubslotList with subslot 32771
    int ports;                       // PortSubmoduleItems
};

const gsdml_family_words& gsdml_words(int family);
