/*
 * Wires each disk-menu action to its command, enabling it and tying the connection to the browser
 * so Qt drops it when the browser is destroyed. Commands that act on one row read the browser's
 * last taken item when they fire, and do nothing when there is none. The description edit picks
 * the folder or file dialog by that item's kind.
 */
#include "gui/disk/dialog_commands.h"

#include "gui/common/qt_text.h"
#include "gui/disk/delete_commands.h"
#include "gui/disk/disk_browser.h"
#include "gui/disk/edit_file_dialog.h"
#include "gui/disk/folder_dialogs.h"
#include "gui/disk/password_dialog.h"
#include "gui/disk/share_link_dialog.h"

namespace quarrow::gui {
namespace {

// The row of the last right click, or nothing when none was selected.
std::optional<DialogTarget> clicked_target(const DiskView& view) {
  std::optional<disk::DiskItem> item = view.browser->clicked_item();
  if (!item) return std::nullopt;
  return DialogTarget{item->id, qs(item->name), item->folder};
}

// The action is enabled here, so an action is enabled exactly when a command is connected to it.
void on(QAction* action, QObject* context, std::function<void()> command) {
  action->setEnabled(true);
  QObject::connect(action, &QAction::triggered, context, std::move(command));
}

}  // namespace

void install_disk_commands(const DiskView& view, const DiskMenu& menu) {
  QObject* context = view.browser;
  // Each lambda holds its own copy of the view, so it does not depend on the caller's DiskView
  // outliving this call.
  on(menu.new_folder, context, [view] { open_new_folder_dialog(view); });
  on(menu.delete_folder, context, [view] { delete_clicked_folder(view); });
  on(menu.edit_description, context, [view] {
    if (auto target = clicked_target(view))
      target->folder ? open_edit_folder_dialog(view, *target) : open_edit_file_dialog(view, *target);
  });
  on(menu.set_password, context, [view] {
    if (auto target = clicked_target(view)) open_password_dialog(view, *target);
  });
  on(menu.delete_files, context, [view] { delete_selected_rows(view); });
  on(menu.share, context, [view] {
    if (auto target = clicked_target(view)) open_share_link_dialog(view, *target);
  });
}

}  // namespace quarrow::gui
