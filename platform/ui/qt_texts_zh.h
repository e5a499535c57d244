// Qt's own Chinese texts that Qt's catalogue lacks. These are Qt's, not the
// programs': they have no English form in the programs' catalogues.
#pragma once

#include <memory>

#include <QTranslator>

namespace ui {

// A translator to install before Qt's catalogue, so that one is asked first.
std::unique_ptr<QTranslator> make_qt_gaps_zh();

} // namespace ui
