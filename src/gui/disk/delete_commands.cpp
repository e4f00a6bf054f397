#include "gui/disk/delete_commands.h"

#include <memory>
#include <vector>

#include "core/disk/disk_ops.h"
#include "gui/common/background.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/disk/disk_browser.h"
#include "gui/disk/disk_dialog.h"
#include "gui/disk/disk_menu.h"

namespace quarrow::gui {
namespace {

// Deletes the items one after another off the UI thread, showing each answer
// in the balloon tip as it comes, then refreshes the folder shown.
void delete_in_turn(DiskView view, std::shared_ptr<std::vector<disk::DiskItem>> items, size_t next,
                    CancelFlag cancel) {
  if (next >= items->size()) {
    view.browser->refresh();
    return;
  }
  const disk::DiskItem item = (*items)[next];
  run_in_background(
      view.browser, cancel,
      [item] { return ask_service([&item] { return item.folder ? disk::delete_folder(item.id) : disk::delete_file(item.id); }); },
      [view, items, next, cancel](TaskAnswer answer) {
        view.balloon(answer_message(answer, answer.text("zt") == "1"));
        delete_in_turn(view, items, next + 1, cancel);
      });
}

}  // namespace

void delete_selected_rows(const DiskView& view) {
  if (!view.browser->clicked_item()) return;
  auto items = std::make_shared<std::vector<disk::DiskItem>>(view.browser->selected_items());
  if (items->empty()) return;
  if (!ask_yes_no(view.window, delete_question(*items))) return;
  delete_in_turn(view, items, 0, make_cancel_flag());
}

void delete_clicked_folder(const DiskView& view) {
  std::optional<disk::DiskItem> folder = view.browser->clicked_item();
  if (!folder || !folder->folder) return;
  if (!ask_yes_no(view.window, delete_question({*folder}))) return;
  // The service's answer is said as "删除文件" says it: a refusal is not silent.
  run_in_background(
      view.browser, make_cancel_flag(),
      [id = folder->id] { return ask_service([&id] { return disk::delete_folder(id); }); },
      [view](TaskAnswer answer) {
        view.balloon(answer_message(answer, answer.text("zt") == "1"));
        view.browser->refresh();
      });
}

}  // namespace quarrow::gui
