// A row of the disk list as the commands see it: what it is, not where it
// stands, so that a command that asks first still acts on what was selected.
#pragma once

#include "core/text/text.h"

namespace quarrow::disk {

struct DiskItem {
  Text id;  // as the service gave it, never turned into a number
  Text name;
  bool folder = false;
};

}  // namespace quarrow::disk
