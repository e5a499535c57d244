/*
 * Writes the dictionary's Object elements as indented XML text, each public function producing one
 * object into the caller's buffer. Private helpers build the shared pieces. put_object_head opens
 * Object and writes Index, Name, Type and BitSize; put_flags writes the Flags block;
 * sub_item_start and sub_item_end bracket a SubItem whose DefaultData the caller fills in between.
 * Table-driven objects go through put_sub_item_object or put_single_value_object, while the
 * mapping, assign, record and module list writers loop over their data themselves. Every writer
 * returns 0 when esi_text reports too little room, and otherwise t.result().
 */
#include "export/esi/esi_objects.h"

#include "export/esi/esi_data_types.h"
#include "export/esi/esi_header.h"
#include "export/esi/esi_writer.h"

namespace {

void put_object_head(esi_text& t, uint16_t index, std::string_view name, std::string_view type, uint32_t bits,
                     bool escape_name = false)
{
    // Leaves Object open; every caller closes it with close(28, "Object") after its Info and
    // Flags.
    t.open(28, "Object");
    t.leaf_start(32, "Index").text("#x").hex(index, 4).leaf_end("Index");
    if (escape_name)
        t.leaf_escaped(32, "Name", name);
    else
        t.leaf(32, "Name", name);
    t.leaf(32, "Type", type);
    t.leaf_dec(32, "BitSize", bits);
}

// Access is always "ro". The PdoMapping line is written only for a nonzero mapping character, such
// as 'R' or 'T' from esi_write_record_object.
void put_flags(esi_text& t, std::string_view category, char mapping = 0)
{
    t.open(32, "Flags");
    t.leaf(36, "Access", "ro");
    t.leaf(36, "Category", category);
    if (mapping != 0)
        t.leaf(36, "PdoMapping", std::string_view(&mapping, 1));
    t.close(32, "Flags");
}

// A sub-item whose DefaultData the caller writes (between the two calls).
void sub_item_start(esi_text& t, std::string_view name, bool escape_name = false)
{
    t.open(36, "SubItem");
    if (escape_name)
        t.leaf_escaped(40, "Name", name);
    else
        t.leaf(40, "Name", name);
    t.open(40, "Info");
    // DefaultData is left open here; the caller writes the value text before calling sub_item_end,
    // which closes DefaultData, Info and SubItem in that order.
    t.leaf_start(44, "DefaultData");
}

void sub_item_end(esi_text& t)
{
    t.leaf_end("DefaultData");
    t.close(40, "Info");
    t.close(36, "SubItem");
}

void put_sub_item(esi_text& t, std::string_view name, std::string_view data, bool escape_name = false)
{
    // This branch serves values given as empty text, such as the Shift Time and Calc and Copy Time
    // lines of the input sync-manager parameter object.
    if (data.empty()) { // no DefaultData: the two Info lines follow each other
        t.open(36, "SubItem");
        t.leaf(40, "Name", name);
        t.open(40, "Info");
        t.close(40, "Info");
        t.close(36, "SubItem");
        return;
    }
    sub_item_start(t, name, escape_name);
    t.text(data);
    sub_item_end(t);
}

void put_subindex_number(esi_text& t, uint32_t n)
{
    sub_item_start(t, "SubIndex number");
    // The count is written as two hex digits, for example n = 3 gives "03".
    t.hex(n, 2);
    sub_item_end(t);
}

// "SubIndex " and k in three digits.
void put_numbered_sub_item_start(esi_text& t, uint32_t k)
{
    // The three trailing digits are overwritten from k. For example, k = 7 gives "SubIndex 007"
    // and k = 130 gives "SubIndex 130".
    char name[12] = {'S', 'u', 'b', 'I', 'n', 'd', 'e', 'x', ' ', '0', '0', '0'};
    name[9] = static_cast<char>('0' + k / 100 % 10);
    name[10] = static_cast<char>('0' + k / 10 % 10);
    name[11] = static_cast<char>('0' + k % 10);
    sub_item_start(t, std::string_view(name, 12));
}

struct named_value {
    std::string_view name;
    std::string_view data; // empty: no DefaultData line
};

int32_t put_sub_item_object(int32_t room, char* out, uint16_t index, std::string_view name, std::string_view type,
                            uint32_t bits, const named_value* items, size_t n)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    // Names passed here are fixed texts, so they are written without escaping; the items are
    // written in array order, with no check of their count.
    put_object_head(t, index, name, type, bits);
    t.open(32, "Info");
    for (size_t i = 0; i < n; ++i)
        put_sub_item(t, items[i].name, items[i].data);
    t.close(32, "Info");
    put_flags(t, "o");
    t.close(28, "Object");
    return t.result();
}

