// The EEPROM (SII) image of an EtherCAT slave read as a master reads it
// before writing it: the 64 header words, then categories of a type word
// and a size word each up to the end marker 0xFFFF. Nothing is read past
// the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sii_pdo_entry {
    uint16_t index = 0;
    uint8_t subindex = 0;
    uint8_t bits = 0;
};
struct sii_pdo {
    bool tx = false;
    uint16_t index = 0;
    uint8_t sm = 0;
    std::vector<sii_pdo_entry> entries;
};
struct sii_sm {
    uint16_t start = 0, length = 0;
};

struct sii_contents {
    std::vector<std::string> problems; // empty when the image is sound
    uint32_t vendor = 0, product = 0, revision = 0;
    std::vector<sii_sm> sms;
    std::vector<sii_pdo> pdos;
};

sii_contents read_sii(const std::vector<uint8_t>& bytes);
