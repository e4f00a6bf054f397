// A control with its objectName (tests and the configuration find it so) and
// the name assistive technology reads out.
#pragma once

#include <QString>

namespace quarrow::gui {

template <class Control>
Control* named(Control* control, const char* object_name, const char* accessible_name) {
  control->setObjectName(QString::fromUtf8(object_name));
  control->setAccessibleName(QString::fromUtf8(accessible_name));
  return control;
}

}  // namespace quarrow::gui
