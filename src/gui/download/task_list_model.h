// A list view's model over one list of the download queue. The queue may
// change on any thread; the model follows it on the UI thread, at most once
// per turn of the event loop, with the row insertions, removals and cell
// changes that took place, so selections stay on their rows.
#pragma once

#include <QAbstractTableModel>

#include <atomic>
#include <vector>

#include "core/download/task_queue.h"

namespace quarrow::gui {

class TaskListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TaskListModel(download::TaskQueue& queue, download::TaskList list, QObject* parent);
  ~TaskListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The row as the view shows it; null when there is none.
  const download::QueuedTask* task_at(int row) const;
  int row_of(download::TaskId id) const;

  // Brings the rows in line with the queue now (the UI thread).
  void sync();

 signals:
  // The rows have been brought in line with the queue.
  void synced();

 private:
  void post_sync();

  download::TaskQueue& queue_;
  const download::TaskList list_;
  int watcher_ = 0;
  std::vector<download::QueuedTask> rows_;
  std::atomic<bool> sync_posted_{false};
};

}  // namespace quarrow::gui
