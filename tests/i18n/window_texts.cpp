#include "tests/i18n/window_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/list_view.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/translate.h"

namespace i18ntest {

namespace {

std::string name_of(const QWidget* w)
{
    std::string n = w->metaObject()->className();
    if (!w->accessibleDescription().isEmpty()) {
        n += '#';
        n.append(w->accessibleDescription().toStdString());
    }
    return n;
}

void add_menu(std::vector<shown_text>& out, const std::string& where, const QList<QAction*>& actions)
{
    int i = 0;
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        const std::string at = where + " menu " + std::to_string(i++) + " " + a->objectName().toStdString();
        out.push_back({at, a->text()});
        if (a->menu())
            add_menu(out, at + " >", a->menu()->actions());
    }
}

void add_widget(std::vector<shown_text>& out, QWidget* w)
{
    const std::string n = name_of(w);
    if (w->isWindow() || qobject_cast<ui::dialog*>(w))
        out.push_back({n + " caption", w->windowTitle()});
    if (auto* l = qobject_cast<QLabel*>(w))
        out.push_back({n, l->text()});
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        out.push_back({n, b->text()});
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        out.push_back({n, g->title()});
    else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly())
        out.push_back({n, e->text()});
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w); m && m->isReadOnly())
        out.push_back({n, m->toPlainText()});
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i)
            out.push_back({n + " item " + std::to_string(i), c->itemText(i)});
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < t->count(); ++i)
            out.push_back({n + " tab " + std::to_string(i), t->tabText(i)});
    } else if (auto* tw = qobject_cast<QTableWidget*>(w)) {
        for (int c = 0; c < tw->columnCount(); ++c)
            if (auto* h = tw->horizontalHeaderItem(c))
                out.push_back({n + " column " + std::to_string(c), h->text()});
        for (int r = 0; r < tw->rowCount(); ++r)
            for (int c = 0; c < tw->columnCount(); ++c)
                if (auto* it = tw->item(r, c))
                    out.push_back({n + " cell " + std::to_string(r) + "," + std::to_string(c), it->text()});
    } else if (auto* mb = qobject_cast<QMenuBar*>(w)) {
        add_menu(out, n, mb->actions());
    }
}

} // namespace

std::vector<shown_text> shown_texts(QWidget* root)
{
    std::vector<shown_text> out;
    add_widget(out, root);
    for (QWidget* w : root->findChildren<QWidget*>())
        add_widget(out, w);
    return out;
}

std::vector<std::string> program_texts(QWidget* root)
{
    std::vector<ui::dialog*> dialogs;
    if (auto* d = qobject_cast<ui::dialog*>(root))
        dialogs.push_back(d);
    for (ui::dialog* d : root->findChildren<ui::dialog*>())
        dialogs.push_back(d);
    std::vector<std::string> out;
    for (ui::dialog* d : dialogs) {
        const std::string at = std::to_string(d->resource_id()) + "/";
        out.push_back(at + "caption " + d->caption());
        for (int id : d->control_ids()) {
            const std::string c = at + std::to_string(id);
            out.push_back(c + " " + d->text(id));
            for (int i = 0; i < d->combo_count(id); ++i)
                out.push_back(c + " item " + d->combo_text(id, i));
            if (ui::list_view* l = d->list(id))
                for (int r = 0; r < l->row_count(); ++r)
                    for (int k = 0; k < l->column_count(); ++k)
                        out.push_back(c + " cell " + l->text(r, k));
            if (ui::tab_control* t = d->tab(id))
                for (int i = 0; i < t->count(); ++i)
                    out.push_back(c + " tab " + t->tab_text(i));
        }
    }
    return out;
}

void use_language(const char* lang, const char* program)
{
    ASSERT_TRUE(ui::set_language(lang, program, ROVD_TRANSLATIONS_DIR)) << lang << " " << program;
    ASSERT_EQ(ui::language(), lang);
}

} // namespace i18ntest
