// The download lists as a test reads and drives them: rows through the view's
// model, a row selected as a click selects it.
#pragma once

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include <string>

namespace quarrow::testing {

// Lets the views catch up with the queue (they follow it once per turn of the event loop).
inline void settle() { QCoreApplication::sendPostedEvents(); }

inline int row_count(QTreeView* view) {
  settle();
  return view->model() ? view->model()->rowCount() : 0;
}

inline std::string cell(QTreeView* view, int row, int column) {
  settle();
  QAbstractItemModel* model = view->model();
  if (!model || row < 0 || row >= model->rowCount()) return "<no row>";
  return model->index(row, column).data().toString().toStdString();
}

inline void select_row(QTreeView* view, int row) {
  settle();
  QModelIndex index = view->model()->index(row, 0);
  view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

}  // namespace quarrow::testing
