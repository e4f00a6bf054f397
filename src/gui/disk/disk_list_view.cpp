#include "gui/disk/disk_list_view.h"

#include <QHeaderView>
#include <QStyle>

#include "gui/disk/disk_list_model.h"

namespace quarrow::gui {

DiskListView::DiskListView(QWidget* parent) : QTreeView(parent) {}

int DiskListView::sizeHintForColumn(int column) const {
  const int shown = QTreeView::sizeHintForColumn(column);
  const auto* disk = qobject_cast<const DiskListModel*>(model());
  if (!disk || column == kDiskName) return shown;
  const QString widest = disk->widest_text(column);
  if (widest.isEmpty()) return shown;
  // As the item delegate lays a line of text out: a margin on each side.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  return std::max(shown, fontMetrics().horizontalAdvance(widest) + 2 * margin);
}

QTreeView* make_disk_list(QWidget* parent) {
  auto* list = new DiskListView(parent);
  list->setModel(new DiskListModel(list));
  list->setObjectName(QString::fromUtf8("超级列表框_网盘目录"));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setIconSize(QSize(20, 20));
  list->setAllColumnsShowFocus(true);
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(kDiskName, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(kDiskSize, QHeaderView::ResizeToContents);
  list->header()->setSectionResizeMode(kDiskTime, QHeaderView::ResizeToContents);
  list->header()->setSectionResizeMode(kDiskNote, QHeaderView::Interactive);
  list->header()->resizeSection(kDiskNote, 160);
  // Measuring a thousand rows at every change of a large listing holds the
  // window for tens of milliseconds: the rows shown and the listing's widest
  // text (sizeHintForColumn) are enough.
  list->header()->setResizeContentsPrecision(0);
  list->header()->setSortIndicator(-1, Qt::AscendingOrder);  // the service's order until a header is clicked
  list->setSortingEnabled(true);
  list->setAccessibleName(QString::fromUtf8("网盘目录"));
  return list;
}

}  // namespace quarrow::gui
