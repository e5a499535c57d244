// Commands 32847 and 32849: settings taken back from a GSDML or ESI file the
// exports wrote, through the real main dialog, its pages and a file-dialog
// double.
#include "frontend/pages/profi_io_grid.h"
#include "frontend/files/settings_files.h"
#include "frontend/files/xml_import_cmd.h"
#include "platform/files/files.h"
#include "tests/frontend/export_fixture.h"

namespace exptest {
namespace {

// P is added to every table offset, so the offsets index the whole image from data() and not the
// section alone.
constexpr size_t P = PROFI_IO_SECTION;

// The image bytes the backup block carries (image offsets, widths). The
// writers leave out the serial ports' TCP ports.
struct field {
    const char* what;
    size_t offset, width;
};
// differing() compares only these byte ranges, so an image byte outside every range may differ
// without being reported.
const field BLOCK_FIELDS[] = {
    {"device type", P + PIO_DEVICE_TYPE, 1},
    {"expansion types", P + PIO_MEXT_TYPES, 6},
    {"Modbus-TCP enable, port, address", P + PIO_MBTCP_ENABLE, 4},
    {"DI filter", P + PIO_DI_FILTER_MS, 1},
    {"stream close", P + PIO_STREAM_CLOSE, 1},
    {"both analog-output types", P + PIO_AO_TYPE, 2},
    {"I/O update and sampling", P + PIO_IO_UPDATE_MS, 4},
    {"RTU time-out", P + PIO_RTU_TIMEOUT_MS, 2},
    {"output close", P + PIO_OUTPUT_CLOSE, 1},
    {"AI and TI filters", P + PIO_AI_FILTER, 32},
    {"expansion filters", P + PIO_MEXT_AI_FILTER, 192},
    {"COM1 interface .. parity", P + PIO_COM1 + 1, 9},
    {"COM1 mode", P + 12, 1},
    {"COM2 settings", P + 4481, 11},
    {"RTU channel count", P + PIO_RTU_COUNT, 2},
    {"three RTU channels", P + PIO_RTU_CHANNELS, 3 * RTU_CHANNEL_SIZE},
};

// Collects the description of each range whose bytes differ, in table order, then "device name" if
// the names differ. For example, two images that differ only in the RTU time-out give {"RTU
// time-out"}, and an empty result means they agree on everything this check compares.
std::vector<std::string> differing(const device_config& a, const device_config& b)
{
    std::vector<std::string> out;
    for (const field& f : BLOCK_FIELDS)
        if (std::memcmp(a.data() + f.offset, b.data() + f.offset, f.width) != 0)
            out.push_back(f.what);
    if (a.name() != b.name())
        out.push_back("device name");
    return out;
}

class XmlImport : public export_fixture {
protected:
    // An image where every carried field differs from the defaults, shown on
    // the pages, with three RTU rows typed in.
    void configure()
    {
        // c refers to the dialog's live image, so the section, COM1 and network-module views below
        // write straight into what the pages read.
        device_config& c = dlg().config();
        profi_io_section p = cfg_profi_io(c);
        c.set_name("导入-dev");
        p.set_u8(PIO_DEVICE_TYPE, 40);
        p.set_u8(PIO_MEXT_TYPES, 17);
        p.set_u8(PIO_MEXT_TYPES + 3, 5);
        p.set_u8(PIO_MBTCP_ENABLE, 1);
        p.set_u16(PIO_MBTCP_PORT, 1502);
        p.set_u8(PIO_MBTCP_UNIT, 9);
        p.set_u8(PIO_AO_TYPE, 3);
        p.set_u8(PIO_AO_TYPE2, 2);
        p.set_u16(PIO_RTU_TIMEOUT_MS, 450);
        cfg_com1(c).set_u32(SPS_BAUD, 19200);
        net_module_entry m = cfg_net_module(c, 0);
        m.set_type(37);
        m.set_name("nm0");
        // The reload must come after the direct writes and before the typed edits, because a
        // reload would overwrite text typed into the pages.
        dlg().reload_pages();
        // The DI filter is typed into the grid rather than set in the image, so the GSDML test can
        // check that exporting carried it from the page into the image as 7.
        page_->grid()->set_text(GRID_ROW_DI_FILTER, 1, "7");
        set_rtu_rows({rtu_row("r1"), rtu_row("r2", "3", "COM2"), rtu_row("r3", "4", "COM3")});
    }
    void import_through(int command, const fs::path& file)
    {
        // Queues the path the file-dialog double answers with; when nothing is queued, the dialog
        // acts as cancelled.
        fake_.file_answers.push_back(path_utf8(file));
        // Command 32847 goes through the main menu, and any other command is sent to the dialog
        // directly. The ASSERTs return from this helper early on failure.
        if (command == 32847)
            ASSERT_TRUE(drv().choose_menu(command));
        else
            ASSERT_TRUE(dlg().send_command(command));
        // Pumping lets the command and any page reload finish before the caller checks the result.
        drv().pump();
    }
};

TEST_F(XmlImport, GsdmlFileGivesBackEveryCarriedFieldAndReloadsThePages)
{
    configure();
    ASSERT_TRUE(pdrv_->click(PIO_ID_GSDML_BUTTON));
    ASSERT_EQ(files(".xml").size(), 1u) << page_->status_text();
    const device_config exported = dlg().config();
    ASSERT_EQ(cfg_profi_io(exported).u8(PIO_DI_FILTER_MS), 7);

    // Resetting makes the image differ from the export, so the empty comparison after the import
    // shows the import restored the fields.
    on_reset_defaults(dlg());
    // Clearing module 0's type lets the later check of 37 and "nm0" show that the GSDML import
    // writes network modules back.
    cfg_net_module(dlg().config(), 0).set_type(0);
    ASSERT_FALSE(differing(dlg().config(), exported).empty());

    import_through(32847, files(".xml")[0]);
    EXPECT_EQ(differing(dlg().config(), exported), std::vector<std::string>{});
    // std::as_const selects the const overload, which gives a read-only entry.
    const const_net_module_entry m = cfg_net_module(std::as_const(dlg().config()), 0);
    EXPECT_EQ(m.type(), 37);
    EXPECT_EQ(m.name(), "nm0");
    // The pages show the imported image.
    EXPECT_EQ(page_->text(PIO_ID_NAME_EDIT), "导入-dev");
    EXPECT_EQ(page_->rtu_table()->row_count(), 3);
    EXPECT_EQ(page_->rtu_table()->text(2, RTU_COL_NAME), "r3");

    // This is the request the double recorded for the last file dialog.
    const ui::file_dialog_args& a = fake_.file_requests.back();
    EXPECT_TRUE(a.open);
    EXPECT_EQ(a.filter, XML_IMPORT_FILTER);
    EXPECT_EQ(a.default_ext, "xml");
    EXPECT_EQ(a.proposed_name, "*.xml");
}

TEST_F(XmlImport, EsiFileGivesBackTheStationAndLeavesNetworkModules)
{
    configure();
    // Bytes 27 and 4464 get marked values after configure(), so the checks after the import show
    // they came back from the file.
    cfg_profi_io(dlg().config()).set_u8(27, 0x34);
    cfg_profi_io(dlg().config()).set_u8(4464, 0x12);
    ASSERT_EQ(start_esi_export(*page_), 1);
    ASSERT_TRUE(wait_esi_done());
    ASSERT_EQ(files(".xml").size(), 1u) << page_->status_text();
    const device_config exported = dlg().config();

    on_reset_defaults(dlg());
    // Module 2 is set after the reset and before the import; its values are checked afterwards to
    // show the ESI import left them.
    net_module_entry m = cfg_net_module(dlg().config(), 2);
    m.set_type(5);
    m.set_name("keep");
    import_through(32849, files(".xml")[0]);

    EXPECT_EQ(differing(dlg().config(), exported), std::vector<std::string>{});
    EXPECT_EQ(cfg_profi_io(dlg().config()).u8(27), 0x34);
    EXPECT_EQ(cfg_profi_io(dlg().config()).u8(4464), 0x12);
    EXPECT_EQ(cfg_net_module(std::as_const(dlg().config()), 2).type(), 5);
    EXPECT_EQ(cfg_net_module(std::as_const(dlg().config()), 2).name(), "keep");
}

// Whatever does not lead to a whole block changes nothing and shows nothing:
// the image, both status texts and the pages (a reload would overwrite the
// name field) stay.
TEST_F(XmlImport, NoBlockWithinTheReadBoundChangesNothing)
{
    configure();
    ASSERT_TRUE(pdrv_->click(PIO_ID_GSDML_BUTTON));
    ASSERT_EQ(files(".xml").size(), 1u);
    const std::string generated = read(files(".xml")[0]);
    // The end-marker position lets substr(0, end_marker) build a file that has the start marker
    // but not the end marker.
    const size_t end_marker = generated.find("<!--Quarvel Modbus Mdata Backup List yyyy-->");
    ASSERT_NE(end_marker, std::string::npos);
    on_reset_defaults(dlg());

    struct input {
        const char* what;
        std::optional<std::string> content; // nullopt: the dialog is cancelled
        bool imports;
    };
    // In the last two cases, padding of XML_IMPORT_MAX_BYTES spaces pushes the whole block past
    // the bound. Padding of XML_IMPORT_MAX_BYTES minus the generated size makes the file end
    // exactly at the bound.
    const std::vector<input> cases = {
        {"cancelled dialog", std::nullopt, false},
        {"file without the block", std::string("<?xml version=\"1.0\"?>\r\n<a><!--DEVNM&x$--></a>\r\n"), false},
        {"start marker without end marker", generated.substr(0, end_marker), false},
        {"block after the 16 MiB read bound", std::string(XML_IMPORT_MAX_BYTES, ' ') + generated, false},
        {"the same block within the bound", std::string(XML_IMPORT_MAX_BYTES - generated.size(), ' ') + generated,
         true},
    };
    for (const input& c : cases) {
        SCOPED_TRACE(c.what);
        const device_config before = dlg().config();
        // Seeding the name field and both status texts lets any reload or status message show up
        // as a change.
        page_->set_text(PIO_ID_NAME_EDIT, "typed");
        dlg().status_set("main before");
        page_->status_printf("page before");
        drv().pump();
        const fs::path file = data_.path() / "input.xml";
        if (c.content) {
            // atomic_replace returns 1 when the file was written.
            ASSERT_EQ(atomic_replace(file, c.content->data(), c.content->size()), 1);
            fake_.file_answers.push_back(path_utf8(file));
        }
        ASSERT_TRUE(drv().choose_menu(32847));
        drv().pump();

        // The image was reset to defaults, so an import that succeeds must change the raw bytes.
        EXPECT_EQ(dlg().config().raw != before.raw, c.imports);
        EXPECT_EQ(page_->text(PIO_ID_NAME_EDIT), c.imports ? "导入-dev" : "typed");
        EXPECT_EQ(drv().text(MAIN_ID_STATUS), "main before");
        EXPECT_EQ(page_->status_text(), "page before");
        // Resetting after a successful import keeps every later case starting from the defaults.
        if (c.imports)
            on_reset_defaults(dlg());
    }
    // An unreadable path: nothing either.
    const device_config before = dlg().config();
    // The dialog answers with a path that does not exist, so reading the file fails.
    import_through(32847, data_.path() / "missing.xml");
    EXPECT_EQ(dlg().config().raw, before.raw);
}

} // namespace
} // namespace exptest
