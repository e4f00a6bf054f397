// Keys of a list or other widget that run commands while it has the focus:
// Delete, Backspace, F5, Ctrl+V. They are seen before the widget's own key
// handling, so a list's type-ahead search never swallows them.
#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <vector>

class QAbstractItemView;
class QAction;
class QWidget;

namespace quarrow::gui {

class KeyCommands : public QObject {
  Q_OBJECT
 public:
  // Installed on `widget`, which owns it.
  explicit KeyCommands(QWidget* widget);
  void add(const QKeySequence& key, std::function<void()> command);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Binding {
    QKeySequence key;
    std::function<void()> command;
  };
  std::vector<Binding> bindings_;
};

// The widget's key commands, made on first use.
KeyCommands& key_commands(QWidget* widget);

// Shows `key` beside the menu item without making it a shortcut of its own:
// the list's key commands run it, after they have taken the list's selection.
void show_key_in_menu(QAction* action, const QKeySequence& key);

// Shift+F10 and the Menu key open the view's context menu at its current row
// (customContextMenuRequested, as a right click there would), selecting that
// row first when nothing is selected.
void add_context_menu_keys(QAbstractItemView* view);
// The row with the focus, selected when nothing is: a key command is about
// that row, as a click on it would select it.
void select_current_if_none(QAbstractItemView* view);

}  // namespace quarrow::gui
