/*
 * Turns percentage cell text into a number and paints cells that carry kProgressRole data as a
 * style-drawn progress bar over the item's normal background. Cells without that data are painted
 * by the base delegate.
 */
#include "gui/download/progress_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace quarrow::gui {

// Accepts only text that ends in '%' and whose rest parses as a number from 0 to 100. "45.67%"
// gives 45.67; "120%" and "等待下载" give -1.
double progress_percent(const QString& cell) {
  if (!cell.endsWith('%')) return -1;
  bool ok = false;
  const double value = cell.chopped(1).toDouble(&ok);
  return ok && value >= 0 && value <= 100 ? value : -1;
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant percent = index.data(kProgressRole);
  if (!percent.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The row's selection shows behind the bar.
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // The cell text is cleared, so it appears only once, centred on the bar.
  background.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  QStyleOptionProgressBar bar;
  bar.initFrom(widget);
  bar.rect = option.rect.adjusted(2, 2, -2, -2);
  bar.state = option.state | QStyle::State_Horizontal;
  bar.minimum = 0;
  // The range is 0 to 10000, so two decimals survive: 12.345 becomes 1234.5 + 0.5 = 1235 after
  // truncation.
  bar.maximum = 10000;
  bar.progress = static_cast<int>(percent.toDouble() * 100 + 0.5);
  bar.text = index.data(Qt::DisplayRole).toString();
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

}  // namespace quarrow::gui
