// The upload's part of the main window: the disk menu's "上传文件" and the disk
// list as a drop target for files to upload.
#pragma once

#include <QAbstractItemView>
#include <QAction>

#include "gui/upload/upload_window.h"

namespace quarrow::gui {

void install_upload_commands(const UploadTarget& target, QAction* upload_item, QAbstractItemView* disk_list);

}  // namespace quarrow::gui
