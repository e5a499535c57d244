#include "platform/ui/qt_texts_zh.h"

#include <string_view>

namespace ui {

// The kinds a file chooser's list shows that Qt's Chinese catalogue of this
// Qt generation has no entries for: its icon provider's texts moved to a
// context of their own, which the catalogue does not have yet.
namespace {

class qt_gaps_zh : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        (void)disambiguation;
        (void)n;
        struct entry {
            const char* context;
            const char* source;
            const char* text;
        };
        static constexpr entry entries[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "File Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
        };
        if (!context || !source)
            return {};
        for (const entry& e : entries)
            if (std::string_view(context) == e.context && std::string_view(source) == e.source)
                return QString::fromUtf8(e.text);
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

std::unique_ptr<QTranslator> make_qt_gaps_zh() { return std::make_unique<qt_gaps_zh>(); }

} // namespace ui
