/*
 * Writes the EtherCAT description XML in one forward pass: esi_write_document calls each element
 * writer in document order through document_buffer. The buffer offers every writer the free tail
 * of a growing string, and runs a writer again once the string has grown if it returned a negative
 * count. The records of both directions are split once by dictionary_of into general and fixed
 * records, and these same lists feed the data types, the objects and their names. Once a writer
 * cannot fit under the size limit, every later writer is skipped and finish clears the output.
 */
#include "export/esi/esi_document.h"

#include <algorithm>
#include <functional>

#include "export/backup/backup_block.h"
#include "export/esi/esi_channel_kinds.h"
#include "export/esi/esi_data_types.h"
#include "export/esi/esi_header.h"
#include "export/esi/esi_icons.h"
#include "export/esi/esi_objects.h"
#include "export/esi/esi_process_data.h"
#include "export/esi/esi_writer.h"
#include "config/config_workspace.h"

namespace {

// Room every writer is offered at least: more than any threshold (the
// Eeprom element's 2000), so no element is ever left out for want of room.
constexpr size_t MIN_FREE = 64 * 1024;

// The document buffer. Each writer gets the free room; one that does not fit
// it is called again after the buffer has grown.
class document_buffer {
public:
    // `expected` is a first guess of the document's size: memory touched
    // for a guess that was too small is touched again when the buffer grows.
    document_buffer(std::string& buf, size_t expected, size_t max_bytes) : buf_(buf), max_(max_bytes)
    {
        buf_.clear();
        // The string is used at its full size as the work area, and pos_ marks the end of the
        // text. When max_bytes is below the guess, the start size is capped at the limit.
        buf_.resize(std::min(max_, expected));
    }

    // Once false it stays false, because put does nothing more after that.
    bool ok() const { return ok_; }

    // Runs `writer(room, out)` and keeps what it wrote.
    void put(const std::function<int32_t(int32_t, char*)>& writer)
    {
        while (ok_) {
            const size_t free = buf_.size() - pos_;
            // Below MIN_FREE the writer is not run at all and the buffer grows first, so each
            // writer is offered at least 64 KiB while the limit allows it.
            if (free >= MIN_FREE) {
                int32_t n = writer(room_of(free), buf_.data() + pos_);
                // A negative count is taken to mean the text did not fit its room. Anything it
                // wrote lies past pos_ and is overwritten by the next try.
                if (n >= 0) {
                    pos_ += static_cast<size_t>(n);
                    return;
                }
            }
            // Growth is refused only when the string already has max_ bytes, and then what is left
            // of it goes to put_aside.
            if (!grow()) {
                put_aside(writer, free);
                return;
            }
        }
    }

    // A line the driver writes itself: indentation, text, CR LF.
    void line(int indent, std::string_view text)
    {
        put([&](int32_t room, char* out) {
            esi_text t(out, room);
            // A return of 0 is kept as an empty write, so put does not try the line again.
            if (!t.has_min_room())
                return 0;
            t.indent(indent).text(text).eol();
            return t.result();
        });
    }

    void finish()
    {
        if (ok_)
            buf_.resize(pos_);
        else
            buf_.clear();
    }

private:
    // Writers take an int32_t room, so a larger free tail is offered as INT32_MAX bytes.
    static int32_t room_of(size_t free) { return free > INT32_MAX ? INT32_MAX : static_cast<int32_t>(free); }

    bool grow()
    {
        if (buf_.size() >= max_)
            return false;
        // The size doubles, with at least MIN_FREE, capped at the limit. For example, 256 KiB
        // becomes 512 KiB, or 300 KiB when max_ is 300 KiB.
        buf_.resize(std::min(max_, std::max(buf_.size() * 2, MIN_FREE)));
        return true;
    }

    // At the size limit the writer still gets its full room, in a buffer
    // aside; its text is kept only when it fits what is left.
    void put_aside(const std::function<int32_t(int32_t, char*)>& writer, size_t free)
    {
        std::string aside(MIN_FREE, '\0');
        for (;;) {
            int32_t n = writer(room_of(aside.size()), aside.data());
            if (n >= 0 && static_cast<size_t>(n) <= free) {
                // n <= free is checked first, so the copy stays inside buf_.
                std::copy_n(aside.data(), n, buf_.data() + pos_);
                pos_ += static_cast<size_t>(n);
                return;
            }
            // With free at 10 KiB, a writer that fails in 64 KiB gets 128 KiB. If it fails there
            // too, 128 KiB is more than 74 KiB and the document is given up. A writer that fits
            // but returns more than free also ends the document.
            if (n >= 0 || aside.size() > free + MIN_FREE) {
                ok_ = false;
                return;
            }
            aside.resize(aside.size() * 2);
        }
    }

