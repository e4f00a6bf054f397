// Qt's own translations, so standard dialogs, buttons and context menus speak
// the program's language: Chinese, in the variant of the desktop's locale
// when it is a Chinese one.
#pragma once

#include <QLocale>

namespace quarrow::gui {

// The locale whose Qt translations the program loads for `system`.
QLocale translation_locale(const QLocale& system = QLocale::system());
// Loads them into the application; false when the catalogue is not installed.
bool install_qt_translations(const QLocale& system = QLocale::system());

}  // namespace quarrow::gui
