#include "platform/ui/translate.h"
#include "platform/files/files.h"
#include "platform/ui/qt_texts_zh.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QVariant>

namespace ui {

namespace {

struct state {
    bool chosen = false; // a language was set (explicitly or on first use)
    std::string lang = "zh";
    std::unique_ptr<QTranslator> catalogue;
    std::unique_ptr<QTranslator> qt_catalogue; // Qt's own texts (standard buttons, file choosers)
    std::unique_ptr<QTranslator> qt_gaps;      // what Qt's catalogue lacks, asked after it
};


state& current()
{
    static state s;
    return s;
}

bool is_cjk(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF)       // radicals, CJK symbols and punctuation, kana, ideographs
           || (c >= 0xF900 && c <= 0xFAFF)    // compatibility ideographs
           || (c >= 0xFE30 && c <= 0xFE4F)    // compatibility forms
           || (c >= 0xFF00 && c <= 0xFFEF)    // full-width forms
           || (c >= 0x20000 && c <= 0x3FFFF); // supplementary ideographs
}

bool is_cjk(QChar c) { return !c.isSurrogate() && is_cjk(char32_t(c.unicode())); }

// The language of a locale or option value: its first two letters ("en_GB.UTF-8"
// -> "en"); "C", "POSIX" and anything unreadable are the programs' own Chinese.
std::string lang_of(std::string_view v)
{
    if (v.size() < 2 || !std::isalpha(static_cast<unsigned char>(v[0])) ||
        !std::isalpha(static_cast<unsigned char>(v[1])) || (v.size() > 2 && std::isalpha(static_cast<unsigned char>(v[2]))))
        return "zh";
    std::string l{char(std::tolower(static_cast<unsigned char>(v[0]))), char(std::tolower(static_cast<unsigned char>(v[1])))};
    return l;
}

// Picks the language once, when the first text is shown: by then the
// application object exists and carries the command line.
void choose_on_first_use()
{
    state& s = current();
    if (s.chosen || !QCoreApplication::instance())
        return;
    const QStringList args = QCoreApplication::arguments();
    std::vector<std::string> keep;
    for (const QString& a : args)
        keep.push_back(a.toStdString());
    std::vector<const char*> argv;
    for (const std::string& a : keep)
        argv.push_back(a.c_str());
    set_language(language_from(static_cast<int>(argv.size()), argv.data()),
                 QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString());
}

QStringList search_folders(const std::string& folder)
{
    if (!folder.empty())
        return {QString::fromStdString(folder)};
    QStringList dirs;
    if (const char* env = std::getenv("ROVD_TRANSLATIONS"); env && *env)
        dirs << QString::fromLocal8Bit(env);
    // Without an application object (a command-line program) the folder of
    // the running executable is read from the system.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QString::fromStdString(path_utf8(program_folder()));
    dirs << exe + "/translations" << exe + "/../translations" << exe + "/../share/rovd/translations";
    return dirs;
}

QString lookup(const QString& source)
{
    const state& s = current();
    if (!s.catalogue || source.isEmpty())
        return {};
    return s.catalogue->translate(tr_context, source.toUtf8().constData());
}

// A text as its format: "<...>" becomes <%s>, a run of digits %d, and with
// `words` an ASCII word holding a digit between two Chinese characters %s
// (an adapter name inside a sentence). The values in order of appearance.
struct shape {
    QString key;
    QStringList values;
};

shape shape_of(const QString& s, bool words)
{
    shape out;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (c == '<') {
            const qsizetype j = s.indexOf('>', i + 1);
            if (j > i) {
                out.key += "<%s>";
                out.values << s.mid(i + 1, j - i - 1);
                i = j + 1;
                continue;
            }
        }
        if (words && i > 0 && is_cjk(s[i - 1]) && c.unicode() > ' ' && c.unicode() < 0x7F) {
            qsizetype j = i;
            bool digit = false;
            while (j < n && s[j].unicode() > ' ' && s[j].unicode() < 0x7F && s[j] != '<') {
                digit = digit || s[j].isDigit();
                ++j;
            }
            if (digit && j < n && is_cjk(s[j])) {
                out.key += "%s";
                out.values << s.mid(i, j - i);
                i = j;
                continue;
            }
        }
        if (c >= '0' && c <= '9') {
            qsizetype j = i;
            while (j < n && s[j] >= '0' && s[j] <= '9')
                ++j;
            out.key += "%d";
            out.values << s.mid(i, j - i);
            i = j;
            continue;
        }
        out.key += c;
        ++i;
    }
    return out;
}

