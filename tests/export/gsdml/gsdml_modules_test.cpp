// Module items of the device's own kinds and of the expansion modules: data
// lengths, directions, idents, IDs and texts as the engineering tool sees
// them, and the body of one item in full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/gsdml/gsdml_expansion.h"
#include "export/gsdml/gsdml_modules.h"
#include "tests/export/gsdml_cases.h"

namespace {

// Every module test starts from the workspace of the first golden case and changes only the seven
// I/O counts, so every other setting stays as that case has it.
config_workspace with_counts(const gsdml_cases::io& n)
{
    config_workspace ws = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[0]);
    gsdml_cases::apply_counts(ws, n);
    return ws;
}

// Throughout these tests, index 0 of the text IDs is the module's own ID, index 3 the submodule's
// ID and index 6 the submodule's data text.
std::string id_of(const gsdml_item& item) { return gsdml_item_text_ids(item)[0]; }

// Lengths are in bytes. Digital channels round up to whole bytes: 9 inputs give 2, 8 give 1, and
// 14 outputs give 2. Analog, temperature and counter-mode channels take 2 bytes each, so 4 AI give
// 8 and 5 TI give 10. Counter values take 4 bytes each, so 3 counters give 12. A few kinds keep
// one length whatever the count: wh_samp_w4 is 4 bytes for 2 and for 9 scales.
TEST(gsdml_module_lengths, follow_the_counts_of_the_image)
{
    using K = gsdml_kind;
    // The seven counts are filled in this order: DI, DO, AI, AO, TI, counters, weighing channels.
    // The rows above bear this out, for example the fourth count drives ao and aq_in.
    const struct {
        gsdml_cases::io counts;
        gsdml_kind kind;
        uint32_t length;
    } table[] = {
        {{16, 14, 4, 0, 0, 0, 0}, K::di, 2},      {{9, 0, 0, 0, 0, 0, 0}, K::di, 2},
        {{8, 0, 0, 0, 0, 0, 0}, K::di, 1},        {{16, 14, 4, 0, 0, 0, 0}, K::do_, 2},
        {{16, 14, 4, 0, 0, 0, 0}, K::ai, 8},      {{0, 0, 0, 3, 0, 0, 0}, K::ao, 6},
        {{0, 0, 0, 3, 0, 0, 0}, K::aq_in, 6},     {{0, 0, 0, 0, 5, 0, 0}, K::ti, 10},
        {{0, 0, 0, 0, 0, 3, 0}, K::plus_stat, 1}, {{0, 0, 0, 0, 0, 3, 0}, K::plus_cnnt, 12},
        {{0, 0, 0, 0, 0, 3, 0}, K::plus_mode, 6}, {{0, 0, 0, 0, 0, 0, 2}, K::wh, 8},
        {{0, 0, 0, 0, 0, 0, 2}, K::wh_samp, 8},   {{0, 0, 0, 0, 0, 0, 2}, K::wh_stable, 2},
        {{0, 0, 0, 0, 0, 0, 2}, K::wh_samp_w4, 4}, {{0, 0, 0, 0, 0, 0, 9}, K::wh_samp_w4, 4},
        {{0, 0, 0, 0, 0, 0, 2}, K::wh_zero, 1},   {{0, 0, 0, 0, 0, 0, 2}, K::whin_steady, 2},
        {{0, 0, 0, 0, 0, 0, 0}, K::nmext_stat, 1}, {{0, 0, 0, 0, 0, 0, 0}, K::alarm, 2},
    };
    // Each row builds a fresh workspace, so the counts of one row never carry into the next.
    for (const auto& row : table) {
        const config_workspace ws = with_counts(row.counts);
        const gsdml_item item = gsdml_fixed_item(row.kind, ws.config);
        EXPECT_EQ(item.length, row.length) << id_of(item);
    }
}

// The RTU count gives the MODDIS module one bit per channel, rounded up to bytes. For example, 17
// channels give 17 bits, which is 3 bytes. The alarm module grows from 2 bytes (no channels, see
// the table above) to 5.
TEST(gsdml_module_lengths, rtu_count_gives_moddis_and_alarm)
{
    config_workspace ws = with_counts({});
    cfg_profi_io(ws.config).set_u16(PIO_RTU_COUNT, 17);
    EXPECT_EQ(gsdml_fixed_item(gsdml_kind::moddis, ws.config).length, 3u);
    EXPECT_EQ(gsdml_fixed_item(gsdml_kind::alarm, ws.config).length, 5u);
    // A count past the 130 records the image holds is read as 130.
    cfg_profi_io(ws.config).set_u16(PIO_RTU_COUNT, 999);
    // 999 is read as 130 channels, and 130 bits round up to 17 bytes.
    EXPECT_EQ(gsdml_fixed_item(gsdml_kind::moddis, ws.config).length, 17u);
}

