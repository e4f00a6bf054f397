// A menu item whose objectName is its caption (tests and accessibility find it so).
#pragma once

#include <QAction>
#include <QMenu>

namespace quarrow::gui {

inline QAction* add_menu_item(QMenu* menu, const char* caption_utf8) {
  QAction* action = menu->addAction(QString::fromUtf8(caption_utf8));
  action->setObjectName(QString::fromUtf8(caption_utf8));
  return action;
}

}  // namespace quarrow::gui
