#include "frontend/files/gsdml_export_driver.h"

#include "export/gsdml/gsdml_document.h"
#include "export/gsdml/gsdml_file.h"
#include "frontend/door/main_door.h"
#include "frontend/files/export_drivers.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/files/settings_files.h"
#include "platform/text/text.h"

void export_gsdml(quar_dev_profi_io& page)
{
    const std::time_t start = export_now(page);
    gsdml_request req;
    req.channel_control = page.modbus_module_checked();
    page.status_printf("GSDML start...");

    store_export_pages(page);
    req.name = utf8_to_u16(page.description_name());
    req.start = export_local_time(start);

    // The names are derived even when the document cannot be made, so the
    // .dev save below always has its name.
    const gsdml_result doc = gsdml_generate(*page.workspace(), req);
    if (!doc.ok) {
        page.status_printf("%s", doc.status.c_str());
    } else {
        const gsdml_file_result file = gsdml_write_file(page.main_dialog()->data_dir(), doc.doc);
        page.status_printf("%s", file.status.c_str());
    }

    // The .dev file of every generation reports nothing: the status field
    // keeps the description's result.
    save_dev_file_to_database(*page.main_dialog(), u16_to_utf8(doc.doc.coded_name));
}
