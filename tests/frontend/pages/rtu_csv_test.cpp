// RTU channel CSV files: the import's checks and error lines as a golden
// table, the export's lines, and the page's export and import through the
// data folder with their failure paths.
#include <fstream>

#include "frontend/pages/rtu_csv.h"
#include "frontend/pages/rtu_table_commands.h"
#include "platform/files/files.h"
#include "tests/frontend/profi_io_fixture.h"
#include "tests/test_support.h"

namespace {

using profi_io_test::page_fixture;

// Converts expected UTF-8 text to the active ANSI code page so it can be compared byte for byte
// with what the import logs and the export writes.
std::string acp(const std::string& utf8) { return utf8_to_acp(utf8); }

// The CSV files are in the ANSI code page, which on a Chinese Windows (and by
// default on Linux) is 936; a test system whose own page cannot hold the
// Chinese texts runs these cases with 936 stated, then goes back.
struct code_page_936 {
    // Sets code page 936 for this object's lifetime; the destructor passes null to go back to the
    // system's own page.
    code_page_936() { text_set_acp("CP936"); }
    ~code_page_936() { text_set_acp(nullptr); }
    // Copying is deleted so that only one object restores the code page.
    code_page_936(const code_page_936&) = delete;
    code_page_936& operator=(const code_page_936&) = delete;
};

// Entry i of GOLDEN is file line i + 2, so the order of the table fixes every line number in the
// expected error texts.
struct import_line {
    const char* text;  // one CSV line (UTF-8, without its end)
    const char* error; // the log line it gives, or null when it is imported
};

// Line 1 is the header; the table's first entry is line 2.
const import_line GOLDEN[] = {
    {"1,COM2,5,3,100,2,Temp,0,1", nullptr},
    {"1,COM1,1,7,0,1,x,0,0", "第3行 RTU命令 07 不支持这个命令\r\n"},
    {"1,COM1,abc,3,0,1,x,0,0", "第4行 站号 参数错误\r\n"},
    {"1,COM0,1,3,0,1,x,0,0", "第5行 COM端口 参数错误\r\n"},
    {"0,COM5,9,16,7,8,five,1,0", nullptr},
    {"1,COM1,1,3,0,1,noname", "第7行 通道名称 参数错误\r\n"},
    {"", nullptr}, // a blank line is no error
    {"x,COM1,1,3,0,1,n,0,0", "第9行 允许 参数错误\r\n"},
    {"1,COM1,1,3,y,1,n,0,0", "第10行 寄存器地址 参数错误\r\n"},
    {"1,COM1,1,3,0,z,n,0,0", "第11行 寄存器数量 参数错误\r\n"},
    {"1,COM1,1,3,0,1,n,q,0", "第12行 实时写 参数错误\r\n"},
    {"1,COM1,1,3,0,1,n,0", "第13行 PN轮询在线 参数错误\r\n"},
    {"1,COM1", "第14行 站号 参数错误\r\n"},
    {"1,COM1,1", "第15行 RTU命令 参数错误\r\n"},
    {"1,com1,1,3,0,1,n,0,0", "第16行 COM端口 参数错误\r\n"},
    {"1,COM1,1,-1,0,1,n,0,0", "第17行 RTU命令 FFFFFFFF 不支持这个命令\r\n"},
    {"   \t", nullptr},
    {"7,COM3,\t 300, 15,70000,1,电表电流,2,-1", nullptr},
    {"1,COM1,1,6,0,1,最后一行,0,1", nullptr}, // the last line, without LF
};

// Holds the decoded fields expected from each GOLDEN line that imports without error, in file
// order.
struct record_fields {
    uint8_t flags, port, station, function;
    uint16_t address, count;
    const char* name;
};
// The stored port is the COM number minus one (COM2 gives 1, COM5 gives 4). The stored function is
// an index, not the Modbus code (3 gives 2, 6 gives 5, 15 gives 6, 16 gives 7). Any nonzero flag
// field sets its flag, so 7, 2 and -1 set all three. Station and address keep only their low 8 and
// 16 bits: 300 becomes 44 and 70000 becomes 4464.
const record_fields GOLDEN_RECORDS[] = {
    {RTU_FLAG_ENABLED | RTU_FLAG_PN_POLLING, 1, 5, 2, 100, 2, "Temp"},
    {RTU_FLAG_REALTIME_WRITE, 4, 9, 7, 7, 8, "five"},
    {RTU_FLAG_ENABLED | RTU_FLAG_REALTIME_WRITE | RTU_FLAG_PN_POLLING, 2, 300 & 0xFF, 6, 70000 & 0xFFFF, 1, "电表电流"},
    {RTU_FLAG_ENABLED | RTU_FLAG_PN_POLLING, 0, 1, 5, 0, 1, "最后一行"},
};

// Builds the import file: a header whose text is not checked, then one CRLF-ended line per GOLDEN
// entry, except the last, which has no line end. The whole file is in the active code page.
std::string golden_file()
{
    std::string f = "anything at all in line 1\r\n";
    for (size_t i = 0; i < std::size(GOLDEN); ++i)
        f += std::string(GOLDEN[i].text) + (i + 1 < std::size(GOLDEN) ? "\r\n" : "");
    return acp(f);
}

// Checks one imported record field by field through a channel view of a local copy; i tags each
// failure with the record's position.
void expect_record(const rtu_record& got, const record_fields& want, size_t i)
{
    rtu_record r = got;
    const rtu_channel c = rtu_view(r);
    EXPECT_EQ(c.flags(), want.flags) << "record " << i;
    EXPECT_EQ(c.port(), want.port) << "record " << i;
    EXPECT_EQ(c.station(), want.station) << "record " << i;
    EXPECT_EQ(c.function(), want.function) << "record " << i;
    EXPECT_EQ(c.address(), want.address) << "record " << i;
    EXPECT_EQ(c.quantity(), want.count) << "record " << i;
    EXPECT_EQ(c.name(), want.name) << "record " << i;
}

// The expected log is the error texts of the failing lines, joined in file order with nothing
// between them. There are 13 of them. Each bad line reports only the first bad field in column
// order. A name with no field after it is rejected as a bad name. A lower-case "com1" is rejected,
// while blanks before a number are accepted. An unsupported function is printed in hex, so -1
// shows as FFFFFFFF.
TEST(RtuCsv, GoldenImportGivesTheRecordsAndTheExactErrorLines)
{
    const code_page_936 code_page;
    const rtu_csv_import r = parse_rtu_csv(golden_file());
    std::string log;
    int errors = 0;
    for (const import_line& l : GOLDEN)
        if (l.error) {
            log += l.error;
            ++errors;
        }
    EXPECT_EQ(r.log, acp(log));
    EXPECT_EQ(r.errors, errors);
    // With four records and room for more, the import never hits its limit, so full stays false.
    EXPECT_FALSE(r.full);
    ASSERT_EQ(r.records.size(), std::size(GOLDEN_RECORDS));
    for (size_t i = 0; i < r.records.size(); ++i)
        expect_record(r.records[i], GOLDEN_RECORDS[i], i);
}

// The file has 135 good lines, then a bad one, and room for only 130 records. The import sets full
// and stops at the limit, so neither the five good lines past it nor the bad line are read.
TEST(RtuCsv, ImportStopsAtTheRoomLeft)
{
    const code_page_936 code_page;
    std::string f = "h\r\n";
    for (int i = 0; i < 135; ++i)
        f += c_format("1,COM1,%d,3,0,1,n,0,0\r\n", i);
    f += "bad\r\n";
    const rtu_csv_import r = parse_rtu_csv(f, 130);
    EXPECT_TRUE(r.full);
    EXPECT_EQ(r.records.size(), 130u);
    EXPECT_EQ(r.errors, 0) << "lines after the stop are not read";
    // A file with only a header gives no records, and an empty file gives no log.
    EXPECT_TRUE(parse_rtu_csv("h", 130).records.empty());
    EXPECT_TRUE(parse_rtu_csv("", 130).log.empty());
}

// The export writes a header line and then one CRLF line per record. Stored port 1 is written as
// COM2, and function index 7 as 16. Commas in the name become '#' so that the fields cannot shift.
// A record left at zero is written as COM1, station 0 and function 15 (index 6), with an empty
// name. Reading the file back keeps the '#', so the name does not round-trip to its commas.
TEST(RtuCsv, ExportLinesAndNamesThatHoldCommas)
{
    const code_page_936 code_page;
    std::vector<rtu_record> recs(2);
    const rtu_channel a = rtu_view(recs[0]);
    a.set_flags(RTU_FLAG_ENABLED | RTU_FLAG_PN_POLLING);
    a.set_port(1);
    a.set_station(5);
    a.set_function(7);
    a.set_address(40001);
    a.set_quantity(2);
    a.set_name("A,B,电");
    const rtu_channel b = rtu_view(recs[1]);
    b.set_function(6);
    b.set_flags(RTU_FLAG_REALTIME_WRITE);
    const std::string want = "允许,COMX,站号,RTU命令,寄存器地址,数量,通道名称,实时写,PN在线轮询\r\n"
                             "1,COM2,5,16,40001,2,A#B#电,0,1\r\n"
                             "0,COM1,0,15,0,0,,1,0\r\n";
    EXPECT_EQ(format_rtu_csv(recs), acp(want));
    const rtu_csv_import back = parse_rtu_csv(format_rtu_csv(recs));
    ASSERT_EQ(back.records.size(), 2u) << back.log;
    expect_record(back.records[0], {RTU_FLAG_ENABLED | RTU_FLAG_PN_POLLING, 1, 5, 7, 40001, 2, "A#B#电"}, 0);
    expect_record(back.records[1], {RTU_FLAG_REALTIME_WRITE, 0, 0, 6, 0, 0, ""}, 1);
}

// ---------------------------------------------------------------- the page's files

class RtuCsvPage : public page_fixture {
    // A fixture member, so every page test below runs entirely under code page 936.
    const code_page_936 code_page_;
};

using testsupport::read_file;
using testsupport::write_file;

TEST_F(RtuCsvPage, ExportThenImportGivesTheSameRows)
{
    page->load_config();
    // The name edit gives the export file's name in the data folder, here 设备A.csv.
    ASSERT_TRUE(drive->set_text(PIO_ID_NAME_EDIT, "设备A"));
    // The first text of each row is the number column, which the table fills by itself.
    const rtu_row_texts rows[] = {
        {"", "Enable", "COM2", "5", "H03 Read Hold Registers", "100", "2", "电表电流", "Disable", "Enable"},
        {"", "Disable", "COM3", "255", "H10/16 Write Registers", "65535", "125", "A,B", "Enable", "Disable"},
        {"", "Enable", "COM1", "1", "H01 Read Coils", "0", "1", "温度-1", "Enable", "Enable"},
    };
    for (const rtu_row_texts& r : rows)
        rtu_table_set_row(rtu(), rtu().append_row(""), r);
    ASSERT_TRUE(drive->click(PIO_ID_CSV_EXPORT));
    const std::filesystem::path csv = data_path() / utf8_path("设备A.csv");
    EXPECT_EQ(page->status_text(), path_utf8(csv) + " OK");
    const std::string bytes = read_file(csv);
    // The header's first bytes show that the file is written in the code page, not in UTF-8.
    EXPECT_EQ(bytes.substr(0, acp("允许,COMX,").size()), acp("允许,COMX,")) << "the code page";
    // The second row goes out with Disable as 0, COM3, the function code 16 and the comma in its
    // name as '#'.
    EXPECT_NE(bytes.find(acp("0,COM3,255,16,65535,125,A#B,1,0\r\n")), std::string::npos);

    // The table is emptied so that the rows seen afterwards can only come from the import.
    rtu().delete_all_rows();
    // Queues the path the fake file dialog answers; the fake also records the request's filter and
    // whether it opens a file.
    fake().file_answers.push_back(path_utf8(csv));
    ASSERT_TRUE(drive->click(PIO_ID_CSV_IMPORT));
    ASSERT_EQ(fake().file_requests.size(), 1u);
    EXPECT_EQ(fake().file_requests[0].filter, "RTU Channel(*.csv)||");
    EXPECT_TRUE(fake().file_requests[0].open);
    EXPECT_EQ(page->status_text(), "导入成功");
    ASSERT_EQ(rtu().row_count(), 3);
    for (int r = 0; r < 3; ++r) {
        rtu_row_texts want = rows[r];
        // The name comes back as stored, with '#' in place of the comma and of the '-'.
        if (r == 1)
            want[RTU_COL_NAME] = "A#B"; // the comma cannot shift the fields
        if (r == 2)
            want[RTU_COL_NAME] = "温度#1"; // as the store writes it
        rtu_row_texts got = rtu_table_row(rtu(), r);
        EXPECT_EQ(got, want) << "row " << r;
        // The number column is renumbered from 1 after the import.
        EXPECT_EQ(rtu().text(r, RTU_COL_NUMBER), std::to_string(r + 1));
    }
    // A successful import still writes log.txt anew, so it is left empty.
    EXPECT_EQ(read_file(data_path() / "log.txt"), "") << "the error list is written anew, empty";
}

TEST_F(RtuCsvPage, ImportReportsErrorsInTheLogAndTheStatus)
{
    page->load_config();
    // Old content in log.txt must be gone after the import, which shows that the file is truncated
    // and not appended to.
    write_file(data_path() / "log.txt", "an old list that must go\r\n");
    const std::filesystem::path csv = data_path() / "in.csv";
    write_file(csv, golden_file());
    fake().file_answers.push_back(path_utf8(csv));
    ASSERT_TRUE(drive->click(PIO_ID_CSV_IMPORT));
    const std::filesystem::path log = data_path() / "log.txt";
    // The status gives the error count (the 13 golden errors) and the log file's path.
    EXPECT_EQ(page->status_text(), c_format("导入有%d个错误,参考<%s>", 13, log.string().c_str()));
    const std::string list = read_file(log);
    EXPECT_EQ(list.find(acp("an old")), std::string::npos);
    EXPECT_EQ(list.substr(0, acp("第3行 RTU命令 07 不支持这个命令\r\n").size()), acp("第3行 RTU命令 07 不支持这个命令\r\n"));
    // Only the four lines that import without error become rows.
    ASSERT_EQ(rtu().row_count(), 4);
    // Row 1 comes from the COM5 line: stored port 4 is shown as COM1 and function index 7 as
    // H10/16.
    EXPECT_EQ(rtu().text(1, RTU_COL_PORT), "COM1") << "COM5 shows COM1";
    EXPECT_EQ(rtu().text(1, RTU_COL_FUNCTION), "H10/16 Write Registers");
    EXPECT_EQ(read_file(csv), golden_file()) << "the imported file is only read";
}

TEST_F(RtuCsvPage, ImportStopsAt130Rows)
{
    std::string f = "h\r\n";
    // Station i % 250 keeps every station number below 256. There are 131 lines, one more than the
    // table holds.
    for (int i = 0; i < 131; ++i)
        f += c_format("1,COM1,%d,3,0,1,n%d,0,0\r\n", i % 250, i);
    const std::filesystem::path csv = data_path() / "many.csv";
    write_file(csv, f);
    fake().file_answers.push_back(path_utf8(csv));
    ASSERT_TRUE(drive->click(PIO_ID_CSV_IMPORT));
    EXPECT_EQ(rtu().row_count(), 130);
    // The last line is dropped, and the status shows the limit message instead of the success
    // text.
    EXPECT_EQ(page->status_text(), RTU_STATUS_FULL);
}

TEST_F(RtuCsvPage, ImportFailuresLeaveTheTable)
{
    page->load_config();
    // Each failure below must leave these two rows, ch0 and ch1, as they are.
    rtu_rows(2);
    struct failure {
        const char* what;
        // Sets up the case on disk and returns the path queued as the dialog's answer.
        std::function<std::string()> prepare; // the chosen path
        std::string status;
    };
    const std::filesystem::path big = data_path() / "big.csv";
    const failure cases[] = {
        {"missing file", [&] { return (data_path() / "none.csv").string(); },
         "打开CSV文件失败，如果有其他软件已经打开这个文件，先关闭这个文件再导入"},
        {"over 131072 bytes",
         [&] {
             // The header plus 131072 newlines makes 131075 bytes, which is over the limit.
             write_file(big, "h\r\n" + std::string(131072, '\n'));
             return big.string();
         },
         "CSV文件大于131072字节,没有导入"},
        {"log.txt cannot be created",
         [&] {
             // A directory named log.txt with an entry inside stops the log file from being
             // created. The import then fails before the table is touched.
             std::filesystem::create_directories(data_path() / "log.txt" / "busy");
             write_file(data_path() / "ok.csv", "h\r\n1,COM1,1,3,0,1,n,0,0\r\n");
             return (data_path() / "ok.csv").string();
         },
         c_format("无法创建<%s>,没有导入", (data_path() / "log.txt").string().c_str())},
    };
    for (const failure& c : cases) {
        fake().file_answers.push_back(c.prepare());
        ASSERT_TRUE(drive->click(PIO_ID_CSV_IMPORT)) << c.what;
        EXPECT_EQ(page->status_text(), c.status) << c.what;
        EXPECT_EQ(column(RTU_COL_NAME), (std::vector<std::string>{"ch0", "ch1"})) << c.what;
    }
    // Exactly 131072 bytes is read.
    write_file(big, "h\r\n" + std::string(131072 - 3, '\n'));
    // Removes the log.txt directory so that the log can be written again.
    std::filesystem::remove_all(data_path() / "log.txt");
    fake().file_answers.push_back(path_utf8(big));
    ASSERT_TRUE(drive->click(PIO_ID_CSV_IMPORT));
    EXPECT_EQ(page->status_text(), "导入成功");
    // Cancel ends the command.
    page->status_printf("before");
    // No answer is queued, so the dialog is cancelled and the status keeps its earlier text.
    ASSERT_TRUE(drive->click(PIO_ID_CSV_IMPORT));
    EXPECT_EQ(page->status_text(), "before");
}

TEST_F(RtuCsvPage, ExportNameStaysAFileInTheDataFolder)
{
    page->load_config();
    rtu_rows(1);
    ASSERT_TRUE(drive->set_text(PIO_ID_NAME_EDIT, "../../escape"));
    ASSERT_TRUE(drive->click(PIO_ID_CSV_EXPORT));
    // The file's name comes from sanitize_file_component, so "../" cannot move it out of the data
    // folder.
    const std::filesystem::path csv = data_path() / (sanitize_file_component("../../escape") + ".csv");
    EXPECT_EQ(page->status_text(), path_utf8(csv) + " OK");
    EXPECT_TRUE(std::filesystem::exists(csv));
    EXPECT_FALSE(std::filesystem::exists(data_path().parent_path() / "escape.csv"));

    // An existing file is replaced; one that cannot be replaced stays and
    // the failure is told.
    ASSERT_TRUE(drive->set_text(PIO_ID_NAME_EDIT, "dev"));
    write_file(data_path() / "dev.csv", "old");
    ASSERT_TRUE(drive->click(PIO_ID_CSV_EXPORT));
    EXPECT_NE(read_file(data_path() / "dev.csv"), "old");
    // A directory with an entry named dir.csv cannot be replaced by the export, so it fails and
    // the directory survives.
    std::filesystem::create_directories(data_path() / "dir.csv" / "x");
    ASSERT_TRUE(drive->set_text(PIO_ID_NAME_EDIT, "dir"));
    ASSERT_TRUE(drive->click(PIO_ID_CSV_EXPORT));
    EXPECT_EQ(page->status_text(), "CSV Open Failed");
    EXPECT_TRUE(std::filesystem::exists(data_path() / "dir.csv" / "x"));
}

} // namespace
