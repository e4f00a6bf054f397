// The disk list's view: a tree view without branches over a DiskListModel of
// its own, sortable by each column with folders kept first.
#pragma once

#include <QTreeView>

namespace quarrow::gui {

class DiskListView : public QTreeView {
 public:
  explicit DiskListView(QWidget* parent = nullptr);

 protected:
  // The size and time columns fit the rows shown and the widest text of the
  // whole listing, without measuring every row.
  int sizeHintForColumn(int column) const override;
};

// The disk list "超级列表框_网盘目录": name, size and time of every sub-folder and file.
QTreeView* make_disk_list(QWidget* parent);

}  // namespace quarrow::gui
