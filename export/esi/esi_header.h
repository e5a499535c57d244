// The head of the EtherCAT description: Vendor, Groups with the group icon,
// the device's Type and Name elements, Info with the state-machine and
// mailbox time-outs, ChannelInfo and the STRING(n) data types. Writer
// convention of esi_writer.h.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t ESI_VENDOR_ID = 43;
constexpr uint32_t ESI_REVISION = 0x00020111;
// The fixed serial number: hex digits 1 to 8, most significant first.
constexpr uint32_t ESI_SERIAL_NUMBER = 0x12345678;

// Channel-kind codes of ChannelInfo and of the module profile list.
constexpr uint32_t ESI_KIND_DI = 100, ESI_KIND_DQ = 200, ESI_KIND_AI = 300, ESI_KIND_AQ = 400;
constexpr uint32_t ESI_PROFILE_NO = 5001;

int32_t esi_write_vendor(int32_t room, char* out);
int32_t esi_write_groups(int32_t room, char* out, std::string_view group);
// `description` is the UTF-8 description name, at most 30 bytes.
int32_t esi_write_type_name(int32_t room, char* out, uint32_t product_code, std::string_view model_name,
                            std::string_view description, uint16_t config_crc);
int32_t esi_write_info(int32_t room, char* out);
int32_t esi_write_channel_info(int32_t room, char* out, uint32_t kind);
int32_t esi_write_string_type(int32_t room, char* out, uint32_t n);
