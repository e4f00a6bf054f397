#include "gui/common/key_commands.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

namespace quarrow::gui {

KeyCommands::KeyCommands(QWidget* widget) : QObject(widget) {
  setObjectName("key_commands");
  widget->installEventFilter(this);
}

void KeyCommands::add(const QKeySequence& key, std::function<void()> command) {
  bindings_.push_back({key, std::move(command)});
}

bool KeyCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QKeySequence pressed(key->keyCombination());
  for (const Binding& b : bindings_) {
    if (b.key.matches(pressed) != QKeySequence::ExactMatch) continue;
    b.command();
    return true;
  }
  return false;
}

KeyCommands& key_commands(QWidget* widget) {
  if (auto* existing = widget->findChild<KeyCommands*>("key_commands", Qt::FindDirectChildrenOnly)) return *existing;
  return *new KeyCommands(widget);
}

void show_key_in_menu(QAction* action, const QKeySequence& key) {
  // Active only while the menu itself has the focus, so the key never runs
  // the item behind the list's back.
  action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetShortcut);
  action->setShortcutVisibleInContextMenu(true);
}

}  // namespace quarrow::gui