// The expected strings are kept exactly as the generator writes them, spelling and case included.
// Any change to a generator string fails here.
TEST(gsdml_module_ids, text_id_families_and_typos)
{
    const config_workspace ws = with_counts({});
    // Rebuilds the item for each kind from the same zero-count workspace and returns its list of
    // text IDs.
    const auto ids = [&](gsdml_kind k) { return gsdml_item_text_ids(gsdml_fixed_item(k, ws.config)); };
    // The submodule IDs do not follow one pattern. DI ends in SUB_DI_ID, wh_samp ends in
    // WH_SAMP_SUB with no _ID, and wh_stable ends in WH_STABLE_SUB_ID.
    EXPECT_EQ(ids(gsdml_kind::di)[3], "RK7300_SUB_DI_ID");
    EXPECT_EQ(ids(gsdml_kind::wh_samp)[3], "RK7300_WH_SAMP_SUB");
    EXPECT_EQ(ids(gsdml_kind::wh_stable)[3], "RK7300_WH_STABLE_SUB_ID");
    EXPECT_EQ(ids(gsdml_kind::wh_stable_rng)[6], "RK7300_WH_STABLE_RNG_SUB_DATA");
    EXPECT_EQ(ids(gsdml_kind::aq_in)[0], "RK8800_AQ_IN_ID");
    const gsdml_item whin = gsdml_fixed_item(gsdml_kind::whin_max, ws.config);
    // The module name and the next text differ only in the case of "data".
    EXPECT_EQ(whin.values[0], "Weighing Last Max data Module");
    EXPECT_EQ(whin.values[1], "Weighing Last Max Data Module");
    EXPECT_EQ(gsdml_fixed_item(gsdml_kind::wh_stable, ws.config).values[6], "Weighing Steady Staus SubModule");

    // PID items take the loop index, not the workspace. The sv ident is 0x40 plus the index, so
    // index 7 gives 0x47, and the mode ident is 0x50 plus the index, giving 0x57. The texts number
    // the loops from 1, so index 0 reads "PID 1".
    const gsdml_item pid0 = gsdml_pid_sv_item(0);
    EXPECT_EQ(id_of(pid0), "RK8800_SV_Kp_Ki_KD_0_ID");
    EXPECT_EQ(pid0.ident, 0x40u);
    EXPECT_EQ(pid0.values[0], "PID 1 Sv Kp Ki Kd Control Information");
    EXPECT_EQ(gsdml_item_text_ids(pid0)[3], "RK8800_SUB_SV_Kp_Ki_KD_0_ID");
    EXPECT_EQ(gsdml_item_text_ids(pid0)[6], "RK8800_SUB_SV_Kp_Ki_KD_0_DATA");
    EXPECT_EQ(gsdml_pid_sv_item(7).ident, 0x47u);
    EXPECT_EQ(gsdml_pid_mode_item(7).ident, 0x57u);
    EXPECT_EQ(gsdml_pid_mode_item(7).values[3], "PID 8 Mode,Sampling-CH,Output-CH,ctronl Sub Information");
}

