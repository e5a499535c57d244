/*
 * Writes the DataType elements of an ESI description into caller buffers. Each writer opens an
 * esi_text over out and room, returns 0 when has_min_room fails, and otherwise emits XML at fixed
 * indentation (28 for DataType, 32 for its children, 36 for SubItem fields, 40 for Flags) before
 * returning t.result(). Fixed object types come from constant sub_item tables. Process data and
 * mapping types derive their sub-items and bit offsets from an esi_pdo_record. Each array type is
 * written separately from the record type whose Elements sub-item names it.
 */
#include "export/esi/esi_data_types.h"

#include "export/esi/esi_writer.h"

namespace {

// Marks a sub-item that is written without a SubIdx element, as the Elements member of the
// array-holding records is.
constexpr int NO_SUBIDX = -1;

// One SubItem of a DataType, as its table row reads. Empty category or
// mapping texts leave their lines out.
struct sub_item {
    int subidx;
    std::string_view name;
    std::string_view type;
    uint32_t bits;
    uint32_t offs;
    std::string_view category;
    // When true, the access is written as rw with a PreOP write restriction instead of ro.
    bool rw_preop = false;
    std::string_view mapping = {};
    // Set for names taken from process data records, which then go through leaf_escaped.
    bool escape_name = false;
};

// The child elements always come in this order: SubIdx, Name, Type, BitSize, BitOffs, Flags.
void put_sub_item(esi_text& t, const sub_item& s)
{
    t.open(32, "SubItem");
    if (s.subidx != NO_SUBIDX)
        t.leaf_dec(36, "SubIdx", static_cast<uint32_t>(s.subidx));
    if (s.escape_name)
        t.leaf_escaped(36, "Name", s.name);
    else
        t.leaf(36, "Name", s.name);
    t.leaf(36, "Type", s.type);
    t.leaf_dec(36, "BitSize", s.bits);
    t.leaf_dec(36, "BitOffs", s.offs);
    t.open(36, "Flags");
    if (s.rw_preop)
        t.indent(40).text("<Access WriteRestrictions=\"PreOP\">rw</Access>\r\n");
    else
        t.leaf(40, "Access", "ro");
    if (!s.category.empty())
        t.leaf(40, "Category", s.category);
    if (!s.mapping.empty())
        t.leaf(40, "PdoMapping", s.mapping);
    t.close(36, "Flags");
    t.close(32, "SubItem");
}

void put_type_start(esi_text& t, std::string_view name, uint32_t bits)
{
    t.open(28, "DataType");
    t.leaf(32, "Name", name);
    t.leaf_dec(32, "BitSize", bits);
}

// The BitSize is used exactly as the caller passes it and is never summed from the items: DT1018's
// 144 is 16 + 4 × 32.
int32_t put_record_type(int32_t room, char* out, std::string_view name, uint32_t bits, const sub_item* items,
                        size_t n)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    put_type_start(t, name, bits);
    for (size_t i = 0; i < n; ++i)
        put_sub_item(t, items[i]);
    t.close(28, "DataType");
    return t.result();
}

template <size_t N>
int32_t put_record_type(int32_t room, char* out, std::string_view name, uint32_t bits, const sub_item (&items)[N])
{
    return put_record_type(room, out, name, bits, items, N);
}

int32_t put_array_type(int32_t room, char* out, std::string_view name, std::string_view base, uint32_t bits,
                       uint32_t elements)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    t.open(28, "DataType");
    t.leaf(32, "Name", name);
    t.leaf(32, "BaseType", base);
    t.leaf_dec(32, "BitSize", bits);
    t.open(32, "ArrayInfo");
    t.leaf(36, "LBound", "1");
    t.leaf_dec(36, "Elements", elements);
    t.close(32, "ArrayInfo");
    t.close(28, "DataType");
    return t.result();
}

// Sub-index 0 as an 8-bit USINT at offset 0; entries in these types start at bit 16.
constexpr sub_item subindex_number(std::string_view name, std::string_view category = "o")
{
    return {0, name, "USINT", 8, 0, category};
}

// DT1C32 and DT1C33 share their sub-items; sub-indexes 3, 7 and 13..31 are
// left undefined, their offsets kept free.
constexpr sub_item SM_PARAMETER_ITEMS[] = {
    subindex_number("SubIndex number", "m"),
    {1, "Synchronization Type", "UINT", 16, 16, "o", true},
    {2, "Cycle Time", "UDINT", 32, 32, "o"},
    {4, "Synchronization Types supported", "UINT", 16, 96, "o"},
    {5, "Minimum Cycle Time", "UDINT", 32, 112, "o"},
    {6, "Calc and Copy Time", "UDINT", 32, 144, "o"},
    {8, "Get Cycle Time", "UINT", 16, 208, "c"},
    {9, "Delay Time", "UDINT", 32, 224, "c"},
    {10, "Sync0 Cycle Time", "UDINT", 32, 256, "o"},
    {11, "SM-Event Missed", "UINT", 16, 288, "c"},
    {12, "Cycle Time Too Small", "UINT", 16, 304, "c"},
    {32, "Sync Error", "BOOL", 1, 480, "c"},
};

