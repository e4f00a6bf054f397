// Draws the "下载进度" column as a progress bar with its text; cells that are
// not a percentage ("等待下载", "已停止", bytes of a file of unknown size)
// stay text.
#pragma once

#include <QStyledItemDelegate>

namespace quarrow::gui {

// What the model gives for a progress cell under this role: the percentage as
// a double, or nothing when the cell is not one.
inline constexpr int kProgressRole = Qt::UserRole + 10;

// "45.67%" → 45.67; anything else → a negative number.
double progress_percent(const QString& cell);

class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quarrow::gui
