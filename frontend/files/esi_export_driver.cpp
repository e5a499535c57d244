#include "frontend/files/esi_export_driver.h"

#include <system_error>

#include <QObject>

#include "frontend/door/main_door.h"
#include "frontend/files/export_drivers.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/ui/window_ref.h"

namespace {

// The path limit of the file names: 260 characters with the terminator.
constexpr size_t MAX_PATH_CHARS = 259;
constexpr const char* JOIN_GUARD_NAME = "esi_export_join";

// Destroyed with the page (after the page's own destructor): the thread
// touches nothing of the page, so waiting for it there is enough. The main
// dialog, which holds the workers, deletes its pages before it goes.
class join_guard : public QObject {
public:
    join_guard(QObject* page, main_workers& w) : QObject(page), w_(w) { setObjectName(JOIN_GUARD_NAME); }
    ~join_guard() override { esi_export_join(w_); }

private:
    main_workers& w_;
};

void post_status(const esi_export_job& job, std::string text)
{
    quar_dev_profi_io* page = job.page;
    ui::post(job.owner, [page, text = std::move(text)] { page->status_printf("%s", text.c_str()); });
}

// Replaces `name` in the data folder; the full path, or empty when the name
// would leave the folder, the path is too long, or the write failed.
std::filesystem::path store_file(const std::filesystem::path& folder, const std::string& name, const void* data,
                                 size_t size)
{
    if (folder.empty() || name.empty())
        return {};
    const std::filesystem::path path = folder / utf8_path(name);
    if (!path_within(folder, path) || utf8_to_u16(path_utf8(path)).size() > MAX_PATH_CHARS)
        return {};
    if (atomic_replace(path, data, size) != 1)
        return {};
    return path;
}

} // namespace

void esi_export_join(main_workers& w)
{
    if (w.esi_export.thread.joinable())
        w.esi_export.thread.join();
}

int start_esi_export(quar_dev_profi_io& page)
{
    main_door& main = *page.main_dialog();
    main_workers& w = main.workers();
    // The context's state is 1 from the start until the thread's last step:
    // a click in between starts nothing.
    if (w.esi_export.state.load() == WORKER_RUNNING)
        return 0;
    esi_export_join(w); // the previous generation has ended; release its thread

    const std::tm start = export_local_time(export_now(page));
    page.status_printf("XML start...");
    store_export_pages(page);

    esi_export_job job;
    job.snapshot = std::make_unique<config_workspace>(*page.workspace());
    job.name = page.description_name();
    job.date = {start.tm_year + 1900, start.tm_mon + 1, start.tm_mday};
    job.folder = main.data_dir();
    job.owner = page.ref();
    job.page = &page;
    job.gate = w.esi_gate;
    job.ctx = &w.esi_export;

    if (!page.findChild<QObject*>(JOIN_GUARD_NAME, Qt::FindDirectChildrenOnly))
        new join_guard(&page, w);

    w.esi_export.state.store(WORKER_RUNNING);
    try {
        w.esi_export.thread = std::thread(esi_export_thread, std::move(job));
    } catch (const std::system_error&) {
        w.esi_export.state.store(WORKER_ENDED);
        return -1;
    }
    return 1;
}

void esi_export_thread(esi_export_job job)
{
    if (job.gate)
        job.gate();

    const esi_export_files files = esi_generate(*job.snapshot, job.name, job.date);
    // What the page keeps of the model: its name and product code.
    const esi_product_id id = esi_make_product_code(job.snapshot->config);
    quar_dev_profi_io* page = job.page;
    ui::post(job.owner, [page, id] {
        page->esi_model_name = id.esi_model_name;
        page->esi_product_code = id.esi_product_code;
    });

    if (!files.error.empty()) {
        post_status(job, files.error);
    } else {
        // The image and its description come in pairs: without the image
        // the description is not written either.
        const auto bin = store_file(job.folder, files.sii_name, files.sii_bytes.data(), files.sii_bytes.size());
        if (bin.empty()) {
            post_status(job, "BIN Open Failed");
        } else {
            post_status(job, path_utf8(bin) + " OK");
            const auto xml = store_file(job.folder, files.xml_name, files.xml_bytes.data(), files.xml_bytes.size());
            post_status(job, xml.empty() ? std::string("XML Open Failed") : path_utf8(xml) + " OK");
        }
    }
    job.ctx->state.store(WORKER_ENDED);
}
