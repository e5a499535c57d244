// The display language. Code passes the programs' own (Chinese) texts to the
// window layer; the layer shows each one through tr_text(), which looks it
// up in the program's Qt Linguist catalogue (translations/<program>_<lang>.qm,
// keyed by the Chinese text). Chinese is the default and shows every text
// unchanged. Reading a text back from a control (dialog::text, combo_text,
// list cells, tab texts, captions) gives the Chinese text again, so what is
// stored, written to files or sent to devices never depends on the language.
//
// The language: `--lang en|zh` (or --lang=en) on the command line, else the
// first of LC_ALL, LC_MESSAGES, LANG that is set, by its first two letters
// ("en_US.UTF-8" is English); "C", "POSIX", "zh..." and a language without
// a catalogue are Chinese. It is chosen on the first text shown, once a
// QCoreApplication exists; set_language() chooses it explicitly (tests, and
// a program without an application object). Needs Qt Core only (library
// rovd_platform_translate).
#pragma once

#include <string>
#include <string_view>

#include <QString>

class QObject;

namespace ui {

// The context every catalogue entry lives in.
inline constexpr const char* tr_context = "rovd";

// The language code ("zh", "en", ...) from the arguments and the environment.
std::string language_from(int argc, const char* const* argv);

// Loads `program`'s catalogue for `lang` ("zh" unloads any). Searched in
// `folder` when given, else $ROVD_TRANSLATIONS, the executable's folder's
// translations/, ../translations and ../share/rovd/translations. false when
// `lang` is not "zh" and no catalogue was found (texts then stay Chinese).
bool set_language(std::string_view lang, std::string_view program, const std::string& folder = {});
std::string language(); // "zh" or the language of the loaded catalogue

// The text to show for a program text. An exact catalogue entry wins; a
// text built from a format ("当前设备名称 <rovd-sim>", "更新失败  2/3") is
// looked up by its shape, with "<...>" as <%s> and numbers as %d, and the
// values put back into the translation (%s/%d in order, or %1..%9); what is
// still untranslated is translated run by run of Chinese characters.
QString tr_text(std::string_view chinese);
QString tr_text(const QString& chinese);

// True when the text holds a CJK character (ideographs, CJK punctuation,
// full-width forms).
bool has_cjk(const QString& s);

// Controls remember the program text behind what they show, so reading a
// control gives the program text back. `shown` is what the control displays.
void remember_source(QObject* control, const QString& source, const QString& shown);
QString source_of(const QObject* control, const QString& shown);

// A UTF-8 text of this system as Qt holds it.
inline QString from_utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace ui
