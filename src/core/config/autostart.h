// "开机启动": an XDG autostart entry that starts the desktop program in the
// tray when the user's session starts (~/.config/autostart/quarrow.desktop,
// or under $XDG_CONFIG_HOME).
#pragma once

#include <string>

#include "core/config/config_store.h"

namespace quarrow::config {

// Where the entry goes.
std::string autostart_entry_path();
// The entry's text (UTF-8): starts "quarrow --tray".
std::string autostart_entry();
// Writes the entry (write-then-rename) or removes it; a missing entry is
// already removed.
WriteResult set_autostart(bool on);
// Whether the entry is there.
bool autostart_on();

}  // namespace quarrow::config
