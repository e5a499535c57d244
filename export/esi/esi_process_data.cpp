/*
 * Writes the sync-manager, PDO list and distributed-clock sections of the description. The
 * sync-manager and PDO list writers both walk esi_pdo_records, so they see the same record order.
 * esi_direction_bits sums entry lengths over that list to size each sync manager. put_pdo_list
 * writes one RxPdo or TxPdo per present record, with gap entries reduced to index 0, and stops
 * early once the text overflows.
 */
#include "export/esi/esi_process_data.h"

#include "export/esi/esi_pdo_order.h"
#include "export/esi/esi_writer.h"

namespace {

int32_t put_sm(int32_t room, char* out, const esi_model& m, esi_direction dir)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    const bool outputs = dir == esi_direction::output;
    // The total bit length of the direction decides both DefaultSize and whether the sync manager
    // is enabled.
    const uint32_t bits = esi_direction_bits(m, dir);
    t.indent(16).text("<Sm ");
    // DefaultSize is the whole bytes, rounded down. For example, 20 bits gives DefaultSize 2, and
    // fewer than 8 bits leaves the attribute out and writes Enable="0".
    if (bits >= 8)
        t.text("DefaultSize=\"").dec(bits / 8).text("\" ");
    t.text(outputs ? "StartAddress=\"#x1100\" ControlByte=\"#x24\"" : "StartAddress=\"#x1500\" ControlByte=\"#x20\"");
    t.text(bits >= 8 ? " Enable=\"1\">" : " Enable=\"0\">").text(outputs ? "Outputs" : "Inputs").leaf_end("Sm");
    return t.result();
}

// The entry DataType of the PDO lists; the fixed records name the word
// lengths BIT16 and BIT32.
void put_data_type(esi_text& t, uint32_t bits, bool fixed)
{
    t.leaf_start(24, "DataType");
    // BOOL and USINT apply to 1 and 8 bits in any record. 16 and 32 bits become UINT and UDINT
    // only outside the fixed records, and every other length falls through to BITn, for example 12
    // bits gives "BIT12".
    if (bits == 1)
        t.text("BOOL");
    else if (bits == 8)
        t.text("USINT");
    else if (bits == 16 && !fixed)
        t.text("UINT");
    else if (bits == 32 && !fixed)
        t.text("UDINT");
    else
        t.text("BIT").dec(bits);
    t.leaf_end("DataType");
}

int32_t put_pdo_list(int32_t room, char* out, const esi_model& m, esi_direction dir, int sm)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    const std::string_view tag = dir == esi_direction::output ? "RxPdo" : "TxPdo";
    // Absent records are skipped, so the list holds only PDOs that have data.
    for (const auto& ref : esi_pdo_records(m, dir)) {
        const esi_pdo_record& rec = *ref.record;
        if (!rec.present())
            continue;
        // Only the three fixed records (RTU disable, expansion status, RTU status) are marked
        // fixed, which switches their word-length names to BIT16 and BIT32.
        const bool fixed = ref.form != esi_pdo_form::general;
        // Mandatory and Fixed are written as "true" for every PDO, and Sm is the caller's
        // sync-manager number in decimal.
        t.indent(16).text("<").text(tag).text(" Mandatory=\"true\" Fixed=\"true\" Sm=\"").dec(static_cast<uint32_t>(sm));
        t.text("\">\r\n");
        t.leaf_start(20, "Index").text("#x").hex(ref.pdo_index, 4).leaf_end("Index");
        t.leaf_escaped(20, "Name", rec.name);
        for (size_t j = 0; j < rec.entries.size(); ++j) {
            const esi_pdo_entry& e = rec.entries[j];
            t.open(20, "Entry");
            if (rec.entry_infos[j].kind == ESI_ENTRY_GAP) {
                // A gap maps no object: index and sub-index 0 whatever the
                // model keeps for it.
                t.leaf(24, "Index", "#x0");
                t.leaf(24, "SubIndex", "0");
                t.leaf_dec(24, "BitLen", e.bit_length);
            } else {
                t.leaf_start(24, "Index").text("#x").hex(e.index, 4).leaf_end("Index");
                // SubIndex is the entry's position counted from 1, gaps included, not the
                // sub-index the model keeps for the entry.
                t.leaf_dec(24, "SubIndex", static_cast<uint32_t>(j + 1));
                t.leaf_dec(24, "BitLen", e.bit_length);
                t.leaf_escaped(24, "Name", rec.entry_infos[j].name);
                put_data_type(t, e.bit_length, fixed);
            }
            t.close(20, "Entry");
        }
        t.close(16, tag);
        // The check comes after each whole PDO has been written, so the loop does no more work
        // once the text has run out of room.
        if (t.overflowed())
            break;
    }
    return t.result();
}

} // namespace

uint32_t esi_direction_bits(const esi_model& m, esi_direction dir)
{
    uint32_t bits = 0;
    // The sum runs over every record in the list without a present() check, so any entries a
    // record holds are counted.
    for (const auto& ref : esi_pdo_records(m, dir))
        for (const auto& e : ref.record->entries)
            bits += e.bit_length;
    return bits;
}

int32_t esi_write_sm_outputs(int32_t room, char* out, const esi_model& m)
{
    return put_sm(room, out, m, esi_direction::output);
}

int32_t esi_write_sm_inputs(int32_t room, char* out, const esi_model& m)
{
    return put_sm(room, out, m, esi_direction::input);
}

int32_t esi_write_rxpdo_list(int32_t room, char* out, const esi_model& m, int sm)
{
    return put_pdo_list(room, out, m, esi_direction::output, sm);
}

int32_t esi_write_txpdo_list(int32_t room, char* out, const esi_model& m, int sm)
{
    return put_pdo_list(room, out, m, esi_direction::input, sm);
}

int32_t esi_write_dc(int32_t room, char* out)
{
    esi_text t(out, room);
    if (!t.has_min_room())
        return 0;
    t.open(16, "Dc");
    t.open(20, "OpMode");
    // The two operation modes differ only in Name, Desc, AssignActivate and the extra
    // CycleTimeSync1 line of the DC mode; all cycle and shift values are written as 0.
    t.leaf(24, "Name", "Synchron");
    t.leaf(24, "Desc", "SM-Synchron");
    t.leaf(24, "AssignActivate", "#x0");
    t.indent(24).text("<CycleTimeSync0 Factor=\"1\">0</CycleTimeSync0>\r\n");
    t.leaf(24, "ShiftTimeSync0", "0");
    t.close(20, "OpMode");
    t.open(20, "OpMode");
    t.leaf(24, "Name", "DC");
    t.leaf(24, "Desc", "DC-Synchron");
    t.leaf(24, "AssignActivate", "#x300");
    t.indent(24).text("<CycleTimeSync0 Factor=\"1\">0</CycleTimeSync0>\r\n");
    t.leaf(24, "ShiftTimeSync0", "0");
    t.indent(24).text("<CycleTimeSync1 Factor=\"1\">0</CycleTimeSync1>\r\n");
    t.close(20, "OpMode");
    t.close(16, "Dc");
    return t.result();
}
