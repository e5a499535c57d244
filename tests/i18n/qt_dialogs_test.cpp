// The texts Qt draws itself (a message box's standard buttons, the file
// chooser's buttons and labels) follow the chosen language: Chinese in the
// Chinese interface, English in the English one. The windows are opened
// through the real modal services over a dialog run as the programs run
// theirs, and closed with a click on their Cancel button.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include "platform/ui/translate.h"
#include "platform/ui/ui.h"
#include "tests/i18n/window_texts.h"
#include "tests/realinput/real_input.h"
#include "tests/test_support.h"

namespace i18ntest {
namespace {

struct shown_window {
    QStringList buttons; // the visible buttons' texts
    QStringList labels;  // the visible labels' texts
    QStringList listing; // a file list's column heads, then its rows' texts
    bool cancelled = false;
};

// What the visible detailed file list of `modal` shows, once it has read
// its folder: the column heads, then each row's texts.
QStringList listing_of(QWidget* modal)
{
    QStringList out;
    for (QTreeView* v : modal->findChildren<QTreeView*>()) {
        if (!v->isVisible() || !v->model())
            continue;
        QAbstractItemModel* m = v->model();
        const QModelIndex root = v->rootIndex();
        realinput::wait_until([&] { return m->rowCount(root) > 0; }, std::chrono::seconds(3));
        for (int c = 0; c < m->columnCount(root); ++c)
            if (!v->isColumnHidden(c))
                out << m->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < m->rowCount(root); ++r)
            for (int c = 0; c < m->columnCount(root); ++c)
                // The size (1) comes in the system's locale (LANG), which the
                // programs leave as the user set it; the date (3) is digits.
                if (!v->isColumnHidden(c) && c != 1 && c != 3)
                    out << m->index(r, c, root).data().toString();
    }
    return out;
}

// Opens a modal window with `open` over a main dialog; inside its loop
// records what it shows and clicks the button whose text is `cancel`.
shown_window look_at(const std::function<void(ui::dialog& owner)>& open, const QString& cancel)
{
    static constexpr ui::control_spec none[] = {{1000, ui::kind::button, 10, 10, 60, 14, "press"}};
    ui::dialog main({.resource_id = 102, .caption = "main", .w = 160, .h = 60, .controls = none});
    main.on(ui::event_kind::close, 0, [&] { main.end_dialog(ui::id_cancel); });
    shown_window seen;
    realinput::run_as_program(main, [&] {
        QTimer::singleShot(0, &main, [&] {
            QWidget* modal = nullptr;
            if (!realinput::wait_until([&] { return (modal = QApplication::activeModalWidget()); })) {
                ADD_FAILURE() << "no modal window came up";
                return;
            }
            ASSERT_TRUE(realinput::wait_until([&] { return modal->isVisible(); }));
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->isVisible() && !b->text().isEmpty())
                    seen.buttons << b->text();
            for (QLabel* l : modal->findChildren<QLabel*>())
                if (l->isVisible() && !l->text().isEmpty())
                    seen.labels << l->text();
            seen.listing = listing_of(modal);
            const QPointer<QWidget> open_window = modal;
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->text() == cancel) {
                    seen.cancelled = realinput::click(b);
                    break;
                }
            if (open_window && open_window->isVisible())
                if (auto* d = qobject_cast<QDialog*>(open_window.data()))
                    d->reject(); // never leave the test inside its loop
        });
        open(main);
        realinput::close_request(&main);
    });
    return seen;
}

struct language_case {
    const char* lang;
    const char* ok;
    const char* cancel;
    const char* open;    // the file chooser's accept button
    const char* look_in; // its folder label
};

const language_case languages[] = {
    {"zh", "确定", "取消", "打开(&O)", "查找范围："},
    {"en", "OK", "Cancel", "&Open", "Look in:"},
};

// No text in Chinese in English, no English word in Chinese.
void expect_language(const QStringList& texts, const char* lang)
{
    for (const QString& t : texts) {
        if (std::string(lang) == "en")
            EXPECT_FALSE(ui::has_cjk(t)) << t.toStdString();
        else
            EXPECT_TRUE(ui::has_cjk(t)) << t.toStdString();
    }
}

