/*
 * Measures the cyclic frames a finished GSDML body would need by reading back its own text.
 * Submodules of the device access point always count. Module items are counted once per entry of
 * the slot plan, matched by their ID attribute, so a module planned twice counts twice and one
 * never planned is ignored. Each submodule adds its data bytes plus one status byte per direction.
 * The totals are clamped to 32 bits and compared with GSDML_MAX_IO_LENGTH.
 */
#include "export/gsdml/gsdml_frame_lengths.h"

#include <unordered_map>

#include "platform/text/text.h"

namespace {

// Bytes of the DataItem types that carry no Length attribute.
constexpr struct {
    std::string_view type;
    uint32_t bytes;
} DATA_TYPE_BYTES[] = {
    {"Integer8", 1},  {"Unsigned8", 1},  {"Integer16", 2}, {"Unsigned16", 2}, {"Integer32", 4},
    {"Unsigned32", 4}, {"Float32", 4},   {"Integer64", 8}, {"Unsigned64", 8}, {"Float64", 8},
};

// The text between `open` and the next `close` from `from` on; `next` is set
// to where the search goes on. Empty with next = npos when there is none.
std::string_view element(std::string_view s, std::string_view open, std::string_view close, size_t from,
                         size_t* next)
{
    // This is a plain text search, not XML parsing: the close tag is searched for after the open
    // tag and the first one found ends the element, so nested elements of the same name are not
    // paired.
    const size_t start = s.find(open, from);
    const size_t end = start == std::string_view::npos ? start : s.find(close, start + open.size());
    if (end == std::string_view::npos) {
        *next = std::string_view::npos;
        return {};
    }
    *next = end + close.size();
    // The returned text includes both tags, and next points just past the close tag so a loop
    // resumes there.
    return s.substr(start, *next - start);
}

// The value of attribute `name` inside the tag `tag` (up to its '>').
std::string_view attribute(std::string_view tag, std::string_view name)
{
    // The leading space keeps a longer attribute from matching: searching for Length finds '
    // Length="' but not the tail of 'MaxInputLength="'.
    std::string key(" ");
    key.append(name).append("=\"");
    const size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const size_t begin = at + key.size();
    const size_t end = tag.find('"', begin);
    return end == std::string_view::npos ? std::string_view{} : tag.substr(begin, end - begin);
}

// Length wins when it parses as a non-negative number, else the size of the DataType is used, else
// 0: DataType="Unsigned16" alone gives 2, and Length="12" gives 12.
uint64_t data_item_bytes(std::string_view item)
{
    int64_t length = 0;
    if (c_parse_int64(attribute(item, "Length"), &length) && length >= 0)
        return static_cast<uint64_t>(length);
    const std::string_view type = attribute(item, "DataType");
    for (const auto& t : DATA_TYPE_BYTES)
        if (t.type == type)
            return t.bytes;
    return 0;
}

struct direction_data {
    // True when the element exists even if it holds no data items, which lets submodule_frames
    // tell a pure output submodule from one without data.
    bool present = false;
    uint64_t bytes = 0;
};

// The data items of the <Input> or <Output> element of one submodule.
direction_data data_of(std::string_view submodule, std::string_view dir)
{
    direction_data d;
    size_t next = 0;
    const std::string open = std::string("<").append(dir).append(">");
    const std::string close = std::string("</").append(dir).append(">");
    const std::string_view io = element(submodule, open, close, 0, &next);
    if (next == std::string_view::npos)
        return d;
    d.present = true;
    for (size_t pos = 0;;) {
        // Each DataItem is taken up to its first '>', which is enough to read its attributes.
        const std::string_view item = element(io, "<DataItem ", ">", pos, &pos);
        if (pos == std::string_view::npos)
            break;
        d.bytes += data_item_bytes(item);
    }
    return d;
}

struct frame_sums {
    uint64_t input = 0;
    uint64_t output = 0;
    void add(const frame_sums& o)
    {
        input += o.input;
        output += o.output;
    }
};

frame_sums submodule_frames(std::string_view submodule)
{
    const direction_data in = data_of(submodule, "Input");
    const direction_data out = data_of(submodule, "Output");
    const bool input_side = in.present || !out.present; // a submodule without data counts as input
    frame_sums f;
    // Example: Input 4 bytes and Output 2 bytes give input 4 + 1 + 1 = 6 and output 1 + 2 + 1 = 4;
    // a submodule with neither gives 1 and 1.
    if (input_side) {
        f.input += in.bytes + 1; // data and IOPS
        f.output += 1;           // IOCS
    }
    if (out.present) {
        f.output += out.bytes + 1;
        f.input += 1;
    }
    return f;
}

// Every submodule element of the kinds a device access point or a module
// item holds, each taken up to its end tag.
frame_sums submodules_frames(std::string_view s)
{
    static constexpr std::string_view kinds[] = {"VirtualSubmoduleItem", "InterfaceSubmoduleItem",
                                                 "PortSubmoduleItem"};
    frame_sums f;
    for (std::string_view kind : kinds) {
        // The trailing space makes the search match only the opening tag of this exact element
        // name.
        const std::string open = std::string("<").append(kind).append(" ");
        const std::string close = std::string("</").append(kind).append(">");
        for (size_t pos = 0;;) {
            const std::string_view sub = element(s, open, close, pos, &pos);
            if (pos == std::string_view::npos)
                break;
            f.add(submodule_frames(sub));
        }
    }
    return f;
}

uint32_t clamp32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

} // namespace

gsdml_frame_lengths gsdml_sum_frame_lengths(std::string_view body, const std::vector<std::string>& plan)
{
    size_t next = 0;
    frame_sums total =
        submodules_frames(element(body, "<DeviceAccessPointItem ", "</DeviceAccessPointItem>", 0, &next));

    const std::string_view list = element(body, "<ModuleList>", "</ModuleList>", 0, &next);
    std::unordered_map<std::string_view, frame_sums> items;
    for (size_t pos = 0;;) {
        const std::string_view item = element(list, "<ModuleItem ", "</ModuleItem>", pos, &pos);
        if (pos == std::string_view::npos)
            break;
        // The ID is read from the opening tag alone; for a repeated ID, emplace keeps the first
        // item.
        items.emplace(attribute(item.substr(0, item.find('>')), "ID"), submodules_frames(item));
    }
    // A plan ID with no module item adds nothing.
    for (const std::string& id : plan)
        if (const auto it = items.find(id); it != items.end())
            total.add(it->second);
    return {clamp32(total.input), clamp32(total.output)};
}

std::string gsdml_check_frame_lengths(const gsdml_frame_lengths& lengths)
{
    // A length equal to the limit passes; when both directions exceed it, only input is reported.
    if (lengths.input > GSDML_MAX_IO_LENGTH)
        return c_format("GSDML input data %u bytes exceeds %u", lengths.input, GSDML_MAX_IO_LENGTH);
    if (lengths.output > GSDML_MAX_IO_LENGTH)
        return c_format("GSDML output data %u bytes exceeds %u", lengths.output, GSDML_MAX_IO_LENGTH);
    return {};
}
