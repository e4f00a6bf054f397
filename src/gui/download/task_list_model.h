// A list view's model over one list of the download engine. The engine
// changes on its own threads; the model follows on the UI thread at most ten
// times a second, with the rows that came, went or moved, and dataChanged for
// the rows whose fields changed only, so selections stay on their tasks.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QModelIndexList>
#include <QTimer>

#include <atomic>
#include <unordered_map>
#include <vector>

#include "core/download/engine.h"

namespace quarrow::gui {

class TaskListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Columns of the download list.
  enum DownloadColumn { kNumber, kName, kSize, kProgress, kSpeed, kRemaining, kState, kDownloadColumns };
  // Columns of the completed list (number, name and size as above).
  enum CompletedColumn { kFinished = 3, kDone = 4, kFolder = 5, kCompletedColumns };

  TaskListModel(download::DownloadEngine& engine, download::TaskList list, QObject* parent);
  ~TaskListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  download::TaskList list() const { return list_; }
  // The task as the view shows it; null when there is none.
  const download::Task* task_at(int row) const;
  int row_of(download::TaskId id) const;
  // The tasks of these rows, in list order.
  std::vector<download::Task> tasks_at(const QModelIndexList& rows) const;

  // Brings the rows in line with the engine now (the UI thread).
  void sync();

 signals:
  // The rows have been brought in line with the engine.
  void synced();

 private:
  void post_sync();
  void sync_rows(std::vector<download::Task> fresh);
  void changed_rows(const std::vector<download::Task>& tasks);
  void reindex();

  download::DownloadEngine& engine_;
  const download::TaskList list_;
  int watcher_ = 0;
  std::vector<download::Task> rows_;
  std::unordered_map<download::TaskId, int> index_;
  uint64_t revision_ = 0;
  int max_tries_ = 5;
  std::atomic<bool> sync_posted_{false};
  QTimer* timer_;
  QElapsedTimer since_sync_;
};

}  // namespace quarrow::gui