TEST(QtOwnTexts, MessageBoxButtonsInTheChosenLanguage)
{
    // Qt's catalogue is installed into the application object: it exists
    // before a language is chosen, as in the programs.
    ui::ensure_application();
    for (const language_case& c : languages) {
        SCOPED_TRACE(c.lang);
        use_language(c.lang, "rovd_route");
        int result = -1;
        const shown_window seen = look_at(
            [&](ui::dialog& owner) {
                result = ui::real_services().message_box(&owner, "保存OK", "rovd_route", ui::mb_ok_cancel);
            },
            QString::fromUtf8(c.cancel));
        EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8(c.ok))) << seen.buttons.join('|').toStdString();
        EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8(c.cancel))) << seen.buttons.join('|').toStdString();
        expect_language(seen.buttons, c.lang);
        EXPECT_TRUE(seen.cancelled);
        EXPECT_EQ(result, ui::id_cancel);
    }
    use_language("zh", "rovd_route");
}

TEST(QtOwnTexts, FileChooserInTheChosenLanguage)
{
    // Qt's catalogue is installed into the application object: it exists
    // before a language is chosen, as in the programs.
    ui::ensure_application();
    for (const language_case& c : languages) {
        SCOPED_TRACE(c.lang);
        use_language(c.lang, "rovd_route");
        bool chosen = true;
        std::string path = "unchanged";
        const shown_window seen = look_at(
            [&](ui::dialog& owner) {
                ui::file_dialog_args a;
                a.title = "打开";
                a.filter = "设备文件 (*.dev)|*.dev||";
                chosen = ui::real_services().file_dialog(&owner, a, &path);
            },
            QString::fromUtf8(c.cancel));
        EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8(c.open))) << seen.buttons.join('|').toStdString();
        EXPECT_TRUE(seen.buttons.contains(QString::fromUtf8(c.cancel))) << seen.buttons.join('|').toStdString();
        EXPECT_TRUE(seen.labels.contains(QString::fromUtf8(c.look_in))) << seen.labels.join('|').toStdString();
        expect_language(seen.buttons, c.lang);
        EXPECT_TRUE(seen.cancelled);
        EXPECT_FALSE(chosen);
        EXPECT_EQ(path, "unchanged");
    }
    use_language("zh", "rovd_route");
}

// The chooser's file list in detail: its column heads and the kinds of a
// folder and a file, in the chosen language whatever locale the system has.
TEST(QtOwnTexts, FileChooserListingInTheChosenLanguage)
{
    ui::ensure_application();
    testsupport::temp_dir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.path() / "sub"));
    {
        std::ofstream f(dir.path() / "a.dev", std::ios::binary);
        f << std::string(70, 'x');
    }
    for (const language_case& c : languages) {
        SCOPED_TRACE(c.lang);
        use_language(c.lang, "rovd_route");
        std::string path;
        const shown_window seen = look_at(
            [&](ui::dialog& owner) {
                ui::file_dialog_args a;
                a.filter = "设备文件 (*.dev)|*.dev||";
                a.start_folder = dir.path().string();
                ui::real_services().file_dialog(&owner, a, &path);
            },
            QString::fromUtf8(c.cancel));
        // Four heads, then "sub" and "a.dev", each with its kind.
        ASSERT_GE(seen.listing.size(), 8) << seen.listing.join('|').toStdString();
        for (const QString& t : seen.listing) {
            if (t == "sub" || t == "a.dev" || t.isEmpty())
                continue;
            if (std::string(c.lang) == "en")
                EXPECT_FALSE(ui::has_cjk(t)) << t.toStdString();
            else
                EXPECT_TRUE(ui::has_cjk(t)) << t.toStdString();
        }
        EXPECT_TRUE(seen.cancelled);
    }
    use_language("zh", "rovd_route");
}

} // namespace
} // namespace i18ntest
