/*
 * Holds a folder's rows for the disk list and feeds them to the view in batches. prepare_rows, run
 * off the UI thread, builds the rows, their order for the chosen sort, and the row with the
 * longest text in each column. show_rows swaps them in with a model reset and then inserts
 * kBatchRows at a time from a zero-interval timer until filled is emitted. Row numbers the view
 * sees map through order_ into rows_, and sort remaps persistent indexes through the new order.
 * Old rows of large listings are freed on a pool thread.
 */
#include "gui/disk/disk_list_model.h"

#include <QIcon>
#include <QThreadPool>

#include <algorithm>
#include <iterator>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "gui/common/icons.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {
namespace {

// Listings of this many rows leave enough freed memory behind for it to be
// worth giving back to the system.
constexpr size_t kLargeListing = 5000;

void give_back_memory() {
#ifdef __GLIBC__
  // glibc keeps freed memory for the process: without this, the memory of a
  // large listing gone stays with the program.
  malloc_trim(0);
#endif
}

}  // namespace

std::shared_ptr<PreparedRows> prepare_rows(std::vector<disk::DiskEntry> entries, const QLocale& locale, int column,
                                           Qt::SortOrder order) {
  // Measured before the entries are moved into the rows.
  const bool large = entries.size() >= kLargeListing;
  auto prepared = std::make_shared<PreparedRows>();
  prepared->rows = make_disk_rows(std::move(entries), locale);
  prepared->column = column;
  prepared->order = order;
  prepared->order_of_rows = sorted_order(prepared->rows, column, order);
  // Lengths in bytes of GB18030: a Chinese character takes two, as it takes
  // about twice the room of a digit.
  size_t longest[kDiskColumns] = {0, 0, 0, 0};
  // Folders count 0 for size and files 0 for description, since those cells hold no stored text.
  // Only a strictly longer text moves widest, so ties keep the first row; for example, name
  // lengths 4, 9, 9 give widest[0] = 1.
  for (size_t i = 0; i < prepared->rows.size(); ++i) {
    const disk::DiskEntry& e = prepared->rows[i].entry;
    const size_t lengths[kDiskColumns] = {e.name.size(), e.folder ? 0 : disk::size_text_of(e.size).size(), e.time.size(),
                                          e.folder ? e.description.size() : 0};
    for (int c = 0; c < kDiskColumns; ++c) {
      if (lengths[c] <= longest[c]) continue;
      longest[c] = lengths[c];
      // The index is into rows, not into the shown order.
      prepared->widest[c] = static_cast<int64_t>(i);
    }
  }
  // The answers the entries were read from are gone by now.
  if (large) give_back_memory();
  return prepared;
}

void let_go_of(DiskRows rows) {
  if (rows.size() < kLargeListing) return;
  auto held = std::make_shared<DiskRows>(std::move(rows));
  // The pool task owns the only reference to the rows, so their destruction and the trim run off
  // the UI thread.
  QThreadPool::globalInstance()->start([held]() mutable {
    held.reset();
    give_back_memory();
  });
}

DiskListModel::DiskListModel(QObject* parent) : QAbstractTableModel(parent), batches_(new QTimer(this)) {
  batches_->setSingleShot(true);
  batches_->setInterval(0);
  connect(batches_, &QTimer::timeout, this, &DiskListModel::show_batch);
}

void DiskListModel::show_rows(std::shared_ptr<PreparedRows> prepared) {
  batches_->stop();
  beginResetModel();
  // The old rows are held until the reset ends and are then passed to let_go_of.
  DiskRows old = std::move(rows_);
  rows_ = std::move(prepared->rows);
  // The sort may have changed while the rows were made.
  order_ = prepared->column == sort_column_ && prepared->order == sort_order_
               ? std::move(prepared->order_of_rows)
               : sorted_order(rows_, sort_column_, sort_order_);
  // No rows are shown yet; the show_batch call below inserts the first batch at once, and the
  // timer inserts the rest.
  shown_ = 0;
  file_notes_.clear();
  std::copy(std::begin(prepared->widest), std::end(prepared->widest), std::begin(widest_));
  endResetModel();
  let_go_of(std::move(old));
  show_batch();
}

void DiskListModel::show_batch() {
  // shown_ never exceeds order_.size(), so the subtraction cannot wrap; with an empty listing n is
  // 0 and filled is emitted at once.
  const size_t n = std::min(kBatchRows, order_.size() - shown_);
  if (n > 0) {
    beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(shown_ + n - 1));
    shown_ += n;
    endInsertRows();
  }
  // The zero-interval single-shot timer lets the event loop run between batches.
  if (filling()) batches_->start();
  else emit filled();
}

