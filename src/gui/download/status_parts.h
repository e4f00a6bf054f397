// The download status bar: four parts side by side (state, file name, bytes
// done and total, speed), each a label of its own; the name takes the room
// the others leave.
#pragma once

#include <QLabel>
#include <QWidget>

#include <array>

namespace quarrow::gui {

class StatusParts : public QWidget {
  Q_OBJECT
 public:
  explicit StatusParts(QWidget* parent = nullptr);
  void set_part(int part, const QString& text, const QString& tooltip = {});
  QString part_text(int part) const;
  QString part_tooltip(int part) const;
  QLabel* part(int part) const { return part >= 0 && part < 4 ? parts_[part] : nullptr; }

 private:
  std::array<QLabel*, 4> parts_{};
};

}  // namespace quarrow::gui
