// ShareLinkDialog: the share link of a file or folder, to copy from.
#pragma once

#include <QPlainTextEdit>

#include "gui/disk/disk_dialog.h"
#include "core/share/share_texts.h"

namespace quarrow::gui {

class ShareLinkDialog : public DiskDialog {
  Q_OBJECT
 public:
  ShareLinkDialog(const DiskView& view, bool folder, const QString& share_text);
};

// Opens the dialog with the target's share text, or tells why not.
void open_share_link_dialog(const DiskView& view, const DialogTarget& target);

}  // namespace quarrow::gui
