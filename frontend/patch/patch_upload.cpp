/*
 * Runs the patch list against each device of a job in turn and ends with one summary status line.
 * view_sink passes each device's reports on to the view. It turns the dialog's buttons off once a
 * device's progress starts. patch_run_script turns them on again at both of its exits, including
 * when the list file cannot be read.
 */
#include "frontend/patch/patch_upload.h"

#include "platform/text/text.h"

namespace {

// The run of one device reports to the dialog's view: once the device
// logged in, its bar starts and the buttons are off until the end.
class view_sink final : public patch_sink {
public:
    explicit view_sink(patch_view& v) : v_(v) {}
    void status_line(const std::string& utf8) override { v_.status_line(utf8); }
    void show_device(const std::string& ip_text, const std::string& name) override { v_.show_device(ip_text, name); }
    void progress_start(uint64_t range) override
    {
        v_.progress_start(range);
        v_.enable_buttons(false);
    }
    progress_sink* progress() override { return v_.progress(); }
    void line_result(std::string_view line, bool ok) override { v_.line_result(line, ok); }

private:
    patch_view& v_;
};

} // namespace

int patch_run_script(const patch_job& job, worker_ctx& ctx)
{
    patch_view& view = *job.view;
    patch_device_job dev;
    if (!patch_read_list(job.folder, job.list_name, &dev.script)) {
        view.status_line(PATCH_TEXT_LIST_ERROR);
        view.enable_buttons(true);
        return -1;
    }
    dev.folder = job.folder;
    dev.range = patch_progress_range(job.folder, dev.script);
    dev.creds = job.owner;
    dev.connect_seconds = job.connect_seconds;
    dev.port = job.port;
    dev.link = job.link;
    view_sink sink(view);
    int failed = 0;
    int index = 0;
    for (const patch_row& row : job.rows) {
        // Any state other than running, such as a stop request, ends the loop before the next
        // device starts.
        if (ctx.state.load() != WORKER_RUNNING)
            break;
        dev.index = index;
        dev.row = row;
        if (!patch_run_device(dev, ctx, sink).ok)
            ++failed;
        ++index;
    }
    // Devices never reached count as failed in the text but not in the return value. Example: 5
    // rows, stopped after 3 with 1 failure: the line shows 1+5-3 = 3, as 3/5, and 1 is returned.
    if (failed == 0 && index == static_cast<int>(job.rows.size()))
        view.status_line(PATCH_TEXT_ALL_OK);
    else
        view.status_line(c_format("更新失败: %d/%d", failed + static_cast<int>(job.rows.size()) - index,
                                  static_cast<int>(job.rows.size())));
    view.enable_buttons(true);
    return failed;
}
