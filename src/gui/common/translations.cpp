#include "gui/common/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdlib>
#include <optional>
#include <string>

namespace quarrow::gui {
namespace {

// The file kinds Qt's file dialog names in its 类型 column, which Qt's own
// Chinese catalogue of this version does not have yet.
class FileKindWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0 && qstrcmp(context, "QFileSystemModel") != 0) return {};
    static const std::pair<const char*, const char*> words[] = {
        {"Folder", "文件夹"}, {"File", "文件"}, {"%1 File", "%1 文件"}, {"Drive", "驱动器"},
        {"Shortcut", "快捷方式"}, {"Alias", "别名"}, {"Unknown", "未知"}};
    for (const auto& [english, chinese] : words)
      if (qstrcmp(source, english) == 0) return QString::fromUtf8(chinese);
    return {};
  }
};

}  // namespace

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
  // Installed last, so asked first.
  if (loaded && locale.script() != QLocale::TraditionalChineseScript)
    QCoreApplication::installTranslator(new FileKindWords(QCoreApplication::instance()));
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
