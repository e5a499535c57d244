/*
 * Reads one context of a Qt .ts translation catalogue into source/translation pairs, builds the
 * path of a program's catalogue for a language, and gathers the Chinese string literals of source
 * files in the form the interface shows them. code_texts reads each literal, resolves its escapes
 * with unescape, and normalizes its format conversions with shown_form, so its results can be
 * compared with catalogue sources and passed to the translator. file_only_text tests those same
 * normalized forms.
 */
#include "tests/i18n/catalogue.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "platform/ui/translate.h"

namespace i18ntest {

std::vector<ts_message> read_ts(const std::string& path)
{
    std::vector<ts_message> out;
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader x(&f);
    QString context;
    ts_message m;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            // Every <name> element sets the current context. A message is kept at its closing tag
            // only while that context equals ui::tr_context.
            if (x.name() == u"name")
                context = x.readElementText();
            else if (x.name() == u"message")
                m = ts_message{};
            else if (x.name() == u"source")
                m.source = x.readElementText();
            else if (x.name() == u"translation") {
                const auto type = x.attributes().value("type");
                // Any type attribute, whether unfinished, obsolete or another, counts as not
                // finished.
                m.finished = type.isEmpty();
                m.translation = x.readElementText();
            }
        } else if (x.isEndElement() && x.name() == u"message" && context == ui::tr_context) {
            out.push_back(m);
        }
    }
    // A parse error anywhere discards every message read so far, so a malformed file reads as
    // empty.
    return x.hasError() ? std::vector<ts_message>{} : out;
}

std::string ts_path(const char* program, const char* lang)
{
    // For example, program "rovd" and lang "en" give ROVD_SOURCE_DIR + "/translations/rovd_en.ts".
    return std::string(ROVD_SOURCE_DIR) + "/translations/" + program + "_" + lang + ".ts";
}

namespace {

QString unescape(const std::string& lit)
{
    std::string s;
    for (size_t i = 0; i < lit.size(); ++i) {
        if (lit[i] == '\\' && i + 1 < lit.size()) {
            const char c = lit[++i];
            s += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            s += lit[i];
        }
    }
    return QString::fromStdString(s);
}

QString shown_form(QString s)
{
    static const QRegularExpression bracket(R"(<[^<>]*%[^<>]*>)");
    static const QRegularExpression number(R"(%[0-9]*(zu|lu|ld|u|d|X|x))");
    // Brackets are replaced before numbers, so "<%s:%02X>" becomes "<%s>" as a whole, while a bare
    // "%02X" becomes "%d". A "%s" outside brackets is left alone.
    s.replace(bracket, "<%s>");
    s.replace(number, "%d");
    return s;
}

} // namespace

std::set<QString> code_texts(const std::vector<std::string>& folders)
{
    namespace fs = std::filesystem;
    // Matches a double-quoted literal on one line, stepping over escaped characters so that \"
    // does not end it.
    static const QRegularExpression literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    std::set<QString> out;
    for (const std::string& folder : folders) {
        const fs::path root = fs::path(ROVD_SOURCE_DIR) / folder;
        // A folder's files, or one file named on its own.
        std::vector<fs::path> files;
        if (fs::is_regular_file(root))
            files.push_back(root);
        else
            for (const auto& e : fs::recursive_directory_iterator(root))
                if (e.is_regular_file())
                    files.push_back(e.path());
        for (const fs::path& file : files) {
            const std::string ext = file.extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            // Qt's own texts its catalogue lacks: Qt's, not the programs'.
            if (file.stem() == "qt_texts_zh")
                continue;
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                const size_t first = line.find_first_not_of(" \t");
                if (first != std::string::npos && line.compare(first, 2, "//") == 0)
                    continue;
                const QString code = QString::fromStdString(line);
                qsizetype done = 0;
                for (auto it = literal.globalMatch(code); it.hasNext();) {
                    const QRegularExpressionMatch m = it.next();
                    // Only the code between the previous literal and this one is searched, so a
                    // "//" inside a literal does not cut the line short.
                    if (code.mid(done, m.capturedStart() - done).contains("//"))
                        break; // the rest of the line is a comment
                    done = m.capturedEnd();
                    const QString text = unescape(m.captured(1).toStdString());
                    if (ui::has_cjk(text))
                        out.insert(shown_form(text));
                }
            }
        }
    }
    return out;
}

bool file_only_text(const QString& s)
{
    // The test is on shown forms, so the line-number prefix is matched after its conversion has
    // become %d.
    return s.startsWith(QStringLiteral("第%d行")) || s == QStringLiteral("电表电流");
}

} // namespace i18ntest
