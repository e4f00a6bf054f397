/*
 * Keeps a table model's rows in step with one of the download engine's task lists. The engine's
 * watch callback calls post_sync from any thread, and post_sync queues one hop to the UI thread.
 * That hop syncs at once or arms a single-shot timer, so syncs come at most every 100 ms. sync
 * reads the changes since the stored revision. When the list's rows changed, sync_rows rebuilds
 * them with removals, insertions and a layout change; otherwise the changed tasks are copied over
 * their rows. index_ maps each task id to its row and is rebuilt after every change to rows_.
 */
#include "gui/download/task_list_model.h"

#include <QMetaObject>

#include <algorithm>
#include <unordered_set>

#include "core/download/task_texts.h"
#include "gui/common/qt_text.h"
#include "gui/download/progress_delegate.h"

namespace quarrow::gui {

using download::Task;
using download::TaskId;
using download::TaskList;

namespace {

constexpr int kSyncInterval = 100;  // ms: ten updates a second at most

// Number, name and size are shared by both lists; the other columns depend on the list. On the
// download list, the progress column falls back to the state text when the percent text is empty.
QString cell_text(const Task& t, TaskList list, int column, int max_tries) {
  switch (column) {
    case TaskListModel::kNumber: return QString::number(t.number);
    case TaskListModel::kName: return qs(t.name);
    case TaskListModel::kSize: return qs(download::task_size_text(t));
  }
  if (list == TaskList::completed) {
    if (column == TaskListModel::kFinished) return qs(download::task_finished_text(t));
    if (column == TaskListModel::kDone) return qs(download::state_text(t, max_tries));
    if (column == TaskListModel::kFolder) return qs(t.folder);
    return {};
  }
  switch (column) {
    case TaskListModel::kProgress: {
      const Text percent = download::task_percent_text(t);
      return percent.empty() ? qs(download::state_text(t, max_tries)) : qs(percent);
    }
    case TaskListModel::kSpeed: return qs(download::task_speed_text(t));
    case TaskListModel::kRemaining: return qs(download::task_remaining_text(t));
    case TaskListModel::kState: return qs(download::state_text(t, max_tries));
  }
  return {};
}

}  // namespace

TaskListModel::TaskListModel(download::DownloadEngine& engine, TaskList list, QObject* parent)
    : QAbstractTableModel(parent), engine_(engine), list_(list), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &TaskListModel::sync);
  // Watching starts before the first revision and rows are read, so a change made in between still
  // posts a sync.
  watcher_ = engine_.watch([this] { post_sync(); });
  const download::EngineChanges start = engine_.changes_since(0);
  revision_ = start.revision;
  rows_ = engine_.tasks(list_);
  reindex();
  // Started now, so a change right after construction waits out the interval instead of syncing at
  // once.
  since_sync_.start();
}

TaskListModel::~TaskListModel() { engine_.unwatch(watcher_); }

void TaskListModel::post_sync() {
  // Many changes in a row make one sync; it runs on the UI thread.
  if (sync_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is cleared before deciding, so a change that arrives after this point posts
        // another hop and is not lost.
        sync_posted_ = false;
        // An armed timer will sync anyway, and that sync covers this change too.
        if (timer_->isActive()) return;
        const qint64 waited = since_sync_.elapsed();
        // 30 ms after the last sync, the timer is armed for 70 ms; 150 ms after it, sync runs now.
        if (waited >= kSyncInterval) sync();
        else timer_->start(static_cast<int>(kSyncInterval - waited));
      },
      Qt::QueuedConnection);
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TaskListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return list_ == TaskList::download ? kDownloadColumns : kCompletedColumns;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const Task& t = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return cell_text(t, list_, index.column(), max_tries_);
    case Qt::ToolTipRole:
      if (index.column() == kName) return qs(download::local_path_of(t));
      if (index.column() == kState && !t.reason.empty()) return qs(t.reason);
      return cell_text(t, list_, index.column(), max_tries_);
    case Qt::TextAlignmentRole:
      if (index.column() == kSize || (list_ == TaskList::download && (index.column() == kSpeed ||
                                                                      index.column() == kRemaining)))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    // Only progress cells of the download list give a value, and only for tasks with a known size.
    // A done task gives 100 whatever its byte count; 512 of 2048 bytes gives 25.0.
    case kProgressRole:
      if (list_ != TaskList::download || index.column() != kProgress || t.size <= 0) return {};
      if (t.state == download::TaskState::done) return 100.0;
      return static_cast<double>(t.done) * 100.0 / static_cast<double>(t.size);
  }
  return {};
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const downloads[] = {"序号", "文件名", "文件大小", "下载进度", "速度", "剩余时间", "状态"};
  static const char* const completed[] = {"序号", "文件名", "文件大小", "完成时间", "状态", "保存位置"};
  // Checking the section against this list's column count keeps it inside the name array it picks:
  // seven names for downloads, six for completed.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  return QString::fromUtf8(list_ == TaskList::download ? downloads[section] : completed[section]);
}

