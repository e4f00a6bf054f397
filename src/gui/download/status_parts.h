// The download status bar: four parts side by side (the run's state, the
// tasks under way and waiting, the tasks done of the run's, the speed of every
// transfer together), each a label of its own with an accessible name, so a
// screen reader reads the values.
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
