/*
 * Hides the rows of the shown tree list whose column texts lack the box's trimmed words, and shows
 * them again when the box is emptied, hidden or another list takes its place. filtered_ remembers
 * the lists that have rows hidden, so apply can restore them. followed_ remembers the models
 * already hooked, so each model's row and layout signals reach apply only once. Text changes,
 * open, close and model changes all lead to apply, and Esc in the box reaches close through the
 * event filter.
 */
#include "gui/common/list_filter.h"

#include <QKeyEvent>

#include <algorithm>

namespace quarrow::gui {

ListFilter::ListFilter(QLineEdit* box, std::function<QTreeView*()> shown_list, QObject* parent)
    : QObject(parent), box_(box), shown_list_(std::move(shown_list)) {
  box_->setClearButtonEnabled(true);
  box_->installEventFilter(this);
  connect(box_, &QLineEdit::textChanged, this, &ListFilter::apply);
  // Enter takes the user to the rows found.
  connect(box_, &QLineEdit::returnPressed, this, [this] {
    if (QTreeView* list = shown_list_()) list->setFocus(Qt::ShortcutFocusReason);
  });
}

void ListFilter::open() {
  box_->show();
  box_->setFocus(Qt::ShortcutFocusReason);
  box_->selectAll();
  apply();
}

void ListFilter::close() {
  box_->clear();
  box_->hide();
  apply();
  if (QTreeView* list = shown_list_()) list->setFocus(Qt::ShortcutFocusReason);
}

bool ListFilter::row_matches(const QAbstractItemModel* model, int row, const QString& words) {
  if (words.isEmpty()) return true;
  for (int column = 0; column < model->columnCount(); ++column)
    if (model->index(row, column).data().toString().contains(words, Qt::CaseInsensitive)) return true;
  return false;
}

void ListFilter::apply() {
  // A hidden box counts as empty, so close, which hides it before calling apply, restores every
  // row.
  const QString words = box_->isVisible() ? box_->text().trimmed() : QString();
  QTreeView* shown = shown_list_();
  // A list no longer shown gets its rows back: the filter is over the list in view.
  for (const QPointer<QTreeView>& list : std::vector<QPointer<QTreeView>>(filtered_))
    if (list && list != shown) filter(list, {});
  if (shown) filter(shown, words);
}

void ListFilter::filter(QTreeView* list, const QString& words) {
  const auto known = std::find(filtered_.begin(), filtered_.end(), list);
  // A list never filtered and asked for no words is left alone, and its model is not followed.
  if (words.isEmpty() && known == filtered_.end()) return;  // nothing hidden there
  follow(list);
  const QAbstractItemModel* model = list->model();
  if (!model) return;
  for (int row = 0; row < model->rowCount(); ++row) {
    const bool hide = !row_matches(model, row, words);
    // Only rows whose hidden state changes are touched, and only top-level rows, under the invalid
    // parent {}.
    if (list->isRowHidden(row, {}) != hide) list->setRowHidden(row, {}, hide);
  }
  if (words.isEmpty()) filtered_.erase(std::remove(filtered_.begin(), filtered_.end(), list), filtered_.end());
  else if (known == filtered_.end()) filtered_.emplace_back(list);
}

void ListFilter::follow(QTreeView* list) {
  QAbstractItemModel* model = list->model();
  if (!model || std::find(followed_.begin(), followed_.end(), model) != followed_.end()) return;
  followed_.emplace_back(model);
  // New or moved rows are filtered as they come.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model, signal, this, [this] { apply(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { apply(); });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this] { apply(); });
  connect(model, &QAbstractItemModel::rowsMoved, this, [this] { apply(); });
}

bool ListFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == box_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quarrow::gui