void DiskListModel::show_all() {
  // Once every row is shown, there is nothing to insert and filled was already emitted.
  if (!filling()) return;
  batches_->stop();
  beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(order_.size() - 1));
  shown_ = order_.size();
  endInsertRows();
  emit filled();
}

int DiskListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int DiskListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kDiskColumns; }

QString DiskListModel::text(const DiskRow& row, int column) const {
  const disk::DiskEntry& e = row.entry;
  switch (column) {
    case kDiskName: return qs(e.name);
    case kDiskSize: return e.folder ? QString() : qs(disk::size_text_of(e.size));
    case kDiskTime: return qs(e.time);
    case kDiskNote: {
      if (e.folder) return qs(e.description);
      // File notes come only from file_notes_, filled by set_file_note, and a new listing clears
      // them.
      const auto note = file_notes_.find(std::string(e.id.view()));
      return note == file_notes_.end() ? QString() : note->second;
    }
    default: return {};
  }
}

void DiskListModel::set_file_note(const Text& id, const QString& note) {
  file_notes_[std::string(id.view())] = note;
  // Only the shown rows are searched; a row not yet inserted reads its note from file_notes_ when
  // it is.
  for (int r = 0; r < rowCount(); ++r) {
    if (row_at(r).entry.id != id) continue;
    emit dataChanged(index(r, 0), index(r, kDiskNote), {Qt::DisplayRole, Qt::ToolTipRole});
    return;
  }
}

QString DiskListModel::widest_text(int column) const {
  if (column < 0 || column >= kDiskColumns || widest_[column] < 0) return {};
  const size_t at = static_cast<size_t>(widest_[column]);
  // A widest index from an earlier listing that is out of range gives an empty text.
  return at < rows_.size() ? text(rows_[at], column) : QString();
}

QVariant DiskListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const DiskRow& row = row_at(index.row());
  const disk::DiskEntry& e = row.entry;
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return text(row, column);
    case Qt::DecorationRole:
      return column == kDiskName ? QVariant(file_type_icon_picture(row.icon)) : QVariant();
    case Qt::ToolTipRole: {
      // The description, where there is one, over the whole row.
      const QString note = text(row, kDiskNote);
      return note.isEmpty() ? QVariant() : QVariant(note);
    }
    case Qt::TextAlignmentRole:
      return column == kDiskSize ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case kIdRole:
      return column == kDiskName ? QVariant(qs(e.id)) : QVariant();  // as text: ids need not fit an int
    case kIconRole:
      return column == kDiskName ? QVariant(row.icon) : QVariant();
    default:
      return {};
  }
}

QVariant DiskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kDiskName: return QString::fromUtf8("名称");
    case kDiskSize: return QString::fromUtf8("大小");
    case kDiskTime: return QString::fromUtf8("时间");
    case kDiskNote: return QString::fromUtf8("备注");
    default: return {};
  }
}

Qt::ItemFlags DiskListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void DiskListModel::sort(int column, Qt::SortOrder order) {
  sort_column_ = column;
  sort_order_ = order;
  // With no rows, the new sort is only stored, and show_rows applies it to the next listing.
  if (rows_.empty()) return;
  // Every row is inserted first, because order_ is replaced whole and persistent indexes must stay
  // within the shown rows.
  show_all();
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // What the selection and the current row stand on, by row, across the sort.
  const QModelIndexList before = persistentIndexList();
  std::vector<uint32_t> held;
  held.reserve(static_cast<size_t>(before.size()));
  // Each persistent index is mapped to the stored row it stands on, through the old order.
  for (const QModelIndex& i : before) held.push_back(order_[static_cast<size_t>(i.row())]);
  order_ = sorted_order(rows_, column, order);
  std::vector<uint32_t> place(rows_.size());
  // place inverts the new order, so place[stored row] is the new shown row. For example, a new
  // order_ of {2,0,1} gives place {1,2,0}, so an index on stored row 0 moves to row 1.
  for (size_t i = 0; i < order_.size(); ++i) place[order_[i]] = static_cast<uint32_t>(i);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.append(index(static_cast<int>(place[held[static_cast<size_t>(i)]]), before[i].column()));
  // The selection and the current row follow their entries to the new places.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace quarrow::gui