    std::string& buf_;
    size_t max_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The bit sizes are stored as text because leaf takes a string_view.
constexpr struct {
    std::string_view name;
    std::string_view bits;
} SIMPLE_TYPES[] = {
    {"BOOL", "1"}, {"BIT2", "2"},   {"BIT3", "3"},  {"BIT4", "4"}, {"BIT5", "5"},  {"BIT6", "6"},   {"BIT7", "7"},
    {"SINT", "8"}, {"USINT", "8"}, {"INT", "16"}, {"UINT", "16"}, {"DINT", "32"}, {"UDINT", "32"},
};

void put_simple_types(document_buffer& doc)
{
    // All 13 types go out in one writer call, so if the block does not fit, the whole block is
    // written again.
    doc.put([](int32_t room, char* out) {
        esi_text t(out, room);
        if (!t.has_min_room())
            return 0;
        for (const auto& st : SIMPLE_TYPES) {
            t.open(28, "DataType");
            t.leaf(32, "Name", st.name);
            t.leaf(32, "BitSize", st.bits);
            t.close(28, "DataType");
        }
        return t.result();
    });
}

// The general-form records of one direction that the dictionary describes
// (the first 80 RTU channel records only), and its fixed records.
struct dictionary_records {
    std::vector<esi_pdo_ref> general;
    std::vector<esi_pdo_ref> fixed;
};

// Records keep the order of esi_pdo_records. Every fixed record is kept whatever the channel count
// is, and only general records are filtered by it.
dictionary_records dictionary_of(const esi_model& m, esi_direction dir, int channels)
{
    dictionary_records d;
    for (const auto& ref : esi_pdo_records(m, dir)) {
        if (ref.form != esi_pdo_form::general)
            d.fixed.push_back(ref);
        else if (esi_in_dictionary(ref, channels))
            d.general.push_back(ref);
    }
    return d;
}

void put_mapping_types(document_buffer& doc, const dictionary_records& d)
{
    for (const auto& ref : d.general) {
        // The device's own record's type stands even when the record is empty.
        const bool base = ref.pdo_index == ESI_RXPDO_BASE || ref.pdo_index == ESI_TXPDO_BASE;
        // Every other general record is left out when it is not present.
        if (!base && !ref.record->present())
            continue;
        esi_type_name name(ref.pdo_index);
        // The lambda holds name and ref by reference. put runs it at once, possibly more than
        // once, and each run writes again from the start of out.
        doc.put([&](int32_t room, char* out) { return esi_write_mapping_type(room, out, name.view(), *ref.record); });
    }
    // Fixed records are passed even when empty; the fixed-form writer then writes nothing for
    // them.
    for (const auto& ref : d.fixed)
        doc.put([&](int32_t room, char* out) { return esi_write_mapping_type(room, out, ref.form, *ref.record); });
}

void put_record_types(document_buffer& doc, const dictionary_records& d, char mapping)
{
    for (const auto& ref : d.general) {
        if (!ref.record->present())
            continue;
        // Record types are named after the object index, while mapping types are named after the
        // PDO index.
        esi_type_name name(ref.object_index);
        doc.put([&](int32_t room, char* out) {
            return esi_write_record_type(room, out, name.view(), *ref.record, mapping);
        });
    }
}

void put_mapping_objects(document_buffer& doc, const dictionary_records& d)
{
    for (const auto& ref : d.general) {
        // Unlike the mapping types, the object of the device's own record is skipped when that
        // record is empty.
        if (!ref.record->present())
            continue;
        esi_type_name name(ref.pdo_index);
        doc.put([&](int32_t room, char* out) {
            return esi_write_mapping_object(room, out, ref.pdo_index, name.view(), *ref.record);
        });
    }
    for (const auto& ref : d.fixed)
        doc.put([&](int32_t room, char* out) { return esi_write_mapping_object(room, out, ref.form, *ref.record); });
}

void put_record_objects(document_buffer& doc, const dictionary_records& d, esi_direction dir)
{
    for (const auto& ref : d.general) {
        if (!ref.record->present())
            continue;
        esi_type_name name(ref.object_index);
        doc.put([&](int32_t room, char* out) {
            return esi_write_record_object(room, out, ref.object_index, name.view(), *ref.record, dir);
        });
    }
}

// Each entry of a record stands in the PDO list and, for most records, in
// four places of the dictionary; about 2.4 KiB in all. The rest of the
// document is under 200 KiB.
size_t expected_size(const esi_model& m)
{
    size_t entries = 0;
    for (esi_direction dir : {esi_direction::output, esi_direction::input})
        for (const auto& ref : esi_pdo_records(m, dir))
            entries += ref.record->entries.size();
    // For 1000 entries this gives 262144 + 2400000 = 2662144 bytes. A wrong guess only costs
    // growth steps, not output.
    return (size_t{256} << 10) + 2400 * entries;
}

} // namespace

bool esi_write_document(const config_workspace& ws, const esi_model& m, const esi_pdo_assign& assign,
                        std::string_view description, std::string& file, size_t max_bytes)
{
    document_buffer doc(file, expected_size(m), max_bytes);
    // The RTU channel count bounds which general records reach the dictionary.
    const int channels = esi_rtu_channel_count(ws.config);
    const dictionary_records outputs = dictionary_of(m, esi_direction::output, channels);
    const dictionary_records inputs = dictionary_of(m, esi_direction::input, channels);
    const esi_channel_kinds kinds = esi_find_channel_kinds(ws.config);
    // The count of channel kinds sizes the DTF010 types. The kinds' flags feed the module list
    // object, and their order feeds the profile's channel infos.
    const auto modules = static_cast<uint32_t>(kinds.order.size());
    const auto rx_count = static_cast<uint32_t>(assign.rx.size());
    const auto tx_count = static_cast<uint32_t>(assign.tx.size());

    // The mark goes first, with no indentation or line end, so the XML declaration follows it
    // directly. Each step appends once, so the steps must stay in document order for the elements
    // to nest.
    doc.put([](int32_t room, char* out) { // the byte-order mark of the file
        esi_text t(out, room);
        return t.text("\xEF\xBB\xBF").result();
    });
    // 1, 2: declaration and root
    doc.line(0, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    doc.line(0, "<EtherCATInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                "xsi:noNamespaceSchemaLocation=\"EtherCATInfo.xsd\" Version=\"1.6\">");
    // 3..9: vendor, groups, the device's identity and time-outs
    doc.put(esi_write_vendor);
    doc.line(4, "<Descriptions>");
    doc.put([](int32_t room, char* out) { return esi_write_groups(room, out, "IO Module"); });
    doc.line(8, "<Devices>");
    doc.line(12, "<Device Physics=\"YY\">");
    doc.put([&](int32_t room, char* out) {
        return esi_write_type_name(room, out, m.esi_product_code, m.esi_model_name, description, m.esi_config_crc);
    });
    doc.put(esi_write_info);
    // 10, 11: group type, profile and the channel kinds
    doc.line(16, "<GroupType>IO Module</GroupType>");
    doc.line(16, "<Profile>");
    // One channel info is written for each kind, in kinds.order.
    for (uint32_t kind : kinds.order)
        doc.put([kind](int32_t room, char* out) { return esi_write_channel_info(room, out, kind); });
    // 12..18: data types
    doc.line(20, "<Dictionary>");
    doc.line(24, "<DataTypes>");
    put_simple_types(doc);
    const auto name_bytes = static_cast<uint32_t>(description.size());
    // A 7-byte name gets STRING(7) and then STRING(4). A 4-byte name gets only STRING(4), so that
    // type is not written twice.
    if (name_bytes != 4)
        doc.put([name_bytes](int32_t room, char* out) { return esi_write_string_type(room, out, name_bytes); });
    doc.put([](int32_t room, char* out) { return esi_write_string_type(room, out, 4); });
    for (auto* w : {esi_write_dt1018, esi_write_dt1c00_array, esi_write_dt1c00, esi_write_dt10f1, esi_write_dt1c32,
                    esi_write_dt1c33})
        doc.put(w);
    put_mapping_types(doc, outputs);
    put_mapping_types(doc, inputs);
    put_record_types(doc, outputs, 'R');
    put_record_types(doc, inputs, 'T');
    // The RTU disable record (0x70B0) is mapped by PDO 0x16A0 like the two
    // status records by theirs, so it is described the same way.
    doc.put([&](int32_t room, char* out) { return esi_write_status_type(room, out, m.esi_rtu_disable); });
    doc.put([&](int32_t room, char* out) { return esi_write_status_type(room, out, m.esi_mext_status); });
    doc.put([&](int32_t room, char* out) { return esi_write_status_type(room, out, m.esi_rtu_status); });
    // The RxPDO assign list goes with the output direction and the TxPDO list with the input
    // direction, each sized by its count from assign.
    doc.put([&](int32_t room, char* out) {
        return esi_write_assign_array_type(room, out, esi_direction::output, rx_count);
    });
    doc.put([&](int32_t room, char* out) { return esi_write_assign_type(room, out, esi_direction::output, rx_count); });
    doc.put([&](int32_t room, char* out) {
        return esi_write_assign_array_type(room, out, esi_direction::input, tx_count);
    });
    doc.put([&](int32_t room, char* out) { return esi_write_assign_type(room, out, esi_direction::input, tx_count); });
    doc.put(esi_write_dt1802);
    doc.put(esi_write_dtf000);
    doc.put([&](int32_t room, char* out) { return esi_write_dtf010_array(room, out, modules); });
    doc.put([&](int32_t room, char* out) { return esi_write_dtf010(room, out, modules); });
    // 19..23: objects
    doc.line(24, "</DataTypes>");
    doc.line(24, "<Objects>");
    for (uint16_t index : {0x1000, 0x1001}) {
        doc.put([index](int32_t room, char* out) { return esi_write_fixed_object(room, out, index); });
    }
    // The description-name object stands between objects 0x1001 and 0x1009.
    doc.put([&](int32_t room, char* out) { return esi_write_device_name_object(room, out, description); });
    for (uint16_t index : {0x1009, 0x100A}) {
        doc.put([index](int32_t room, char* out) { return esi_write_fixed_object(room, out, index); });
    }
    doc.put([&](int32_t room, char* out) { return esi_write_identity_object(room, out, m.esi_product_code); });
    doc.put(esi_write_sm_type_object);
    doc.put([](int32_t room, char* out) { return esi_write_sm_parameter_object(room, out, esi_direction::output); });
    doc.put([](int32_t room, char* out) { return esi_write_sm_parameter_object(room, out, esi_direction::input); });
    put_mapping_objects(doc, outputs);
    put_mapping_objects(doc, inputs);
    doc.put(esi_write_txpdo_parameter_object);
    // The assign objects take the lists themselves, while their types only took the counts; both
    // come from the same assign, so they agree.
    doc.put([&](int32_t room, char* out) { return esi_write_assign_object(room, out, esi_direction::output, assign.rx); });
    doc.put([&](int32_t room, char* out) { return esi_write_assign_object(room, out, esi_direction::input, assign.tx); });
    put_record_objects(doc, outputs, esi_direction::output);
    put_record_objects(doc, inputs, esi_direction::input);
    doc.put([&](int32_t room, char* out) { return esi_write_status_object(room, out, m.esi_rtu_disable); });
    doc.put([&](int32_t room, char* out) { return esi_write_status_object(room, out, m.esi_mext_status); });
    doc.put([&](int32_t room, char* out) { return esi_write_status_object(room, out, m.esi_rtu_status); });
    doc.put(esi_write_module_profile_object);
    doc.put([&](int32_t room, char* out) { return esi_write_module_list_object(room, out, kinds.flags); });
    // 24..27: close the profile; FMMUs, sync managers and PDOs
    doc.line(24, "</Objects>");
    doc.line(20, "</Dictionary>");
    doc.line(16, "</Profile>");
    doc.line(16, "<Fmmu>Outputs</Fmmu>");
    doc.line(16, "<Fmmu>Inputs</Fmmu>");
    doc.line(16, "<Fmmu>MBoxState</Fmmu>");
    doc.line(16, "<Sm MinSize=\"34\" MaxSize=\"128\" DefaultSize=\"128\" StartAddress=\"#x1000\" "
                 "ControlByte=\"#x26\" Enable=\"1\">MBoxOut</Sm>");
    doc.line(16, "<Sm MinSize=\"34\" MaxSize=\"128\" DefaultSize=\"128\" StartAddress=\"#x1080\" "
                 "ControlByte=\"#x22\" Enable=\"1\">MBoxIn</Sm>");
    doc.put([&](int32_t room, char* out) { return esi_write_sm_outputs(room, out, m); });
    doc.put([&](int32_t room, char* out) { return esi_write_sm_inputs(room, out, m); });
    // Each PDO list is tied to the sync manager that carries its direction.
    doc.put([&](int32_t room, char* out) { return esi_write_rxpdo_list(room, out, m, ESI_SM_OUTPUTS); });
    doc.put([&](int32_t room, char* out) { return esi_write_txpdo_list(room, out, m, ESI_SM_INPUTS); });
    // 28..31: mailbox, clocks, the settings backup and the device icon
    doc.line(16, "<Mailbox DataLinkLayer=\"true\">");
    doc.line(20, "<CoE SdoInfo=\"true\" SegmentedSdo=\"true\" CompleteAccess=\"true\" />");
    doc.line(16, "</Mailbox>");
    doc.put(esi_write_dc);
    // This writer takes out first and its room as a size_t.
    doc.put([&](int32_t room, char* out) { return esi_write_eeprom(out, static_cast<size_t>(room), ws); });
    doc.put([](int32_t room, char* out) {
        const auto& icon = esi_device_icon();
        esi_text t(out, room);
        if (!t.has_min_room())
            return 0;
        // The icon's raw bytes are written as hex text in one element.
        t.leaf_start(16, "ImageData16x14")
            .hex_bytes(std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()))
            .leaf_end("ImageData16x14");
        return t.result();
    });
    // 32: close
    doc.line(12, "</Device>");
    doc.line(8, "</Devices>");
    doc.line(4, "</Descriptions>");
    doc.line(0, "</EtherCATInfo>");
    // finish has to come last: it cuts the string to the written text, or clears it after a
    // failure.
    doc.finish();
    return doc.ok();
}
