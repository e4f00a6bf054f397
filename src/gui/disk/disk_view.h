// What the disk commands and dialogs get from the main window: the window that
// owns their dialogs and messages, the disk browser, and the balloon tip.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace quarrow::gui {

class DiskBrowser;

struct DiskView {
  QWidget* window = nullptr;
  DiskBrowser* browser = nullptr;
  std::function<void(const QString&)> balloon;
};

}  // namespace quarrow::gui
