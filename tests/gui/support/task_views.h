// The download lists as a test reads and drives them: rows through the view's
// model, a row selected as a click selects it.
#pragma once

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include <string>

#include "gui/download/task_list_model.h"

namespace quarrow::testing {

// Lets the views catch up with the engine: its news is posted to the UI
// thread, and the lists follow it at most ten times a second.
inline void settle(QTreeView* view = nullptr) {
  QCoreApplication::sendPostedEvents();
  if (view)
    if (auto* model = qobject_cast<gui::TaskListModel*>(view->model())) model->sync();
}

inline int row_count(QTreeView* view) {
  settle(view);
  return view->model() ? view->model()->rowCount() : 0;
}

inline std::string cell(QTreeView* view, int row, int column) {
  settle(view);
  QAbstractItemModel* model = view->model();
  if (!model || row < 0 || row >= model->rowCount()) return "<no row>";
  return model->index(row, column).data().toString().toStdString();
}

inline void select_row(QTreeView* view, int row) {
  settle(view);
  QModelIndex index = view->model()->index(row, 0);
  view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

}  // namespace quarrow::testing
