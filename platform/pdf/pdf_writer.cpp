#include "platform/pdf/pdf_writer.h"

#include <memory>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/files/files.h"

namespace {

// Fonts need a GUI application object. A program that has none (the
// command line) gets one, made once and kept for the process, that opens no
// window and needs no display: on Linux the offscreen platform; on Windows
// the system's own, since the offscreen platform there finds no font and
// would draw a PDF without its text.
bool ensure_gui_application()
{
    if (QGuiApplication::instance())
        return qobject_cast<QGuiApplication*>(QGuiApplication::instance()) != nullptr;
    static int argc = 3;
#ifdef _WIN32
    static char arg0[] = "rovd", arg1[] = "-platform", arg2[] = "windows";
#else
    static char arg0[] = "rovd", arg1[] = "-platform", arg2[] = "offscreen";
#endif
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    static const std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
    return app != nullptr;
}

} // namespace

bool pdf_write_lines(const std::filesystem::path& file, const std::string& title, const std::vector<pdf_line>& lines)
{
    if (!ensure_gui_application())
        return false;
    QPdfWriter pdf(QString::fromStdString(path_utf8(file)));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setTitle(QString::fromStdString(title));
    QPainter g;
    if (!g.begin(&pdf))
        return false;
    QFont f("Courier", 8);
    f.setStyleHint(QFont::Monospace);
    g.setFont(f);
    const int line = g.fontMetrics().height() + 4;
    const int left = 150, top = 150;
    const int bottom = pdf.height() - 150;
    const int width = pdf.width() - 2 * left;
    int y = top;
    std::vector<const pdf_line*> headings;
    const auto draw = [&](const QString& text, bool bold) {
        QFont lf = f;
        lf.setBold(bold);
        g.setFont(lf);
        g.drawText(left, y + line, text);
        y += line;
    };
    const auto put_line = [&](const QString& text, bool bold) {
        if (y + line > bottom) {
            pdf.newPage();
            y = top;
            for (const pdf_line* h : headings)
                draw(QString::fromStdString(h->text), h->bold);
        }
        QFont lf = f;
        lf.setBold(bold);
        g.setFont(lf);
        g.drawText(left, y + line, text);
        y += line;
    };
    for (const pdf_line& l : lines) {
        if (l.repeat)
            headings.push_back(&l);
        QString rest = QString::fromStdString(l.text);
        bool first = true;
        do {
            const QString indent = first ? QString() : QStringLiteral("    ");
            QFont lf = f;
            lf.setBold(l.bold);
            const QFontMetrics m(lf, &pdf);
            qsizetype fit = rest.size();
            while (fit > 1 && m.horizontalAdvance(indent + rest.left(fit)) > width)
                --fit;
            if (fit < rest.size()) {
                const qsizetype space = rest.lastIndexOf(' ', fit);
                if (space > 0)
                    fit = space;
            }
            put_line(indent + rest.left(fit), l.bold);
            rest = rest.mid(fit).trimmed();
            first = false;
        } while (!rest.isEmpty());
    }
    return g.end();
}
