#include "gui/common/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quarrow::gui {

QLocale translation_locale(const QLocale& system) {
  // Every text of the program is Chinese: Qt's dialogs are too, whatever the
  // desktop's language, in traditional characters where the locale uses them.
  if (system.language() == QLocale::Chinese) return system;
  return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

bool install_qt_translations(const QLocale& system) {
  const QLocale locale = translation_locale(system);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  bool loaded = false;
  for (const char* catalogue : {"qtbase", "qtmultimedia"}) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, catalogue, "_", folder) && QCoreApplication::installTranslator(translator)) {
      loaded = true;
    } else {
      delete translator;
    }
  }
  return loaded;
}

}  // namespace quarrow::gui