int32_t put_single_value_object(int32_t room, char* out, uint16_t index, std::string_view name,
                                std::string_view type, uint32_t bits, std::string_view data,
                                std::string_view category)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    put_object_head(t, index, name, type, bits);
    t.open(32, "Info");
    t.leaf(36, "DefaultData", data);
    t.close(32, "Info");
    put_flags(t, category);
    t.close(28, "Object");
    return t.result();
}

// A STRING(n) object holding `value` as its hex text.
int32_t put_string_object(int32_t room, char* out, uint16_t index, std::string_view name, const char* value)
{
    // The value's hex text is built into a local buffer. n, the returned character count, sets
    // both the type name and the bit size.
    char hex[ESI_HEX_STRING_BUF];
    int n = esi_hex_string(hex, value);
    char type[16] = "STRING(";
    int len = 7;
    // The decimal digits of n are written without leading zeros. For example, n = 12 gives
    // "STRING(12)", BitSize 96 and the first 24 hex characters as DefaultData.
    if (n >= 100)
        type[len++] = static_cast<char>('0' + n / 100);
    if (n >= 10)
        type[len++] = static_cast<char>('0' + n / 10 % 10);
    type[len++] = static_cast<char>('0' + n % 10);
    type[len++] = ')';
    return put_single_value_object(room, out, index, name, std::string_view(type, static_cast<size_t>(len)),
                                   8 * static_cast<uint32_t>(n), std::string_view(hex, 2 * static_cast<size_t>(n)),
                                   "o");
}

int32_t put_mapping_object(int32_t room, char* out, uint16_t pdo_index, std::string_view type_name,
                           const esi_pdo_record& rec)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    // n sets the sub-item count, the BitSize and the loop bound, so all three agree.
    const uint32_t n = rec.entry_count();
    t.open(28, "Object");
    t.leaf_start(32, "Index").text("#x").hex(pdo_index, 4).leaf_end("Index");
    t.leaf_start(32, "Name").escaped(rec.name).text("-MAP").leaf_end("Name");
    t.leaf(32, "Type", type_name);
    // BitSize counts a 16-bit sub-index count plus 32 bits per mapping word. For example, 3
    // entries give 16 + 96 = 112.
    t.leaf_dec(32, "BitSize", 16 + 32 * n);
    t.open(32, "Info");
    put_subindex_number(t, n);
    for (uint32_t k = 1; k <= n; ++k) {
        put_numbered_sub_item_start(t, k);
        // Entry k uses the model's entry k - 1 and its info, so entries and entry_infos must stay
        // parallel and hold at least n items.
        t.hex_le(esi_mapping_word(rec.entries[k - 1], rec.entry_infos[k - 1]), 4);
        sub_item_end(t);
    }
    t.close(32, "Info");
    put_flags(t, "o");
    t.close(28, "Object");
    return t.result();
}

std::string_view entry_default_data(uint32_t bits)
{
    // The default value has the width of the entry: 16 bits gives "0000", 32 bits gives
    // "00000000", and every other length, including 1 bit, gives "00".
    return bits == 16 ? "0000" : bits == 32 ? "00000000" : "00";
}

int32_t put_record_object(int32_t room, char* out, uint16_t index, std::string_view type_name,
                          const esi_pdo_record& rec, char mapping, bool status)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    put_object_head(t, index, rec.name, type_name, esi_record_bit_size(rec), true);
    t.open(32, "Info");
    put_subindex_number(t, rec.entry_count());
    // Gap entries get no SubItem. Entries and entry_infos are indexed together, so the two vectors
    // must stay the same length.
    for (size_t j = 0; j < rec.entries.size(); ++j) {
        if (rec.entry_infos[j].kind == ESI_ENTRY_GAP)
            continue;
        // Status records get "00" for every entry whatever its bit length; other records take a
        // zero value sized by entry_default_data.
        put_sub_item(t, rec.entry_infos[j].name, status ? "00" : entry_default_data(rec.entries[j].bit_length),
                     true);
    }
    t.close(32, "Info");
    put_flags(t, "o", mapping);
    t.close(28, "Object");
    return t.result();
}

} // namespace

uint32_t esi_mapping_word(const esi_pdo_entry& e, const esi_entry_info& info)
{
    // For a gap only the bit length remains, so a 4-bit gap gives 0x00000004.
    if (info.kind == ESI_ENTRY_GAP)
        return e.bit_length;
    // The layout is index in bits 31..16, sub-index in bits 15..8 and bit length in bits 7..0. For
    // example, index 0x7000, sub-index 1 and 8 bits give 0x70000108.
    return static_cast<uint32_t>(e.index) << 16 | static_cast<uint32_t>(e.subindex) << 8 | e.bit_length;
}