// Puts the values into a translated format: %1..%9 by number, otherwise
// %s and %d in order.
QString fill(const QString& format, const QStringList& values)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            const QChar d = format[i + 1];
            if (d >= '1' && d <= '9' && d.unicode() - '1' < values.size()) {
                out += values[d.unicode() - '1'];
                ++i;
                continue;
            }
            if ((d == 's' || d == 'd') && next < values.size()) {
                out += values[next++];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool word_char(QChar c) { return c.isLetterOrNumber() && !is_cjk(c); }

// Translates each run of Chinese characters on its own, with a space where
// a translated word would otherwise touch a Latin word.
QString by_runs(const QString& s)
{
    QString out;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        if (!is_cjk(s[i])) {
            out += s[i++];
            continue;
        }
        qsizetype j = i;
        while (j < n && is_cjk(s[j]))
            ++j;
        const QString run = s.mid(i, j - i);
        const QString t = lookup(run);
        if (t.isEmpty()) {
            out += run;
        } else {
            if (!out.isEmpty() && (word_char(out.back()) || out.back() == '>' || out.back() == ')') &&
                word_char(t.front()))
                out += ' ';
            out += t;
            if (j < n && word_char(t.back()) && (word_char(s[j]) || s[j] == '<' || s[j] == '('))
                out += ' ';
        }
        i = j;
    }
    return out;
}

// An entry for the whole text: exact, or by its shape with the values put back.
QString whole(const QString& s)
{
    if (!has_cjk(s))
        return {};
    if (QString t = lookup(s); !t.isEmpty())
        return t;
    for (bool words : {false, true}) {
        const shape sh = shape_of(s, words);
        if (sh.values.isEmpty())
            continue;
        if (const QString t = lookup(sh.key); !t.isEmpty())
            return fill(t, sh.values);
    }
    return {};
}

bool space(QChar c) { return c == ' ' || c == '\t'; }

// Translates word by word: a run of space-separated words that is an entry
// (the longest, up to eight words) is replaced whole ("PROFINET/IO配置软件
// V-1.7"), any other word with Chinese in it run by run.
QString by_words(const QString& s)
{
    struct word {
        qsizetype start, end; // the word, without the spaces around it
    };
    std::vector<word> words;
    for (qsizetype i = 0; i < s.size();) {
        while (i < s.size() && space(s[i]))
            ++i;
        qsizetype j = i;
        while (j < s.size() && !space(s[j]))
            ++j;
        if (j > i)
            words.push_back({i, j});
        i = j;
    }
    constexpr size_t longest = 8;
    QString out;
    qsizetype copied = 0;
    for (size_t k = 0; k < words.size();) {
        size_t taken = 0;
        QString t;
        for (size_t m = std::min(words.size(), k + longest); m > k && taken == 0; --m) {
            const QString span = s.mid(words[k].start, words[m - 1].end - words[k].start);
            if (!(t = whole(span)).isEmpty())
                taken = m - k;
        }
        out += s.mid(copied, words[k].start - copied);
        if (taken == 0) {
            t = by_runs(s.mid(words[k].start, words[k].end - words[k].start));
            taken = 1;
        }
        out += t;
        copied = words[k + taken - 1].end;
        k += taken;
    }
    out += s.mid(copied);
    return out;
}

} // namespace

std::string language_from(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a == "--lang" && i + 1 < argc && argv[i + 1])
            return lang_of(argv[i + 1]);
        if (a.substr(0, 7) == "--lang=")
            return lang_of(a.substr(7));
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return lang_of(v);
    }
    return "zh";
}

