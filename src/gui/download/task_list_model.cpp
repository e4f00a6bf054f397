#include "gui/download/task_list_model.h"

#include <QMetaObject>

#include <unordered_set>

#include "core/download/task_records.h"
#include "gui/common/qt_text.h"
#include "gui/download/progress_delegate.h"

namespace quarrow::gui {

using download::QueuedTask;
using download::TaskId;

TaskListModel::TaskListModel(download::TaskQueue& queue, download::TaskList list, QObject* parent)
    : QAbstractTableModel(parent), queue_(queue), list_(list) {
  watcher_ = queue_.watch([this](download::TaskList changed, bool) {
    if (changed == list_) post_sync();
  });
  rows_ = queue_.tasks(list_);
}

TaskListModel::~TaskListModel() { queue_.unwatch(watcher_); }

void TaskListModel::post_sync() {
  // Many changes in a row (a progress report writes several cells) make one sync.
  if (sync_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TaskListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(download::TaskRow().size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != kProgressRole) return {};
  const QString cell = qs(rows_[index.row()].cells[index.column()]);
  if (role == kProgressRole) {
    const double percent = index.column() == download::kProgressColumn ? progress_percent(cell) : -1;
    return percent >= 0 ? QVariant(percent) : QVariant();
  }
  return cell;
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const headers[] = {"序号", "文件名", "文件大小", "下载进度", "文件外链", "文件密码", "保存位置", "文件直链"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  return QString::fromUtf8(headers[section]);
}

const QueuedTask* TaskListModel::task_at(int row) const {
  return row >= 0 && row < rowCount() ? &rows_[row] : nullptr;
}

int TaskListModel::row_of(TaskId id) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == id) return static_cast<int>(i);
  return -1;
}

void TaskListModel::sync() {
  sync_posted_ = false;
  const std::vector<QueuedTask> fresh = queue_.tasks(list_);
  std::unordered_set<TaskId> fresh_ids;
  for (const QueuedTask& t : fresh) fresh_ids.insert(t.id);

  // Rows that went, from the bottom up.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
    if (fresh_ids.count(rows_[i].id)) continue;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  // Rows that came: the queue never reorders rows, so whatever stands at a
  // place the rows kept does not hold is new.
  for (size_t j = 0; j < fresh.size(); ++j) {
    if (j < rows_.size() && rows_[j].id == fresh[j].id) continue;
    const int at = static_cast<int>(j);
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, fresh[j]);
    endInsertRows();
  }
  // Cells that changed, a run of rows at a time.
  const int last_column = columnCount() - 1;
  for (size_t j = 0; j < rows_.size();) {
    if (rows_[j].cells == fresh[j].cells) {
      ++j;
      continue;
    }
    size_t end = j;
    while (end < rows_.size() && rows_[end].cells != fresh[end].cells) {
      rows_[end].cells = fresh[end].cells;
      ++end;
    }
    emit dataChanged(index(static_cast<int>(j), 0), index(static_cast<int>(end) - 1, last_column));
    j = end;
  }
  emit synced();
}

}  // namespace quarrow::gui
