// The EEPROM content of the EtherCAT slave (slave information interface,
// SII) laid out as ETG.2010 prescribes: 64 header words, then the strings,
// General, FMMU, SyncM, an empty TXPDO, the TXPDO and RXPDO categories and
// the end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/model/esi_model.h"
#include "export/esi/esi_pdo_order.h"
#include "config/device_config.h"

// The EEPROM the description declares (the Eeprom element's ByteSize).
constexpr size_t SII_EEPROM_BYTES = 8192;
// String indexes and the string count are single bytes.
constexpr int SII_MAX_STRINGS = 255;

constexpr uint16_t SII_CAT_STRINGS = 10, SII_CAT_GENERAL = 30, SII_CAT_FMMU = 40, SII_CAT_SYNCM = 41,
                   SII_CAT_TXPDO = 50, SII_CAT_RXPDO = 51, SII_CAT_END = 0xFFFF;

struct sii_image {
    // The image up to and including the end marker.
    std::vector<uint8_t> bytes;
    int string_count = 0; // at most 255
    // The names that found no string and carry index 0 ("no name").
    int unnamed = 0;
    // The PDO indexes in the order they were laid out: the lists of the PDO
    // assign objects 0x1C12 (rx) and 0x1C13 (tx).
    esi_pdo_assign assign;
    // Empty when the image fits the EEPROM; otherwise why it does not (more
    // than 8192 bytes). Such an image must not be written.
    std::string error;
};

// Lays out the image of `m` and gives every record and entry name of the
// model its sii_name_index. `cfg` supplies the device name (string 3). When
// more than 255 strings would be needed, the PDO names are placed first and
// the entry names past the 255th get index 0.
sii_image sii_build(esi_model& m, const device_config& cfg);

// ETG.2010 CRC-8 of the first 14 header bytes (polynomial 0x07, initial 0xFF).
uint8_t sii_header_crc(const uint8_t* bytes, size_t n);