// Qt's own catalogue (qtbase_<lang>.qm, Chinese being zh_CN) from Qt's
// translations folder, for the texts Qt draws itself: the standard buttons
// of message boxes, the file and folder choosers. English needs none.
static void load_qt_catalogue(std::string_view lang)
{
    state& s = current();
    if (s.qt_catalogue && QCoreApplication::instance())
        QCoreApplication::removeTranslator(s.qt_catalogue.get());
    s.qt_catalogue.reset();
    if (s.qt_gaps && QCoreApplication::instance())
        QCoreApplication::removeTranslator(s.qt_gaps.get());
    s.qt_gaps.reset();
    const QLocale locale = lang == "zh"   ? QLocale(QLocale::Chinese, QLocale::China)
                           : lang == "en" ? QLocale(QLocale::English, QLocale::UnitedStates)
                                          : QLocale(QString::fromUtf8(lang.data(), static_cast<qsizetype>(lang.size())));
    // What Qt formats by locale for the user (a file chooser's sizes, the
    // kinds of files) follows the interface's language, not the system's
    // locale, which is often unset. The programs' own numbers never go
    // through QLocale.
    QLocale::setDefault(locale);
    if (lang == "en" || !QCoreApplication::instance())
        return;
    if (lang == "zh") {
        s.qt_gaps = make_qt_gaps_zh();
        QCoreApplication::installTranslator(s.qt_gaps.get());
    }
    auto t = std::make_unique<QTranslator>();
    if (t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t.get());
        s.qt_catalogue = std::move(t);
    }
}

bool set_language(std::string_view lang, std::string_view program, const std::string& folder)
{
    state& s = current();
    s.chosen = true;
    if (s.catalogue && QCoreApplication::instance())
        QCoreApplication::removeTranslator(s.catalogue.get());
    s.catalogue.reset();
    s.lang = "zh";
    if (lang == "zh") {
        load_qt_catalogue("zh");
        return true;
    }
    auto t = std::make_unique<QTranslator>();
    const QString file = QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size())) + "_" +
                         QString::fromUtf8(lang.data(), static_cast<qsizetype>(lang.size()));
    for (const QString& dir : search_folders(folder)) {
        // The exact file only: QTranslator would also try shortened names.
        const QString path = dir + "/" + file + ".qm";
        if (QFileInfo::exists(path) && t->load(path)) {
            if (QCoreApplication::instance())
                QCoreApplication::installTranslator(t.get());
            s.catalogue = std::move(t);
            s.lang = std::string(lang);
            load_qt_catalogue(lang);
            return true;
        }
    }
    // Without a catalogue the program's texts stay Chinese, and so do Qt's.
    load_qt_catalogue("zh");
    return false;
}

std::string language()
{
    choose_on_first_use();
    return current().lang;
}

QString tr_text(const QString& chinese)
{
    choose_on_first_use();
    if (!current().catalogue || !has_cjk(chinese))
        return chinese;
    if (QString t = whole(chinese); !t.isEmpty())
        return t;
    // A text of several lines (a status log) line by line, each line
    // without its line end.
    if (chinese.contains('\n')) {
        QString out;
        for (qsizetype i = 0; i < chinese.size();) {
            qsizetype j = chinese.indexOf('\n', i);
            j = j < 0 ? chinese.size() : j + 1;
            qsizetype end = j;
            while (end > i && (chinese[end - 1] == '\n' || chinese[end - 1] == '\r'))
                --end;
            out += tr_text(chinese.mid(i, end - i)) + chinese.mid(end, j - end);
            i = j;
        }
        return out;
    }
    return by_words(chinese);
}

QString tr_text(std::string_view chinese)
{
    return tr_text(QString::fromUtf8(chinese.data(), static_cast<qsizetype>(chinese.size())));
}

bool has_cjk(const QString& s)
{
    for (char32_t c : s.toUcs4())
        if (is_cjk(c))
            return true;
    return false;
}

void remember_source(QObject* control, const QString& source, const QString& shown)
{
    if (!control)
        return;
    const bool differs = source != shown;
    control->setProperty("rovd_source", differs ? QVariant(source) : QVariant());
    control->setProperty("rovd_shown", differs ? QVariant(shown) : QVariant());
}

QString source_of(const QObject* control, const QString& shown)
{
    if (!control)
        return shown;
    const QVariant src = control->property("rovd_source");
    if (src.isValid() && control->property("rovd_shown").toString() == shown)
        return src.toString();
    return shown;
}

} // namespace ui
