#include "platform/ui/program_icon.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

// The resource lives in this static library: named here, the linker keeps
// it. (Qt's macro declares the resource's function where it stands, so it
// stands outside every namespace.)
static void load_icon_resource()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(program_icons);
        return true;
    }();
    (void)loaded;
}

namespace {

// The programs that have an icon, and the pixel sizes of its images.
constexpr std::string_view PROGRAMS[] = {"rovd_route", "quar_RWQ_monitor"};
constexpr int SIZES[] = {16, 24, 32, 48, 64, 128, 256};

} // namespace

namespace ui {

QIcon program_icon(std::string_view program)
{
    QIcon icon;
    bool known = false;
    for (std::string_view p : PROGRAMS)
        known = known || p == program;
    if (!known)
        return icon;
    load_icon_resource();
    const QString base = QStringLiteral(":/icons/") + QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size()));
    for (int s : SIZES) {
        const QString file = base + "/" + QString::number(s) + ".png";
        if (QFile::exists(file))
            icon.addFile(file, QSize(s, s));
    }
    return icon;
}

void use_program_icon(QWidget& main_window, std::string_view program)
{
    const QIcon icon = program_icon(program);
    if (icon.isNull())
        return;
    QApplication::setWindowIcon(icon);
    main_window.setWindowIcon(icon);
}

} // namespace ui
