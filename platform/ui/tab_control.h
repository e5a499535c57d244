// A tab control as the dialogs use it: a row of tabs over a framed area.
// The pages are not its children: they are child dialogs of the dialog,
// moved over page_rect() and shown or hidden by the owner's handler.
#pragma once

#include <string>
#include <string_view>

#include <QWidget>

class QTabBar;

namespace ui {

class tab_control : public QWidget {
    Q_OBJECT

public:
    explicit tab_control(QWidget* parent = nullptr);

    int insert_tab(int index, std::string_view title); // returns its index
    int count() const;
    std::string tab_text(int index) const;             // "" outside
    int current() const;                               // -1 with no tabs
    void set_current(int index);                       // no notification
    int row_count() const { return 1; }                // tabs never wrap
    int bar_height() const;
    // The page area in the parent's coordinates: the control less its tabs.
    QRect page_rect() const;
    QTabBar* bar() const { return bar_; }

signals:
    void selection_changed(int index); // by the user only

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QTabBar* bar_;
    bool quiet_ = false;
};

} // namespace ui
