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

// Whether the desktop's language (LC_ALL, LC_MESSAGES, LANG) is Chinese.
bool desktop_speaks_chinese();
// Qt's idea of the system locale becomes Chinese for this process when the
// desktop's is another language: the dates, sizes and file types of Qt's
// dialogs follow it. The C library's locale (and so file names and the
// terminal) stays the user's. Call before QApplication exists.
void use_chinese_locale();

}  // namespace quarrow::gui
