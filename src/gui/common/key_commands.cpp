/*
 * Binds key sequences to commands on one widget through an event filter that the widget owns.
 * key_commands finds or makes the single filter named "key_commands" among the widget's direct
 * children, and add appends bindings to it. Each key press is checked against the bindings in the
 * order they were added: the first exact match runs its command and consumes the press, and an
 * unmatched press goes on to the widget. The context-menu keys reuse this to emit the view's
 * customContextMenuRequested at its current row.
 */
#include "gui/common/key_commands.h"

#include <QAbstractItemView>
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
  // The lookup is by object name among direct children only, so a second call on the same widget
  // adds to the same bindings instead of stacking a second filter.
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

void select_current_if_none(QAbstractItemView* view) {
  const QModelIndex current = view->currentIndex();
  // Does nothing without a current index or a selection model, and never replaces a selection that
  // already exists.
  if (current.isValid() && view->selectionModel() && !view->selectionModel()->hasSelection())
    view->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void add_context_menu_keys(QAbstractItemView* view) {
  auto open_menu = [view] {
    select_current_if_none(view);
    const QModelIndex current = view->currentIndex();
    const QRect row = current.isValid() ? view->visualRect(current) : QRect();
    // The point is the centre of the current row when some of that row lies in the viewport.
    // Otherwise it is (8, 8) near the viewport's top left, as when the row is scrolled away or
    // there is no current index.
    const QPoint at = row.isValid() && view->viewport()->rect().intersects(row) ? row.center() : QPoint(8, 8);
    emit view->customContextMenuRequested(at);
  };
  KeyCommands& keys = key_commands(view);
  keys.add(QKeySequence(Qt::SHIFT | Qt::Key_F10), open_menu);
  keys.add(QKeySequence(Qt::Key_Menu), open_menu);
}

}  // namespace quarrow::gui