// Pins the full DI item for 16 inputs. It is indented 16 spaces and ends each line with CR LF.
// Idents are written as eight hex digits (0x00000020). The submodule is fixed in subslot 1, and
// the data item is 2 bytes used as bits.
TEST(gsdml_module_item, body_and_texts_of_the_di_item)
{
    // Same counts as the first golden case, so this DI item is 2 bytes long.
    const config_workspace ws = with_counts({16, 14, 4, 0, 0, 0, 0});
    std::string body, texts;
    gsdml_format_module_item(gsdml_fixed_item(gsdml_kind::di, ws.config), body, texts);
    const std::string i16(16, ' ');
    const std::string want_body =
        i16 + "<ModuleItem ID=\"RK7300_DI_ID\" ModuleIdentNumber=\"0x00000020\">\r\n" +
        i16 + "    <ModuleInfo>\r\n" +
        i16 + "        <Name TextId=\"RK7300_DI_NAME\"/>\r\n" +
        i16 + "        <InfoText TextId=\"RK7300_DI_INFO\"/>\r\n" +
        i16 + "    </ModuleInfo>\r\n" +
        i16 + "    <VirtualSubmoduleList>\r\n" +
        i16 + "        <VirtualSubmoduleItem ID=\"RK7300_SUB_DI_ID\" SubmoduleIdentNumber=\"0x00000001\" "
              "FixedInSubslots=\"1\" API=\"0\" MayIssueProcessAlarm=\"false\">\r\n" +
        i16 + "            <IOData>\r\n" +
        i16 + "                <Input>\r\n" +
        i16 + "                    <DataItem DataType=\"OctetString\" Length=\"2\" TextId=\"RK7300_SUB_DI_DATA\" "
              "UseAsBits=\"true\"/>\r\n" +
        i16 + "                </Input>\r\n" +
        i16 + "            </IOData>\r\n" +
        i16 + "            <ModuleInfo>\r\n" +
        i16 + "                <Name TextId=\"RK7300_SUB_DI_NAME\"/>\r\n" +
        i16 + "                <InfoText TextId=\"RK7300_SUB_DI_INFO\"/>\r\n" +
        i16 + "            </ModuleInfo>\r\n" +
        i16 + "        </VirtualSubmoduleItem>\r\n" +
        i16 + "    </VirtualSubmoduleList>\r\n" +
        i16 + "</ModuleItem>\r\n";
    EXPECT_EQ(body, want_body);
    // Text entries sit 20 spaces deep. The first one belongs to the module ID.
    const std::string t20(20, ' ');
    EXPECT_EQ(texts.substr(0, texts.find("\r\n") + 2),
              t20 + "<Text TextId=\"RK7300_DI_ID\" Value=\"Digital Input Module\"/>\r\n");
    // Only checks that this text entry is present; its position among the texts is not checked.
    EXPECT_NE(texts.find(t20 + "<Text TextId=\"RK7300_SUB_DI_DATA\" Value=\"Digital Input SubModule\"/>\r\n"),
              std::string::npos);

    // Order U: UseAsBits before TextId.
    std::string ai_body, ai_texts;
    // The AI item uses attribute order U, unlike DI: with 4 inputs its data item is 8 bytes, and
    // UseAsBits comes before TextId.
    gsdml_format_module_item(gsdml_fixed_item(gsdml_kind::ai, ws.config), ai_body, ai_texts);
    EXPECT_NE(ai_body.find("<DataItem DataType=\"OctetString\" Length=\"8\" UseAsBits=\"true\" "
                           "TextId=\"RK7300_SUB_AI_DATA\"/>"),
              std::string::npos);
}

// RTU channel modules: the mode of the channel's port and its function decide
// what the PROFINET controller reads or writes.
TEST(gsdml_rtu_channel, direction_and_length)
{
    // Port 0 is COM1, 1 is COM2 and 2 is COM3; COM3 takes COM1's mode. With the port's mode at 0,
    // functions 0 and 3 and the unknown function 9 are inputs, and functions 4 to 7 are outputs;
    // mode 1 swaps the direction. Functions 3, 5, 7 and 9 take 2 bytes per count, functions 0, 1
    // and 6 take one bit per count rounded up, and function 4 takes one byte. The length is not
    // capped: a count of 40000 gives 80000 bytes.
    const struct {
        uint8_t port, function;
        uint16_t count;
        uint8_t com1_mode, com2_mode;
        bool output;
        uint32_t length;
    } table[] = {
        {1, 3, 10, 0, 1, true, 20},  // COM2 slave reads registers: controller writes them
        {2, 3, 10, 0, 1, false, 20}, // COM3 follows COM1's mode
        {0, 3, 10, 0, 1, false, 20},
        {0, 0, 10, 0, 0, false, 2},
        {0, 1, 8, 1, 0, true, 1},
        {0, 4, 300, 0, 0, true, 1}, // write one coil: one byte whatever the count
        {0, 4, 0, 1, 0, false, 1},
        {0, 5, 3, 0, 0, true, 6},
        {0, 6, 9, 0, 0, true, 2},
        {0, 6, 9, 1, 0, false, 2},
        {0, 7, 4, 0, 0, true, 8},
        {1, 7, 4, 0, 1, false, 8},
        {0, 9, 4, 0, 0, false, 8}, // unknown function: read registers
        {0, 9, 4, 1, 0, true, 8},
        {0, 3, 0, 0, 0, false, 0},
        {0, 3, 40000, 0, 0, false, 80000},
    };
    // Fresh workspace per row. Both port modes are set before the channel, since the direction
    // depends on them.
    for (const auto& row : table) {
        config_workspace ws = with_counts({});
        modeltest::set_com1_mode(ws, row.com1_mode);
        modeltest::set_com2_mode(ws, row.com2_mode);
        // Channel fields in the order the item texts show them: function, count, port, register,
        // address, a further field, name.
        modeltest::set_channel(ws, 0, {row.function, row.count, row.port, 0, 1, 1, "ch"});
        // std::as_const passes a const view of the config when reading channel 0 back.
        const gsdml_rtu_data d = gsdml_rtu_channel_data(ws.config, cfg_rtu_channel(std::as_const(ws.config), 0));
        // The unary plus promotes the uint8_t fields so they print as numbers, not characters.
        EXPECT_EQ(d.output, row.output) << "port " << +row.port << " function " << +row.function;
        EXPECT_EQ(d.length, row.length) << "port " << +row.port << " function " << +row.function;
    }
}