int32_t esi_write_fixed_object(int32_t room, char* out, uint16_t index)
{
    switch (index) {
    case 0x1000:
        return put_single_value_object(room, out, 0x1000, "Device type", "UDINT", 32, "89130000", "m");
    case 0x1001:
        return put_single_value_object(room, out, 0x1001, "Error register", "USINT", 8, "00", "o");
    case 0x1009:
        return put_string_object(room, out, 0x1009, "Hardware version", "1.21");
    case 0x100A:
        return put_string_object(room, out, 0x100A, "Software version", "1.12");
    default:
        // Any index not listed returns 0, the same value as a failure for lack of room.
        return 0;
    }
}

int32_t esi_write_device_name_object(int32_t room, char* out, std::string_view description)
{
    // The buffer is zero-filled and takes at most 255 bytes, so the last byte stays zero and
    // put_string_object always gets a terminated string.
    char name[256] = {};
    size_t n = description.size() < 255 ? description.size() : 255;
    description.copy(name, n);
    return put_string_object(room, out, 0x1008, "Device name", name);
}

int32_t esi_write_identity_object(int32_t room, char* out, uint32_t product_code)
{
    char vendor[ESI_HEX_NUMBER_BUF], product[ESI_HEX_NUMBER_BUF], revision[ESI_HEX_NUMBER_BUF],
        serial[ESI_HEX_NUMBER_BUF];
    // Each number is turned into its little-endian hex text before it is placed in the item table,
    // because the table holds only views into these local buffers.
    esi_hex_le32(vendor, ESI_VENDOR_ID);
    esi_hex_le32(product, product_code);
    esi_hex_le32(revision, ESI_REVISION);
    esi_hex_le32(serial, ESI_SERIAL_NUMBER);
    const named_value items[] = {
        {"SubIndex number", "04"}, {"Vendor ID", vendor}, {"Product code", product},
        {"Revision", revision},    {"Serial number", serial},
    };
    // BitSize 144 comes from the type, not from the table; the table's "04" count matches its four
    // value items.
    return put_sub_item_object(room, out, 0x1018, "Identity", "DT1018", 144, items, std::size(items));
}

int32_t esi_write_sm_type_object(int32_t room, char* out)
{
    static constexpr named_value items[] = {
        {"SubIndex number", "04"}, {"TypeSyncM1", "01"}, {"TypeSyncM2", "02"},
        {"TypeSyncM3", "03"},      {"TypeSyncM4", "04"},
    };
    return put_sub_item_object(room, out, 0x1C00, "Sync manager type", "DT1C00", 48, items, std::size(items));
}

int32_t esi_write_sm_parameter_object(int32_t room, char* out, esi_direction dir)
{
    // The direction picks both the object (0x1C32 or 0x1C33) and which default values the table
    // holds.
    const bool outputs = dir == esi_direction::output;
    // Shift Time stands in both objects although their types define no
    // sub-index 3; the input object leaves two values out.
    const named_value items[] = {
        {"SubIndex number", "20"},
        {"Synchronization Type", outputs ? "0100" : "2200"},
        {"Cycle Time", "00000000"},
        {"Shift Time", outputs ? "00000000" : ""},
        {"Synchronization Types supported", "0300"},
        {"Minimum Cycle Time", "00000000"},
        {"Calc and Copy Time", outputs ? "00000000" : ""},
        {"Get Cycle Time", "0000"},
        {"Delay Time", "00000000"},
        {"Sync0 Cycle Time", "00000000"},
        {"SM-Event Missed", "0000"},
        {"Cycle Time Too Small", "0000"},
        {"Sync Error", "00"},
    };
    // Both directions write all thirteen items and use the same BitSize, 488; only the index,
    // name, type and the two empty values differ.
    return put_sub_item_object(room, out, outputs ? 0x1C32 : 0x1C33,
                               outputs ? "SM output parameter" : "SM input parameter", outputs ? "DT1C32" : "DT1C33",
                               488, items, std::size(items));
}

int32_t esi_write_mapping_object(int32_t room, char* out, uint16_t pdo_index, std::string_view type_name,
                                 const esi_pdo_record& rec)
{
    return put_mapping_object(room, out, pdo_index, type_name, rec);
}

