// The disk list's model: the rows of one listing in a plain vector, shown in
// the order of a permutation of it, so a sort reorders integers and never the
// rows. A new listing's rows arrive in batches, one per turn of the event
// loop, and the listing it replaces is let go of off the UI thread.
#pragma once

#include <QAbstractTableModel>
#include <QTimer>

#include <memory>
#include <string>
#include <unordered_map>

#include "gui/disk/disk_rows.h"

namespace quarrow::gui {

// Roles of a disk-list row (on its first column) besides its title and icon.
inline constexpr int kIdRole = Qt::UserRole;        // the id, as text
inline constexpr int kIconRole = Qt::UserRole + 1;  // the icon index: 0 a folder

// A listing's rows ready to be shown, and their order for the sort they were
// made for.
struct PreparedRows {
  DiskRows rows;
  int column = -1;
  Qt::SortOrder order = Qt::AscendingOrder;
  std::vector<uint32_t> order_of_rows;
  int64_t widest[kDiskColumns] = {-1, -1, -1, -1};  // per column, the row with the longest text; -1 for none
};

// Makes the rows of a listing and their order (off the UI thread).
std::shared_ptr<PreparedRows> prepare_rows(std::vector<disk::DiskEntry> entries, const QLocale& locale, int column,
                                           Qt::SortOrder order);

class DiskListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Rows shown per turn of the event loop.
  static constexpr size_t kBatchRows = 10000;

  explicit DiskListModel(QObject* parent = nullptr);

  // Replaces the listing: the first batch of rows is shown now, the rest one
  // batch per turn of the event loop.
  void show_rows(std::shared_ptr<PreparedRows> prepared);
  // Rows of the listing still to come.
  bool filling() const { return shown_ < order_.size(); }
  // The row shown at a place (0 to rowCount() - 1).
  const DiskRow& row_at(int row) const { return rows_[order_[static_cast<size_t>(row)]]; }
  // The text of the column that takes the most room in the whole listing,
  // shown or not yet ("" when there are no rows): what the column must fit.
  QString widest_text(int column) const;
  int sort_column() const { return sort_column_; }
  // A file's description, asked for when its row was hovered or selected: in
  // the 备注 column and the row's tooltip until the next listing.
  void set_file_note(const Text& id, const QString& note);
  bool has_file_note(const Text& id) const { return file_notes_.count(std::string(id.view())) > 0; }
  Qt::SortOrder sort_order() const { return sort_order_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 signals:
  // The last row of the listing is shown.
  void filled();

 private:
  void show_batch();
  void show_all();
  QString text(const DiskRow& row, int column) const;

  DiskRows rows_;
  std::vector<uint32_t> order_;  // the rows in the order shown
  size_t shown_ = 0;             // the first rows of order_ the view knows of
  int64_t widest_[kDiskColumns] = {-1, -1, -1, -1};
  std::unordered_map<std::string, QString> file_notes_;  // by id: the files' descriptions asked for
  int sort_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  QTimer* batches_;
};

// Frees the rows on a pool thread and gives a large listing's memory back to
// the system.
void let_go_of(DiskRows rows);

}  // namespace quarrow::gui