// Channel 129 is the last of the 130 records. Its module ID counts from 1, giving MOD_ID_130. Its
// ident is 1000 plus the index: 1129, which is 0x469. Port 2 appears in the texts as COM3.
TEST(gsdml_rtu_channel, numbers_texts_and_refusals)
{
    config_workspace ws = with_counts({});
    modeltest::set_channel(ws, 129, {3, 2, 2, 400, 17, 1, "Flow"});
    const gsdml_item item = gsdml_rtu_channel_item(ws.config, cfg_rtu_channel(std::as_const(ws.config), 129), 129);
    EXPECT_EQ(id_of(item), "RK7300_MOD_ID_130");
    EXPECT_EQ(item.ident, 0x469u);
    EXPECT_EQ(item.values[1], "Flow COM3/addr=17/reg=400");
    EXPECT_EQ(item.values[6], "Flow data COM3/addr=17/reg=400");
    EXPECT_EQ(item.values[3], "Flow");

    std::vector<char> body(4096), text(4096);
    // Starts at -1 so the test can see that each call overwrites it.
    int text_bytes = -1;
    // Too little room, and a length no DataItem can carry: nothing is written.
    EXPECT_EQ(gsdml_write_module_rtu_channel({body.data(), 1999}, {text.data(), 4096}, &text_bytes, ws.config, 129), -1);
    // A refused call also reports zero text bytes, so the caller can append nothing.
    EXPECT_EQ(text_bytes, 0);
    // A count of 0 gives a data length of 0, as in the direction table. That length is refused
    // even though there is room.
    modeltest::set_channel(ws, 0, {3, 0, 0, 0, 1, 1, "empty"});
    EXPECT_EQ(gsdml_write_module_rtu_channel({body.data(), 4096}, {text.data(), 4096}, &text_bytes, ws.config, 0), -1);
    EXPECT_EQ(text_bytes, 0);
    // A single register (2 bytes) is written, and both the body size and the text size come back
    // positive.
    modeltest::set_channel(ws, 0, {3, 1, 0, 0, 1, 1, "one"});
    EXPECT_GT(gsdml_write_module_rtu_channel({body.data(), 4096}, {text.data(), 4096}, &text_bytes, ws.config, 0), 0);
    EXPECT_GT(text_bytes, 0);
}

// Poll items take their number from the first argument alone. Index 0 is MOD_ID_1 with ident 0x3E8
// and is an input; index 1 is MOD_ID_2 with ident 0x3E9 and is an output. The length is taken as
// passed. The texts always read addr=0/reg=0.
TEST(gsdml_rtu_poll, items_keep_their_numbers_whatever_else_is_there)
{
    const gsdml_item out = gsdml_rtu_poll_item(1, 7);
    EXPECT_EQ(id_of(out), "RK7300_MOD_ID_2");
    EXPECT_EQ(out.ident, 0x3E9u);
    EXPECT_TRUE(out.output);
    EXPECT_EQ(out.length, 7u);
    EXPECT_EQ(out.values[0], "Modbus/RTU Poll Output");
    EXPECT_EQ(out.values[1], "Modbus/RTU Poll Output addr=0/reg=0");
    EXPECT_EQ(out.values[2], "Modbus/RTU Poll Output");
    EXPECT_EQ(out.values[6], "Modbus/RTU Poll Output addr=0/reg=0");
    const gsdml_item in = gsdml_rtu_poll_item(0, 3);
    EXPECT_EQ(id_of(in), "RK7300_MOD_ID_1");
    EXPECT_EQ(in.ident, 0x3E8u);
    EXPECT_FALSE(in.output);
}

