#include <memory>
#include <vector>

#include "core/config/run_dir.h"
#include "core/disk/disk_ops.h"
#include "core/download/ke_suffix.h"
#include "core/download/task.h"
#include "core/text/file_ops.h"
#include "core/text/json_doc.h"
#include "core/text/text_search.h"
#include "gui/common/background.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "gui/download/download_commands.h"

namespace quarrow::gui {
namespace {

using download::TaskList;

// A task for this share link waits in the download list already.
bool queued_already(DownloadController& downloads, const Text& link) {
  for (const download::Task& t : downloads.engine().tasks(TaskList::download))
    if (util::contains(t.link, link, true)) return true;
  return false;
}

// The save folder of the tasks, or nothing when the user cancelled or chose a
// place that cannot hold files.
std::optional<Text> choose_save_folder(DownloadController& downloads) {
  const DownloadPage& page = downloads.page();
  const Text fallback = config::default_download_dir();
  const config::Settings& settings = downloads.settings();
  if (settings.fixed_dir) {
    Text folder = settings.fixed_folder;
    if (folder.empty() || (!util::is_folder(folder) && !util::ensure_folder(folder))) {
      folder = fallback;
      if (page.fixed_folder_changed) page.fixed_folder_changed(folder);
      util::ensure_folder(folder);
    }
    return folder;
  }
  QString chosen = page.pick_folder ? page.pick_folder() : QString();
  if (chosen.isEmpty()) return std::nullopt;
  Text folder = util::with_trailing_slash(tx(chosen));
  if (!util::is_folder(folder)) {
    show_message(page.window, QString::fromUtf8("该位置不能进行保存\r\n") + qs(folder));
    return std::nullopt;
  }
  return folder;
}

void fail_file(DownloadController& downloads, const Text& name, const QString& why) {
  show_message(downloads.page().window, QString::fromUtf8("下载\"") + qs(name) + QString::fromUtf8("\"失败！\r\n") + why,
               QString::fromUtf8("提示"), QMessageBox::Warning);
}

// Asks the service for each file's share link in turn, appending a task per file.
void queue_in_turn(DownloadController& downloads, std::shared_ptr<std::vector<disk::DiskItem>> files, size_t next,
                   const Text& folder) {
  while (next < files->size() && (*files)[next].folder) ++next;  // folders are skipped without a word
  if (next >= files->size()) {
    play_sound(Sound::kNotify);
    return;
  }
  const disk::DiskItem file = (*files)[next];
  run_in_background(
      &downloads, make_cancel_flag(), [id = file.id] { return disk::get_file_share_info(id); },
      [&downloads, files, next, folder, file](Text answer) {
        util::JsonDoc info;
        if (!info.parse(answer)) {
          fail_file(downloads, file.name, QString::fromUtf8("获取文件信息失败"));
        } else if (info.get_text("zt") != "1") {
          fail_file(downloads, file.name, qs(info.get_text("info")));
        } else {
          Text password = info.get_text("info.onof") == "0" ? Text() : info.get_text("info.pwd");
          Text link = info.get_text("info['is_newd']") + "/" + info.get_text("info['f_id']");
          if (!queued_already(downloads, link))
            downloads.engine().add(download::new_task(file.name, "等待计算"_t, link, password, folder));
        }
        queue_in_turn(downloads, files, next + 1, folder);
      });
}

}  // namespace

void queue_disk_files(DownloadController& downloads) {
  if (!downloads.page().disk_selection) return;
  // What is selected now is what gets queued, whatever the list shows by the
  // time the folder is chosen.
  std::optional<DiskSelection> selection = downloads.page().disk_selection();
  if (!selection) return;
  auto files = std::make_shared<std::vector<disk::DiskItem>>(selection->selected);
  if (downloads.settings().smart_ke)
    for (disk::DiskItem& f : *files)
      if (!f.folder) f.name = download::strip_ke_suffix(f.name);
  std::optional<Text> folder = choose_save_folder(downloads);
  if (!folder) return;
  // A folder comes down whole, its tree below the save folder.
  for (const disk::DiskItem& f : *files)
    if (f.folder) downloads.download_folder(f.id, f.name, *folder);
  queue_in_turn(downloads, files, 0, *folder);
}

}  // namespace quarrow::gui
