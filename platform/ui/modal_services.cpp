#include "platform/ui/modal_services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "platform/ui/dialog.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/translate.h"

namespace ui {

namespace {

// Runs `d` in a loop of its own until it ends, and returns its result. A
// window the user must answer blocks only the window it belongs to (its
// owner's top-level window): a password entry or a message box over the
// main dialog leaves the debug consoles and patch dialogs beside it usable.
// A dialog without an owner, a program's main dialog, blocks no window.
// (QDialog::exec() would make any dialog not marked otherwise
// application-modal, and so block every other window of the program.)
constexpr const char* RUNNING_PROPERTY = "rovd_modal_running";

int run_on_owner(QDialog& d)
{
    // A dialog already waiting for its answer is not run a second time (as
    // QDialog::exec() refuses a recursive call): two workers asking for the
    // one password dialog at once would otherwise both take the first one's
    // answer, after it was wiped.
    if (d.property(RUNNING_PROPERTY).toBool())
        return QDialog::Rejected;
    QWidget* owner = d.parentWidget() ? d.parentWidget()->window() : nullptr;
    d.setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    QPointer<QDialog> alive(&d);
    QEventLoop loop;
    QObject::connect(&d, &QDialog::finished, &loop, &QEventLoop::quit);
    d.setProperty(RUNNING_PROPERTY, true);
    d.show();
    if (alive && d.isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!alive)
        return QDialog::Rejected;
    d.setProperty(RUNNING_PROPERTY, false);
    return d.result();
}

class qt_services final : public modal_services {
public:
    int message_box(QWidget* parent, const std::string& text, const std::string& caption, unsigned type) override
    {
        QMessageBox box(parent);
        box.setText(tr_text(from_utf8(text)));
        box.setWindowTitle(tr_text(from_utf8(caption)));
        switch (type & 0xF0) {
        case mb_icon_error: box.setIcon(QMessageBox::Critical); break;
        case mb_icon_question: box.setIcon(QMessageBox::Question); break;
        case mb_icon_warning: box.setIcon(QMessageBox::Warning); break;
        case mb_icon_information: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        switch (type & 0xF) {
        case mb_ok_cancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case mb_yes_no: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        switch (run_on_owner(box)) {
        case QMessageBox::Ok: return id_ok;
        case QMessageBox::Yes: return id_yes;
        case QMessageBox::No: return id_no;
        default: return (type & 0xF) == mb_yes_no ? id_no : id_cancel;
        }
    }

    bool file_dialog(QWidget* parent, const file_dialog_args& a, std::string* path) override
    {
        QFileDialog fd(parent, tr_text(from_utf8(a.title)));
        QStringList filters;
        for (const auto& f : qt_name_filters(parse_mfc_filter(a.filter)))
            filters << from_utf8(f);
        fd.setNameFilters(filters);
        fd.setAcceptMode(a.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        fd.setFileMode(a.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        fd.setOption(QFileDialog::ReadOnly, false);
        if (!a.default_ext.empty())
            fd.setDefaultSuffix(from_utf8(a.default_ext));
        if (!a.start_folder.empty())
            fd.setDirectory(from_utf8(a.start_folder));
        if (!a.proposed_name.empty() && a.proposed_name.find('*') == std::string::npos)
            fd.selectFile(from_utf8(a.proposed_name));
        if (run_on_owner(fd) != QDialog::Accepted || fd.selectedFiles().isEmpty())
            return false;
        *path = fd.selectedFiles().front().toStdString();
        return true;
    }

    bool choose_folder(QWidget* parent, const std::string& title, std::string* folder) override
    {
        QFileDialog fd(parent, tr_text(from_utf8(title)), from_utf8(*folder));
        fd.setFileMode(QFileDialog::Directory);
        fd.setOption(QFileDialog::ShowDirsOnly, true);
        if (run_on_owner(fd) != QDialog::Accepted || fd.selectedFiles().isEmpty())
            return false;
        const QString d = fd.selectedFiles().front();
        if (d.isEmpty())
            return false;
        *folder = d.toStdString();
        return true;
    }

    int popup_menu(QWidget* parent, menu_spec items, QPoint screen_pos) override
    {
        int chosen = 0;
        QMenu* menu = build_menu(items, parent, [&chosen](int id) { chosen = id; });
        menu->exec(screen_pos);
        delete menu;
        return chosen;
    }

    int run_modal(dialog& d) override { return run_on_owner(d); }

    bool open_folder(const std::string& folder) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(from_utf8(folder)));
    }

    void set_clipboard_text(const std::string& utf8) override { QApplication::clipboard()->setText(from_utf8(utf8)); }
    std::string clipboard_text() override { return QApplication::clipboard()->text().toStdString(); }
};

modal_services* g_installed = nullptr;

} // namespace

modal_services& real_services()
{
    static qt_services real;
    return real;
}

modal_services& services() { return g_installed ? *g_installed : real_services(); }

modal_services* set_services(modal_services* s)
{
    modal_services* prev = g_installed;
    g_installed = s;
    return prev;
}

int message_box(QWidget* parent, std::string_view text, std::string_view caption, unsigned type)
{
    return services().message_box(parent, std::string(text), std::string(caption), type);
}

bool file_dialog(QWidget* parent, const file_dialog_args& a, std::string* path)
{
    return services().file_dialog(parent, a, path);
}

bool choose_folder(QWidget* parent, std::string_view title, std::string* folder)
{
    return services().choose_folder(parent, std::string(title), folder);
}

bool open_folder(std::string_view folder) { return services().open_folder(std::string(folder)); }
void set_clipboard_text(std::string_view utf8) { services().set_clipboard_text(std::string(utf8)); }
std::string clipboard_text() { return services().clipboard_text(); }

} // namespace ui