// --- expansion modules --------------------------------------------------------

struct item_row {
    // The four fields compared per item: module ID, ident, direction and data length.
    std::string id;
    uint32_t ident;
    bool output;
    uint32_t length;
};

// Flattens the items into rows in their original order, so that the order is checked as well.
std::vector<item_row> rows(const std::vector<gsdml_item>& items)
{
    std::vector<item_row> r;
    for (const gsdml_item& i : items)
        r.push_back({id_of(i), i.ident, i.output, i.length});
    return r;
}

// Asserts the size first so the loop never indexes past the generated rows. Each failure names the
// expected ID.
void expect_rows(const std::vector<gsdml_item>& items, const std::vector<item_row>& want)
{
    const auto got = rows(items);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].ident, want[i].ident) << want[i].id;
        EXPECT_EQ(got[i].output, want[i].output) << want[i].id;
        EXPECT_EQ(got[i].length, want[i].length) << want[i].id;
    }
}

// A slot code without a row gives an empty list, so callers only need to test empty().
std::vector<gsdml_item> slot_items(int s, unsigned code)
{
    const mext_io_row* row = mext_io_counts(code);
    return row ? gsdml_mext_items(s, row->counts, row->model) : std::vector<gsdml_item>{};
}

// A network type that netx_io_counts rejects gives an empty list. The name appears in the item
// texts, for example "N3 Line2 ...".
std::vector<gsdml_item> net_items(int n, unsigned type, const char* name = "Line")
{
    gsdml_io_counts counts;
    return netx_io_counts(type, &counts) ? gsdml_netx_items(n, counts, name) : std::vector<gsdml_item>{};
}

// Slot indexes count from 1 in the IDs (slot 2 is MEXT3). The ident is 0x500 plus 0x100 per slot,
// plus 0x20, plus the kind: DI 0, DO 1, AI 2, AO 3, TI 4. For example, slot 2 DI gives 0x720 and
// slot 5 TI gives 0xA24.
TEST(gsdml_expansion, local_slot_items)
{
    const auto rk4703 = slot_items(2, 17);
    expect_rows(rk4703, {{"RK7300_MEXT3_DI_ID", 0x720, false, 2}, {"RK7300_MEXT3_DO_ID", 0x721, true, 2}});
    EXPECT_EQ(rk4703[0].values[0], "M3 RK4703 Digital Input Module");
    EXPECT_EQ(rk4703[0].values[3], "M3 RK4703 Digital Input SubModule");
    EXPECT_EQ(gsdml_item_text_ids(rk4703[0])[3], "RK7300_MEXT3_SUB_DI_ID");
    EXPECT_EQ(gsdml_item_text_ids(rk4703[0])[6], "RK7300_MEXT3_SUB_DI_DATA");

    // Code 13 lists AI, TI and AO in that order, which is not the order of their idents (0x522,
    // 0x524, 0x523).
    const auto rk4109e = slot_items(0, 13);
    expect_rows(rk4109e, {{"RK7300_MEXT1_AI_ID", 0x522, false, 12},
                          {"RK7300_MEXT1_TI_ID", 0x524, false, 4},
                          {"RK7300_MEXT1_AO_ID", 0x523, true, 16}});
    // Every text of this AO item, the submodule's included, carries the same string.
    for (const std::string& v : rk4109e[2].values)
        EXPECT_EQ(v, "M1 RK4109E Analog Output Module");
    expect_rows(slot_items(5, 9), {{"RK7300_MEXT6_TI_ID", 0xA24, false, 32}});
    // Codes 11, 31 and 0 give no items. Code 11 lies inside the table's range.
    EXPECT_TRUE(slot_items(0, 11).empty());
    EXPECT_TRUE(slot_items(0, 31).empty());
    EXPECT_TRUE(slot_items(0, 0).empty());
}