int32_t esi_write_mapping_object(int32_t room, char* out, esi_pdo_form form, const esi_pdo_record& rec)
{
    // Absent records write nothing and return 0 before the form is examined.
    if (!rec.present())
        return 0;
    switch (form) {
    case esi_pdo_form::rtu_disable:
        return put_mapping_object(room, out, ESI_RTU_DISABLE_PDO, "DT16A0", rec);
    case esi_pdo_form::mext_status:
        return put_mapping_object(room, out, ESI_MEXT_STATUS_PDO, "DT1AA0", rec);
    case esi_pdo_form::rtu_status:
        return put_mapping_object(room, out, ESI_RTU_STATUS_PDO, "DT1AA1", rec);
    case esi_pdo_form::general:
        // The general form has no fixed PDO number here; general records go through the overload
        // that takes pdo_index and type_name.
        break;
    }
    return 0;
}

int32_t esi_write_txpdo_parameter_object(int32_t room, char* out)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    // The object has only its head: no Info and no Flags before it is closed.
    put_object_head(t, 0x1802, "TxPDO Parameter", "DT1802", 24);
    t.close(28, "Object");
    return t.result();
}

int32_t esi_write_assign_object(int32_t room, char* out, esi_direction dir, const std::vector<uint16_t>& pdos)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    const bool rx = dir == esi_direction::output;
    const uint32_t c = static_cast<uint32_t>(pdos.size());
    // BitSize is a 16-bit count plus 16 bits per assigned PDO. For example, three PDOs give 64.
    put_object_head(t, rx ? 0x1C12 : 0x1C13, rx ? "RxPDO assign" : "TxPDO assign", rx ? "DT1C12" : "DT1C13",
                    16 + 16 * c);
    t.open(32, "Info");
    put_subindex_number(t, c);
    for (uint32_t k = 1; k <= c; ++k) {
        put_numbered_sub_item_start(t, k);
        // Each assigned PDO index is written through hex_le with width 2, in the order of the
        // vector.
        t.hex_le(pdos[k - 1], 2);
        sub_item_end(t);
    }
    t.close(32, "Info");
    // Only the RxPDO assign object (dir output) gets Flags.
    if (rx) // the TxPDO assign object has no Flags
        put_flags(t, "o");
    t.close(28, "Object");
    return t.result();
}

int32_t esi_write_record_object(int32_t room, char* out, uint16_t index, std::string_view type_name,
                                const esi_pdo_record& rec, esi_direction dir)
{
    // Output records are marked 'R' and input records 'T' in PdoMapping; the entries get zero
    // defaults sized by their bit length.
    return put_record_object(room, out, index, type_name, rec, dir == esi_direction::output ? 'R' : 'T', false);
}

int32_t esi_write_status_object(int32_t room, char* out, const esi_pdo_record& rec)
{
    if (!rec.present())
        return 0;
    // The record's first entry decides which object index it belongs to and, through
    // esi_type_name, its data type.
    const uint16_t index = rec.entries.front().index;
    // Mapping 0 suppresses PdoMapping, and status true writes "00" for every entry.
    return put_record_object(room, out, index, esi_type_name(index).view(), rec, 0, true);
}

int32_t esi_write_module_profile_object(int32_t room, char* out)
{
    static constexpr named_value items[] = {
        {"SubIndex number", "02"},
        {"Module index distance", "1000"},
        {"Maximum number of modules", "0300"},
    };
    return put_sub_item_object(room, out, 0xF000, "Modular device profile", "DTF000", 48, items, std::size(items));
}

int32_t esi_write_module_list_object(int32_t room, char* out, const std::array<int, 4>& kinds)
{
    // Channel kind x 65536 + 5001, least significant byte first; the three
    // kinds after the first are all named "DQ Module".
    static constexpr named_value modules[4] = {
        {"DI Module", "89136400"},
        {"DQ Module", "8913C800"},
        {"DQ Module", "89132C01"},
        {"DQ Module", "89139001"},
    };
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    // Only flags equal to 1 count as present. For example, kinds {1, 0, 1, 0} give m = 2, BitSize
    // 16 + 64 = 80, and the items "DI Module" and the second entry.
    uint32_t m = 0;
    for (int k : kinds)
        m += k == 1 ? 1 : 0;
    put_object_head(t, 0xF010, "Module profile list", "DTF010", 16 + 32 * m);
    t.open(32, "Info");
    put_subindex_number(t, m);
    // Present kinds are written in slot order, so the SubItems follow the kinds array and not the
    // order the modules were added.
    for (size_t i = 0; i < 4; ++i)
        if (kinds[i] == 1)
            put_sub_item(t, modules[i].name, modules[i].data);
    t.close(32, "Info");
    put_flags(t, "o");
    t.close(28, "Object");
    return t.result();
}
