// The disk menu's commands: the file and folder dialogs and the deletes.
#pragma once

#include "gui/disk/disk_menu.h"
#include "gui/disk/disk_view.h"

namespace quarrow::gui {

void install_disk_commands(const DiskView& view, const DiskMenu& menu);

}  // namespace quarrow::gui
