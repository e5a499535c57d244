/*
 * Wraps a QTabBar above a framed panel and keeps the program text behind each translated tab
 * title. insert_tab() stores the source and shown titles as tab data, so tab_text() can return the
 * source. quiet_ keeps selection_changed from firing for index changes the code makes itself.
 * resizeEvent() stretches the bar across the top and fits the frame below it.
 */
#include "platform/ui/tab_control.h"

#include <QFrame>
#include <QResizeEvent>
#include <QStringList>
#include <QTabBar>

#include "platform/ui/translate.h"

namespace ui {

tab_control::tab_control(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this))
{
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(true);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setObjectName(QStringLiteral("page_frame"));
    // Lowered so the bar stacks above the frame, whose top line sits one pixel under the bar.
    frame->lower();
    connect(bar_, &QTabBar::currentChanged, this, [this](int i) {
        if (!quiet_)
            emit selection_changed(i);
    });
}

int tab_control::insert_tab(int index, std::string_view title)
{
    quiet_ = true; // the first tab becomes current by itself: no user action
    const QString source = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    const QString shown = tr_text(source);
    const int i = bar_->insertTab(index, shown);
    // tab_text() gives the program text in every language, unless the tab
    // was renamed since.
    bar_->setTabData(i, QStringList{source, shown});
    quiet_ = false;
    // Resized here too because a new tab can change the bar's height before any resize event.
    bar_->resize(width(), bar_->sizeHint().height());
    return i;
}

int tab_control::count() const { return bar_->count(); }

std::string tab_control::tab_text(int index) const
{
    if (index < 0 || index >= bar_->count())
        return {};
    const QStringList texts = bar_->tabData(index).toStringList();
    const QString shown = bar_->tabText(index);
    // E.g. a tab stored as {"设置", "Settings"} still showing "Settings" gives "设置"; renamed to
    // "Options", it gives "Options".
    return (texts.size() == 2 && texts[1] == shown ? texts[0] : shown).toStdString();
}

int tab_control::current() const { return bar_->currentIndex(); }

void tab_control::set_current(int index)
{
    quiet_ = true;
    bar_->setCurrentIndex(index);
    quiet_ = false;
}

int tab_control::bar_height() const { return bar_->sizeHint().height(); }

void tab_control::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int h = bar_height();
    bar_->setGeometry(0, 0, width(), h);
    if (auto* frame = findChild<QFrame*>(QStringLiteral("page_frame")))
        frame->setGeometry(0, h - 1, width(), height() - h + 1);
}

QRect tab_control::page_rect() const
{
    QRect r = geometry();
    r.setTop(r.top() + bar_height());
    return r;
}

} // namespace ui
