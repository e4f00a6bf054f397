// What the main window could not save (the settings, the download lists):
// said once per failure, without stopping anyone (a line in the status bar
// and a desktop notification), and gone once a save goes through again.
#pragma once

#include <QLabel>
#include <QObject>
#include <QStatusBar>
#include <QStringList>

#include <functional>
#include <map>

#include "core/config/config_store.h"

namespace quarrow::gui {

enum class SavePart { settings, lists };

class SaveStatus : public QObject {
  Q_OBJECT
 public:
  SaveStatus(QStatusBar* bar, QObject* parent);

  void report(SavePart part, const config::WriteResult& written);
  bool unsaved(SavePart part) const { return failed_.count(part) != 0; }
  // One line per part not saved, in words.
  QStringList problems() const;

  // Shows a notification (the window's, when it has a tray).
  std::function<void(const QString& title, const QString& text)> notify;

 private:
  void show();

  QStatusBar* bar_;
  QLabel* line_;
  std::map<SavePart, QString> failed_;
};

}  // namespace quarrow::gui
