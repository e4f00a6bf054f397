#include "gui/common/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>
#include <optional>
#include <string>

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

bool desktop_speaks_chinese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray value = qgetenv(name);
    if (!value.isEmpty()) return value.startsWith("zh");
  }
  return false;
}

void use_chinese_locale() {
  if (desktop_speaks_chinese()) return;
  // Qt reads these once, when the system locale is first asked for; it is
  // asked now, under Chinese ones, and the environment is put back before
  // QApplication sets the C library's locale from it.
  const char* const names[] = {"LC_ALL", "LANGUAGE"};
  const char* const values[] = {"zh_CN.UTF-8", "zh_CN:zh"};
  std::optional<std::string> saved[2];
  for (int i = 0; i < 2; ++i) {
    if (const char* v = std::getenv(names[i])) saved[i] = v;
    ::setenv(names[i], values[i], 1);
  }
  QLocale::setDefault(QLocale::system());
  for (int i = 0; i < 2; ++i) {
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
    else ::unsetenv(names[i]);
  }
}

}  // namespace quarrow::gui
