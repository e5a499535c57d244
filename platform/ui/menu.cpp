/*
 * Builds Qt menu bars and menus from flat menu_item tables. popup_at finds where a popup ends by
 * counting nested popup and end markers, and fill walks a popup's contents recursively, jumping
 * over each nested popup by its extent. Each command becomes a QAction owned by its menu or bar,
 * and triggering it calls on_command with the item's id. first_popup and menu_command_ids only
 * read tables.
 */
#include "platform/ui/menu.h"

#include <QMenu>
#include <QMenuBar>

#include "platform/ui/translate.h"

namespace ui {

namespace {

// The popup starting at m[0] (a menu_popup entry): how many entries it
// spans, its end included, and its contents. An unterminated popup runs to
// the end of the table.
struct popup_span {
    size_t extent;
    menu_spec contents;
};
popup_span popup_at(menu_spec m)
{
    // For example, {popup A, 1, popup B, 2, end, end} takes depth to 1, 2, 1 and then 0 at index
    // 5, which gives extent 6 and contents at indices 1 to 4.
    int depth = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i].id == menu_popup)
            ++depth;
        else if (m[i].id == menu_end && --depth == 0)
            return {i + 1, m.subspan(1, i - 1)};
    }
    return {m.size(), m.subspan(1)};
}

void fill(QMenu* menu, menu_spec m, const std::function<void(int)>& on_command);

QAction* add_command(QWidget* owner, const menu_item& it, const std::function<void(int)>& on_command)
{
    auto* a = new QAction(tr_text(std::string_view(it.text ? it.text : "")), owner);
    const int id = it.id;
    a->setData(id);
    // The object name is the id as decimal text.
    a->setObjectName(QString::number(id));
    // Both the id and on_command are copied into the slot, so the action keeps working after the
    // builder returns; an empty function makes a trigger do nothing.
    QObject::connect(a, &QAction::triggered, owner, [on_command, id] {
        if (on_command)
            on_command(id);
    });
    return a;
}

// Adds the entries of `m` (a popup's contents) to `menu`.
void fill(QMenu* menu, menu_spec m, const std::function<void(int)>& on_command)
{
    for (size_t i = 0; i < m.size(); ++i) {
        const menu_item& it = m[i];
        if (it.id == menu_separator) {
            menu->addSeparator();
        } else if (it.id == menu_popup) {
            const popup_span p = popup_at(m.subspan(i));
            QMenu* sub = menu->addMenu(tr_text(std::string_view(it.text ? it.text : "")));
            fill(sub, p.contents, on_command);
            // Adding extent minus 1, and then the loop's increment, lands just past the nested
            // popup's end marker.
            i += p.extent - 1;
        } else if (it.id != menu_end) {
            menu->addAction(add_command(menu, it, on_command));
        }
    }
}

} // namespace

menu_spec first_popup(menu_spec m)
{
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i].id == menu_popup)
            return popup_at(m.subspan(i)).contents;
    }
    // A table with no popup is returned whole.
    return m;
}

std::vector<int> menu_command_ids(menu_spec m)
{
    std::vector<int> ids;
    for (const auto& it : m)
        if (it.id > 0)
            ids.push_back(it.id);
    return ids;
}

QMenuBar* build_menu_bar(menu_spec m, QWidget* parent, std::function<void(int)> on_command)
{
    auto* bar = new QMenuBar(parent);
    for (size_t i = 0; i < m.size(); ++i) {
        const menu_item& it = m[i];
        if (it.id == menu_popup) {
            const popup_span p = popup_at(m.subspan(i));
            QMenu* sub = bar->addMenu(tr_text(std::string_view(it.text ? it.text : "")));
            fill(sub, p.contents, on_command);
            i += p.extent - 1;
        } else if (it.id > 0) {
            bar->addAction(add_command(bar, it, on_command));
        }
    }
    return bar;
}

QMenu* build_menu(menu_spec m, QWidget* parent, std::function<void(int)> on_command)
{
    auto* menu = new QMenu(parent);
    fill(menu, m, on_command);
    return menu;
}

} // namespace ui
