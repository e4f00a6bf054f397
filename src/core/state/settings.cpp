#include "core/state/settings.h"

namespace quarrow::ui {

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace quarrow::ui