// Network module n counts from 1 in the IDs. Its ident is 0x1000 plus 0x100 per module plus the
// kind's offset. For example, module 7's weighing channel gives 0x1729. The weighing list skips
// 0x172A, and its last entry (STABLE) is the only input after the first two.
TEST(gsdml_expansion, network_module_items)
{
    const auto scale = net_items(7, 21);
    expect_rows(scale, {{"NNMEXT8_WH_ID", 0x1729, false, 32},
                        {"NNMEXT8_WH_SAMP_ID", 0x172B, false, 32},
                        {"NNMEXT8_WH_MOD_ID", 0x172C, true, 2},
                        {"NNMEXT8_WH_CHNL_ID", 0x172D, true, 2},
                        {"NNMEXT8_WH_MAX_ID", 0x172E, true, 4},
                        {"NNMEXT8_WH_MIN_ID", 0x172F, true, 4},
                        {"NNMEXT8_WH_RNG_ID", 0x1730, true, 4},
                        {"NNMEXT8_WH_ZERO_ID", 0x1731, true, 1},
                        {"NNMEXT8_WH_STABLE_RNG_ID", 0x1732, true, 2},
                        {"NNMEXT8_WH_STABLE_ID", 0x1733, false, 8}});
    EXPECT_EQ(gsdml_item_text_ids(scale[1])[3], "NNMEXT8_WH_SAMP_SUB");
    EXPECT_EQ(gsdml_item_text_ids(scale[8])[6], "NNMEXT8_WH_STABLE_RNG_SUB_DATA");
    EXPECT_EQ(gsdml_item_text_ids(scale[9])[3], "NNMEXT8_WH_STABLE_SUB_ID");
    EXPECT_EQ(scale[0].order, gsdml_attr_order::U);

    // The counter group is listed as stat, cnnt, mode, while its idents run 0x1026, 0x1028,
    // 0x1027.
    const auto counter = net_items(0, 27);
    expect_rows(counter, {{"NNMEXT1_PLUS_STAT_ID", 0x1026, false, 1},
                          {"NNMEXT1_PLUS_CNNT_ID", 0x1028, false, 32},
                          {"NNMEXT1_PLUS_MODE_ID", 0x1027, true, 64}});
    EXPECT_EQ(gsdml_item_text_ids(counter[1])[6], "NNMEXT1_SUB_PLUS_CNNT_DATA");

    const auto line2 = net_items(2, 10, "Line2");
    EXPECT_EQ(line2[0].values[0], "N3 Line2 Analog input");
    EXPECT_EQ(line2[1].values[6], "N3 Line2 Temperature Input");
    // Types 52 and 33 give the same four items.
    expect_rows(net_items(0, 52), {{"NNMEXT1_DI_ID", 0x1020, false, 2},
                                   {"NNMEXT1_DO_ID", 0x1021, true, 2},
                                   {"NNMEXT1_AI_ID", 0x1022, false, 4},
                                   {"NNMEXT1_AO_ID", 0x1023, true, 4}});
    expect_rows(net_items(1, 2), {{"NNMEXT2_DI_ID", 0x1120, false, 5}});
    expect_rows(net_items(0, 33), {{"NNMEXT1_DI_ID", 0x1020, false, 2},
                                   {"NNMEXT1_DO_ID", 0x1021, true, 2},
                                   {"NNMEXT1_AI_ID", 0x1022, false, 4},
                                   {"NNMEXT1_AO_ID", 0x1023, true, 4}});
    // Type 0, the types 57 to 61, 64 and 65535 give no items. 62 and 63 do give items, per the
    // table below.
    for (unsigned type : {0u, 57u, 58u, 59u, 60u, 61u, 64u, 65535u})
        EXPECT_TRUE(net_items(0, type).empty()) << type;
}

// The number of items each type code gives, as the type tables count them.
TEST(gsdml_expansion, item_counts_of_every_type_code)
{
    // Items per local slot code 0 to 30, indexed by code.
    const int mext_items[31] = {0, 2, 2, 1, 1, 1, 2, 1, 2, 1, 1, 0, 1, 3, 1, 1,
                                1, 2, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 2, 1, 1};
    for (unsigned code = 0; code <= 30; ++code)
        EXPECT_EQ(slot_items(0, code).size(), static_cast<size_t>(mext_items[code])) << "slot code " << code;
    // Items per network type 0 to 63, indexed by type. The weighing types 21 and 56 give ten items
    // each.
    const int netx_items[64] = {0, 3, 1, 1, 4, 4, 5, 1, 2, 1, 2, 3, 1, 1, 1, 1, 1, 6, 7, 6, 7, 10,
                                2, 1, 1, 1, 2, 3, 3, 3, 4, 4, 5, 4, 3, 1, 1, 2, 1, 1, 4, 1, 2, 1,
                                2, 1, 1, 1, 1, 2, 4, 3, 4, 5, 2, 2, 10, 0, 0, 0, 0, 0, 2, 2};
    for (unsigned type = 0; type < 64; ++type)
        EXPECT_EQ(net_items(0, type).size(), static_cast<size_t>(netx_items[type])) << "network type " << type;
}

} // namespace
