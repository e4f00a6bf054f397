// What a person would see wrong in a laid-out window: a control cut by the
// edge of its parent, or squeezed below the size it needs.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include <string>
#include <vector>

namespace quarrow::testing {

inline std::string describe(const QWidget* w) {
  std::string name = w->objectName().toStdString();
  if (name.empty()) name = "(" + std::string(w->metaObject()->className()) + ")";
  if (auto* label = qobject_cast<const QLabel*>(w)) name += " \"" + label->text().left(20).toStdString() + "\"";
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) name += " \"" + button->text().toStdString() + "\"";
  return name;
}

inline bool is_control(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) || qobject_cast<const QToolBar*>(w);
}

// Inside a list, an editor or another scrolled area the content scrolls; what
// belongs to Qt's own make-up of a control (a tool bar's buttons, a tab
// bar's arrows) is its business.
inline bool inside_composite(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
    if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QToolBar*>(p) ||
        qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p))
      return true;
  return false;
}

inline std::vector<std::string> layout_faults(QWidget* window) {
  std::vector<std::string> faults;
  const QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(window) || !is_control(w) || inside_composite(w, window)) continue;
    const QWidget* parent = w->parentWidget();
    const std::string name = describe(w);
    if (parent && !parent->rect().contains(w->geometry()))
      faults.push_back(name + " is cut by " + describe(parent));
    QSize need = w->minimumSizeHint().expandedTo(w->minimumSize());
    if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) need.setHeight(label->heightForWidth(w->width()));
    if (need.isValid() && (w->width() < need.width() || w->height() < need.height()))
      faults.push_back(name + " is " + std::to_string(w->width()) + "x" + std::to_string(w->height()) + ", needs " +
                       std::to_string(need.width()) + "x" + std::to_string(need.height()));
  }
  return faults;
}

}  // namespace quarrow::testing