// "BIT" and the length, for lengths the named types do not cover.
struct bit_type_buf {
    // "BIT" plus at most three digits, which fits the eight bytes.
    char text[8];
    std::string_view view;
    explicit bit_type_buf(uint32_t bits)
    {
        text[0] = 'B';
        text[1] = 'I';
        text[2] = 'T';
        // Leading digits are written only when the value reaches them: 24 skips the hundreds,
        // writes '2' then '4', and gives "BIT24" with n = 5.
        int n = 3;
        if (bits >= 100)
            text[n++] = static_cast<char>('0' + bits / 100 % 10);
        if (bits >= 10)
            text[n++] = static_cast<char>('0' + bits / 10 % 10);
        text[n++] = static_cast<char>('0' + bits % 10);
        view = std::string_view(text, static_cast<size_t>(n));
    }
};

// Selects which named types entry_type may use for a given table.
enum class type_table { record, mext_status, rtu_status };

// BOOL is returned for 1 bit in every table. The mext_status table uses BITn for every other
// width, and rtu_status names only 8 bits (USINT). Records also name 16 (UINT) and 32 (UDINT). So
// 16 bits give UINT in a record but "BIT16" in rtu_status.
std::string_view entry_type(uint32_t bits, type_table table, const bit_type_buf& fallback)
{
    if (bits == 1)
        return "BOOL";
    if (table == type_table::mext_status)
        return fallback.view;
    if (bits == 8)
        return "USINT";
    if (table == type_table::rtu_status)
        return fallback.view;
    if (bits == 16)
        return "UINT";
    if (bits == 32)
        return "UDINT";
    return fallback.view;
}

int32_t put_process_data_type(int32_t room, char* out, std::string_view name, const esi_pdo_record& rec,
                              char mapping, type_table table)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    // The total comes from esi_record_bit_size, which does count gap entries.
    put_type_start(t, name, esi_record_bit_size(rec));
    put_sub_item(t, subindex_number("SubIndexNumber"));
    // A one-character view with no terminator; put_sub_item uses it before this function returns.
    const char letter[1] = {mapping};
    uint32_t offset = 16;
    for (size_t j = 0; j < rec.entries.size(); ++j) {
        if (rec.entry_infos[j].kind == ESI_ENTRY_GAP)
            continue; // padding bits are no sub-item; the offset stays
        uint32_t bits = rec.entries[j].bit_length;
        bit_type_buf fallback(bits);
        // The sub-index is the entry's position plus one, so a skipped gap leaves a hole in the
        // numbering.
        put_sub_item(t, {static_cast<int>(j + 1), rec.entry_infos[j].name, entry_type(bits, table, fallback), bits,
                         offset, "o", false, std::string_view(letter, 1), true});
        offset += bits;
    }
    t.close(28, "DataType");
    return t.result();
}

// The general form has no fixed name and returns an empty view; the public writer returns 0 before
// this case is used.
std::string_view fixed_mapping_type_name(esi_pdo_form form)
{
    switch (form) {
    case esi_pdo_form::rtu_disable:
        return "DT16A0";
    case esi_pdo_form::mext_status:
        return "DT1AA0";
    case esi_pdo_form::rtu_status:
        return "DT1AA1";
    case esi_pdo_form::general:
        break;
    }
    return {};
}

} // namespace

// 16 bits for the sub-index header plus every entry, gaps included, rounded up to a whole byte.
// Entries of 1, 1 and 8 bits give 26, which rounds to 32.
uint32_t esi_record_bit_size(const esi_pdo_record& rec)
{
    uint32_t s = 16;
    for (const auto& e : rec.entries)
        s += e.bit_length;
    return (s + 7) / 8 * 8;
}

int32_t esi_write_dt1018(int32_t room, char* out)
{
    static constexpr sub_item items[] = {
        subindex_number("SubIndex number"),
        {1, "Vendor ID", "UDINT", 32, 16, "o"},
        {2, "Product code", "UDINT", 32, 48, "o"},
        {3, "Revision", "UDINT", 32, 80, "o"},
        {4, "Serial number", "UDINT", 32, 112, "o"},
    };
    return put_record_type(room, out, "DT1018", 144, items);
}

int32_t esi_write_dt1c00_array(int32_t room, char* out)
{
    return put_array_type(room, out, "DT1C00ARR", "USINT", 32, 4);
}

int32_t esi_write_dt1c00(int32_t room, char* out)
{
    static constexpr sub_item items[] = {
        subindex_number("SubIndex number"),
        {NO_SUBIDX, "Elements", "DT1C00ARR", 32, 16, "o"},
    };
    return put_record_type(room, out, "DT1C00", 48, items);
}

int32_t esi_write_dt10f1(int32_t room, char* out)
{
    static constexpr sub_item items[] = {
        subindex_number("SubIndex number"),
        {1, "Local Error Reaction", "UDINT", 32, 16, "o"},
        {2, "Sync Error Counter Limit", "UINT", 16, 48, "o"},
    };
    return put_record_type(room, out, "DT10F1", 64, items);
}

