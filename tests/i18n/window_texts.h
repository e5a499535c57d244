// What a window shows, gathered widget by widget (captions, labels,
// buttons, group boxes, read-only edits, combo box items, tabs, table
// headers and cells, menu bars with their menus), and what its controls
// give back to the program (dialog::text and friends), for comparing one
// window in two languages.
#pragma once

#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace i18ntest {

struct shown_text {
    std::string where; // class and id or position, for the failure message
    QString text;
};

// Every text `root` and the widgets inside it show, in a fixed order.
std::vector<shown_text> shown_texts(QWidget* root);

// Every text the program reads back from the ui::dialogs in `root`: control
// texts by id, combo items, list cells and headers' program texts, tab
// texts and captions, each with where it came from.
std::vector<std::string> program_texts(QWidget* root);

// The controls of the ui::dialogs in `root` (labels, buttons, check boxes,
// radio buttons, group box titles, list view column titles, drop-down list
// items) whose text is wider than the room its box gives it (a push
// button's with a margin clear of its frame), each as "class#id "text":
// needs N px, has M".
std::vector<std::string> clipped_texts(QWidget* root);

// Loads `program`'s catalogue of the build ("zh": none).
void use_language(const char* lang, const char* program);

} // namespace i18ntest
