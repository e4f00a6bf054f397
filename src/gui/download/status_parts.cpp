#include "gui/download/status_parts.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quarrow::gui {
namespace {

// A label that gives way: a text longer than its room ends in "…".
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
  }
};

}  // namespace

StatusParts::StatusParts(QWidget* parent) : QWidget(parent) {
  setObjectName("状态条_下载信息");
  setAccessibleName(QString::fromUtf8("下载信息"));
  static const char* const names[] = {"下载状态", "任务", "完成", "总速度"};
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int i = 0; i < 4; ++i) {
    parts_[i] = i == 1 ? new ElidedLabel(this) : new QLabel(this);
    parts_[i]->setObjectName(QString("状态条_下载信息_%1").arg(i));
    parts_[i]->setAccessibleName(QString::fromUtf8(names[i]));
    parts_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    parts_[i]->setTextFormat(Qt::PlainText);
    parts_[i]->setMargin(2);
    row->addWidget(parts_[i], i == 1 ? 1 : 0);
  }
  // The parts whose texts change by the second keep a width that fits their
  // usual texts, so the bar does not jump.
  const QFontMetrics metrics = fontMetrics();
  parts_[0]->setMinimumWidth(metrics.horizontalAdvance(QString::fromUtf8("正在下载")) + 12);
  parts_[2]->setMinimumWidth(metrics.horizontalAdvance(QString::fromUtf8("已完成 9999/9999")) + 12);
  parts_[3]->setMinimumWidth(metrics.horizontalAdvance("1023.99 MB/s") + 12);
  set_part(0, QString::fromUtf8("没有任务"));
  set_part(1, "");
  set_part(2, "");
  set_part(3, "0 B/s");
}

void StatusParts::set_part(int part, const QString& text, const QString& tooltip) {
  if (part < 0 || part > 3) return;
  if (parts_[part]->text() == text && parts_[part]->toolTip() == tooltip) return;
  parts_[part]->setText(text);
  parts_[part]->setToolTip(tooltip.isEmpty() ? text : tooltip);
  // What a screen reader says of the part: its name and its value.
  parts_[part]->setAccessibleDescription(text);
}

QString StatusParts::part_text(int part) const { return part >= 0 && part < 4 ? parts_[part]->text() : QString(); }
QString StatusParts::part_tooltip(int part) const {
  return part >= 0 && part < 4 ? parts_[part]->toolTip() : QString();
}

}  // namespace quarrow::gui