int32_t esi_write_dt1c32(int32_t room, char* out)
{
    // 488 is the Sync Error bit at offset 480 plus its one bit, rounded up to a whole byte.
    return put_record_type(room, out, "DT1C32", 488, SM_PARAMETER_ITEMS);
}

int32_t esi_write_dt1c33(int32_t room, char* out)
{
    return put_record_type(room, out, "DT1C33", 488, SM_PARAMETER_ITEMS);
}

int32_t esi_write_dt1802(int32_t room, char* out)
{
    static constexpr sub_item items[] = {
        {0, "SubIndexNumber", "USINT", 8, 0, {}},
        {7, "TxPDOState", "BOOL", 1, 16, {}, false, "T"},
        {9, "TxPDO Toggle", "BOOL", 1, 17, {}, false, "T"},
    };
    return put_record_type(room, out, "DT1802", 24, items);
}

int32_t esi_write_dtf000(int32_t room, char* out)
{
    static constexpr sub_item items[] = {
        subindex_number("SubIndex number"),
        {1, "Module index distance", "UINT", 16, 16, "o"},
        {2, "Maximum number of modules", "UINT", 16, 32, "o"},
    };
    return put_record_type(room, out, "DTF000", 48, items);
}

int32_t esi_write_mapping_type(int32_t room, char* out, std::string_view type_name, const esi_pdo_record& rec)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    // Each mapped entry is a 32-bit UDINT, so the type size is 16 + 32n: three entries give 112.
    const uint32_t n = rec.entry_count();
    put_type_start(t, type_name, 16 + 32 * n);
    put_sub_item(t, subindex_number("SubIndex number"));
    char name[16] = "SubIndex 000";
    for (uint32_t k = 1; k <= n; ++k) {
        // Fills the three digits of "SubIndex 000" in place; k = 12 gives "SubIndex 012".
        name[9] = static_cast<char>('0' + k / 100);
        name[10] = static_cast<char>('0' + k / 10 % 10);
        name[11] = static_cast<char>('0' + k % 10);
        put_sub_item(t, {static_cast<int>(k), std::string_view(name, 12), "UDINT", 32, 16 + 32 * (k - 1), "o"});
    }
    t.close(28, "DataType");
    return t.result();
}

int32_t esi_write_mapping_type(int32_t room, char* out, esi_pdo_form form, const esi_pdo_record& rec)
{
    // Returns 0, writing nothing, for an absent record or for the general form, which has no fixed
    // type name.
    if (!rec.present() || form == esi_pdo_form::general)
        return 0;
    return esi_write_mapping_type(room, out, fixed_mapping_type_name(form), rec);
}

int32_t esi_write_record_type(int32_t room, char* out, std::string_view type_name, const esi_pdo_record& rec,
                              char mapping)
{
    return put_process_data_type(room, out, type_name, rec, mapping, type_table::record);
}

int32_t esi_write_status_type(int32_t room, char* out, const esi_pdo_record& rec)
{
    if (!rec.present())
        return 0;
    // front() is read only after present() has passed.
    const uint16_t index = rec.entries.front().index;
    esi_type_name name(index);
    // The mapping letter is R for the disable record and T otherwise. Only the expansion status
    // index uses the mext_status type table; every other index uses rtu_status.
    return put_process_data_type(room, out, name.view(), rec, index == ESI_RTU_DISABLE_INDEX ? 'R' : 'T',
                                 index == ESI_MEXT_STATUS_INDEX ? type_table::mext_status : type_table::rtu_status);
}

int32_t esi_write_assign_array_type(int32_t room, char* out, esi_direction dir, uint32_t count)
{
    // count UINTs of 16 bits each; the output direction gets DT1C12ARR and the input direction
    // DT1C13ARR.
    return put_array_type(room, out, dir == esi_direction::output ? "DT1C12ARR" : "DT1C13ARR", "UINT", 16 * count,
                          count);
}

int32_t esi_write_assign_type(int32_t room, char* out, esi_direction dir, uint32_t count)
{
    const bool rx = dir == esi_direction::output;
    // The names differ by direction ("SubIndex number" against "SubIndexNumber"). The total is 16
    // + 16 × count: three assigned records give 64.
    const sub_item items[] = {
        subindex_number(rx ? "SubIndex number" : "SubIndexNumber"),
        {NO_SUBIDX, "Elements", rx ? "DT1C12ARR" : "DT1C13ARR", 16 * count, 16, "o"},
    };
    return put_record_type(room, out, rx ? "DT1C12" : "DT1C13", 16 + 16 * count, items);
}

int32_t esi_write_dtf010_array(int32_t room, char* out, uint32_t modules)
{
    return put_array_type(room, out, "DTF010ARR", "UDINT", 32 * modules, modules);
}

int32_t esi_write_dtf010(int32_t room, char* out, uint32_t modules)
{
    const sub_item items[] = {
        subindex_number("SubIndexNumber"),
        {NO_SUBIDX, "Elements", "DTF010ARR", 32 * modules, 16, "o"},
    };
    // 16 header bits plus 32 per module: six modules give 208.
    return put_record_type(room, out, "DTF010", 16 + 32 * modules, items);
}
