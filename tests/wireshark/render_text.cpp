// render_text: draws a text file in a fixed-width font into a PNG, for the
// README's picture of tshark's dissection (make_picture.sh). Headless with
// QT_QPA_PLATFORM=offscreen.
//   render_text IN.txt OUT.png
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_text IN.txt OUT.png\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_text: cannot read %s\n", argv[1]);
        return 1;
    }
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    const QFontMetrics fm(font);
    const int margin = 12;
    int width = 0;
    for (const QString& l : lines)
        width = qMax(width, fm.horizontalAdvance(l));
    QImage img(width + 2 * margin, fm.lineSpacing() * static_cast<int>(lines.size()) + 2 * margin,
               QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    int y = margin + fm.ascent();
    for (const QString& l : lines) {
        // Protocol headlines (no indent) in bold blue, as a tree's top rows stand out.
        const bool head = !l.isEmpty() && !l.startsWith(QLatin1Char(' '));
        QFont f = font;
        f.setBold(head);
        p.setFont(f);
        p.setPen(head ? QColor(0x1F, 0x3A, 0x93) : Qt::black);
        p.drawText(margin, y, l);
        y += fm.lineSpacing();
    }
    p.end();
    if (!img.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "render_text: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
