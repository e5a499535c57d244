#include "platform/pdf/pdf_writer.h"

#include <map>
#include <memory>
#include <set>

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>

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

// A document holding Chinese is drawn in the CJK monospace face the
// programs depend on (fonts-noto-cjk): its Latin letters are exactly half
// the width of its ideographs, so columns padded by display width stay in
// line. Without it (Windows), Courier and the system's own fallback.
QFont document_font(const std::vector<pdf_line>& lines)
{
    bool han = false;
    for (const pdf_line& l : lines) {
        const QString t = QString::fromStdString(l.text);
        for (qsizetype i = 0; i < t.size() && !han; ++i)
            han = t[i].script() == QChar::Script_Han;
        if (han)
            break;
    }
    QFont f("Courier", 8);
    if (han)
        f.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Courier")});
    f.setStyleHint(QFont::Monospace);
    return f;
}

// The CJK faces show a radical (U+2E80 to U+2FDF) and the ideograph it
// stands for with one glyph, and the PDF writer names each glyph in the
// file's text layer by the lowest code point that shows it: the radical.
// The text would then be copied and searched as "⻆⾊", not "角色". Each
// such radical is named here by the character of `text` drawn with its
// glyph instead.
std::map<char32_t, char32_t> radicals_drawn(const QFont& font, const QString& text)
{
    std::map<char32_t, char32_t> out;
    std::set<char32_t> drawn;
    for (const char32_t c : text.toUcs4())
        if (c >= 0x3000 && c <= 0xFFFF)
            drawn.insert(c);
    // Beyond some thousands of characters the glyph numbers of the maps
    // could read as such code points; such a file keeps its maps as drawn.
    if (drawn.empty() || drawn.size() > 0x2000)
        return out;
    for (const bool bold : {false, true}) {
        QFont f = font;
        f.setBold(bold);
        const QRawFont raw = QRawFont::fromFont(f, QFontDatabase::SimplifiedChinese);
        if (!raw.isValid())
            continue;
        std::map<quint32, char32_t> by_glyph;
        for (const char32_t c : drawn)
            by_glyph.emplace(raw.glyphIndexesForString(QString::fromUcs4(&c, 1)).value(0), c);
        by_glyph.erase(0);
        for (char32_t r = 0x2E80; r <= 0x2FDF; ++r) {
            const auto at = by_glyph.find(raw.glyphIndexesForString(QString::fromUcs4(&r, 1)).value(0));
            if (at != by_glyph.end())
                out.emplace(r, at->second);
        }
    }
    return out;
}

// Renames the radicals in the file's character maps (the text between
// "begincmap" and "endcmap", uncompressed, code points as <XXXX>). Each
// name keeps its length, so every offset of the file stays.
void mend_character_maps(QByteArray* pdf, const std::map<char32_t, char32_t>& radicals)
{
    if (radicals.empty())
        return;
    const auto hex = [](char32_t c) {
        return QStringLiteral("<%1>").arg(uint(c), 4, 16, QChar('0')).toUpper().toLatin1();
    };
    qsizetype at = 0;
    while ((at = pdf->indexOf("begincmap", at)) >= 0) {
        const qsizetype end = pdf->indexOf("endcmap", at);
        if (end < 0)
            return;
        for (const auto& [radical, ideograph] : radicals) {
            const QByteArray from = hex(radical), to = hex(ideograph);
            for (qsizetype k = pdf->indexOf(from, at); k >= 0 && k < end; k = pdf->indexOf(from, k + 6))
                pdf->replace(k, 6, to);
        }
        at = end;
    }
}

} // namespace

bool pdf_write_lines(const std::filesystem::path& file, const std::string& title, const std::vector<pdf_line>& lines)
{
    if (!ensure_gui_application())
        return false;
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&bytes);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setTitle(QString::fromStdString(title));
    QPainter g;
    if (!g.begin(&pdf))
        return false;
    const QFont f = document_font(lines);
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
    if (!g.end())
        return false;
    QString text;
    for (const pdf_line& l : lines)
        text += QString::fromStdString(l.text);
    QByteArray out = bytes.data();
    mend_character_maps(&out, radicals_drawn(f, text));
    return atomic_replace(file, out.constData(), static_cast<size_t>(out.size())) == 1;
}
