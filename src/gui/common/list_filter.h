// The filter box over the list shown (Ctrl+F): rows none of whose texts hold
// the words typed are hidden, in whichever list the window shows now; Esc
// empties the box, shows every row again and gives the list the focus back.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <vector>

namespace quarrow::gui {

class ListFilter : public QObject {
  Q_OBJECT
 public:
  // `shown_list` is the list the window shows now (null when it shows none).
  ListFilter(QLineEdit* box, std::function<QTreeView*()> shown_list, QObject* parent);
  // Shows the box with the focus in it.
  void open();
  // Empties and hides the box; every row shows again.
  void close();
  // Filters the list shown again (its rows changed, or another list is shown).
  void apply();

  // Whether some column of the row holds `words` (case ignored); every row
  // does for empty words.
  static bool row_matches(const QAbstractItemModel* model, int row, const QString& words);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void filter(QTreeView* list, const QString& words);
  void follow(QTreeView* list);

  QLineEdit* box_;
  std::function<QTreeView*()> shown_list_;
  std::vector<QPointer<QTreeView>> filtered_;  // lists with rows hidden now
  std::vector<QPointer<QAbstractItemModel>> followed_;
};

}  // namespace quarrow::gui