const Task* TaskListModel::task_at(int row) const {
  return row >= 0 && row < rowCount() ? &rows_[row] : nullptr;
}

int TaskListModel::row_of(TaskId id) const {
  auto it = index_.find(id);
  return it == index_.end() ? -1 : it->second;
}

// A selection gives one index per cell, so the rows are sorted and deduplicated to return each
// task once, copied as it stands now.
std::vector<Task> TaskListModel::tasks_at(const QModelIndexList& rows) const {
  std::vector<int> numbers;
  for (const QModelIndex& i : rows)
    if (i.isValid() && i.row() < rowCount()) numbers.push_back(i.row());
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<Task> tasks;
  for (int row : numbers) tasks.push_back(rows_[row]);
  return tasks;
}

void TaskListModel::reindex() {
  index_.clear();
  index_.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) index_[rows_[i].id] = static_cast<int>(i);
}

void TaskListModel::sync() {
  timer_->stop();
  since_sync_.restart();
  download::EngineChanges changes = engine_.changes_since(revision_);
  revision_ = changes.revision;
  max_tries_ = engine_.options().max_tries;
  // rows_changed holds one flag per list: index 0 for the download list, 1 for the completed list.
  if (changes.rows_changed[list_ == TaskList::download ? 0 : 1]) sync_rows(engine_.tasks(list_));
  else changed_rows(changes.tasks);
  emit synced();
}

void TaskListModel::changed_rows(const std::vector<Task>& tasks) {
  std::vector<int> rows;
  for (const Task& t : tasks) {
    const int row = row_of(t.id);
    if (row < 0) continue;
    rows_[row] = t;
    rows.push_back(row);
  }
  if (rows.empty()) return;
  std::sort(rows.begin(), rows.end());
  const int last_column = columnCount() - 1;
  // A run of neighbouring rows is one change.
  for (size_t i = 0; i < rows.size();) {
    size_t end = i;
    while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1) ++end;
    // Changed rows 2, 3, 4 and 7 emit two signals: one for rows 2–4 and one for row 7.
    emit dataChanged(index(rows[i], 0), index(rows[end], last_column));
    i = end + 1;
  }
}

void TaskListModel::sync_rows(std::vector<Task> fresh) {
  std::unordered_set<TaskId> fresh_ids;
  fresh_ids.reserve(fresh.size());
  for (const Task& t : fresh) fresh_ids.insert(t.id);

  // Rows that went, from the bottom up, a block at a time.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
    if (fresh_ids.count(rows_[i].id)) {
      --i;
      continue;
    }
    // With rows A B C D and fresh holding only A and D, the scan from D finds C gone, extends up
    // to B, and removes rows 1–2 in one call.
    int first = i;
    while (first > 0 && !fresh_ids.count(rows_[first - 1].id)) --first;
    beginRemoveRows({}, first, i);
    rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
    endRemoveRows();
    i = first - 1;
  }
  // Rebuilt after the removals so that index_ tells which fresh tasks are new.
  reindex();
  // Rows that came join at the end; the order is put right below.
  std::vector<Task> added;
  for (const Task& t : fresh)
    if (!index_.count(t.id)) added.push_back(t);
  if (!added.empty()) {
    beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(added.size()) - 1);
    for (Task& t : added) rows_.push_back(std::move(t));
    endInsertRows();
    reindex();
  }
  bool same_order = true;
  // Both now hold the same ids, so only their order can differ.
  for (size_t i = 0; i < fresh.size() && same_order; ++i) same_order = rows_[i].id == fresh[i].id;
  if (!same_order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, such as the selection and current item, are moved to each task's new row
    // before rows_ takes fresh's order, so they follow their tasks.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> moved_to(rows_.size());
    // index_ still describes the old order here, so moved_to maps each old row to the row its task
    // takes in fresh.
    for (size_t i = 0; i < fresh.size(); ++i) moved_to[index_[fresh[i].id]] = static_cast<int>(i);
    QModelIndexList after;
    for (const QModelIndex& i : before) after.append(index(moved_to[i.row()], i.column()));
    rows_ = std::move(fresh);
    reindex();
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Fields may also have changed along with the order, so every cell is marked changed.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    return;
  }
  // The same rows in the same order: only fields changed.
  const int last_column = columnCount() - 1;
  for (size_t i = 0; i < rows_.size();) {
    // A changed revision means changed fields. A run of such rows is copied from fresh and
    // signalled as one range.
    if (rows_[i].revision == fresh[i].revision) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < rows_.size() && rows_[end].revision != fresh[end].revision) {
      rows_[end] = std::move(fresh[end]);
      ++end;
    }
    emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(end) - 1, last_column));
    i = end;
  }
}

}  // namespace quarrow::gui
