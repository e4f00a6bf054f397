// The disk menu's "删除文件" (every selected row, files and folders) and
// "删除文件夹" (the folder of the clicked row). Both take what they delete
// before they ask, so a refresh while the question is up changes nothing.
#pragma once

#include "gui/disk/disk_view.h"

namespace quarrow::gui {

void delete_selected_rows(const DiskView& view);
void delete_clicked_folder(const DiskView& view);

}  // namespace quarrow::gui
