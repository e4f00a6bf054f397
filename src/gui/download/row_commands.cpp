#include <vector>

#include "core/download/direct_link.h"
#include "core/download/task_records.h"
#include "core/text/file_ops.h"
#include "gui/common/background.h"
#include "gui/common/desktop_services.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "gui/download/download_commands.h"

namespace quarrow::gui {
namespace {

using download::kDirectColumn;
using download::kFolderColumn;
using download::kLinkColumn;
using download::kPasswordColumn;
using download::kProgressColumn;
using download::QueuedTask;
using download::TaskList;

// "复制文件外链": the link, followed by "密码:" and the password when there is one.
void copy_share_link(DownloadController& downloads, QTreeView* list) {
  std::optional<QueuedTask> task = clicked_task(list);
  if (!task) return;
  const Text& password = task->cells[kPasswordColumn];
  const Text& link = task->cells[kLinkColumn];
  set_clipboard_text(qs(password.empty() ? link : link + "密码:"_t + password));
  downloads.page().balloon(QString::fromUtf8("复制外链成功"));
  play_sound(Sound::kNotify);
}

// "复制文件直链": resolved afresh for a share link. A failure leaves the clipboard
// as it was and says why.
void copy_direct_link(DownloadController& downloads, QTreeView* list) {
  std::optional<QueuedTask> task = clicked_task(list);
  if (!task) return;
  struct Result {
    Text direct;
    Text error;
  };
  const download::TaskRow cells = task->cells;
  run_in_background(
      &downloads, make_cancel_flag(),
      [cells] {
        Result r;
        if (cells[kLinkColumn].empty()) {
          r.direct = cells[kDirectColumn];
        } else {
          Text name, size;
          r.direct = download::resolve_direct_link(cells[kLinkColumn], cells[kPasswordColumn], name, size, r.error);
        }
        return r;
      },
      [&downloads](Result r) {
        if (r.direct.empty()) {
          QString why = r.error.empty() ? QString() : "\n" + qs(r.error);
          downloads.page().balloon(QString::fromUtf8("获取直链失败") + why);
          return;
        }
        set_clipboard_text(qs(r.direct));
        downloads.page().balloon(QString::fromUtf8("复制直链成功，请尽快使用!"));
        play_sound(Sound::kNotify);
      });
}

// "打开文件位置": the file selected in its folder, else the folder.
void show_in_folder(QTreeView* list, bool completed) {
  std::optional<QueuedTask> task = clicked_task(list);
  if (!task) return;
  if (reveal_in_folder(qs(download::local_path_of(task->cells)))) return;
  if (completed) reveal_in_folder(qs(task->cells[kFolderColumn]));
  else explore_folder(qs(task->cells[kFolderColumn]));
}

// "打开文件" of the completed list.
void open_completed_file(QTreeView* list) {
  std::optional<QueuedTask> task = clicked_task(list);
  if (!task) return;
  const Text path = download::local_path_of(task->cells);
  if (util::file_exists(path)) open_file(qs(path));
  else show_message(nullptr, QString::fromUtf8("文件不存在！\r\n") + qs(path), QString::fromUtf8("信息："));
}

// The completed-list commands below take their rows, by identity, before they
// ask anything: while a question is up a run may insert a finished row at the
// top, and that row is neither deleted in their place nor cleared unseen.

// "删除文件" of the completed list: the row, and the local file when the user says so.
void delete_completed_row(DownloadController& downloads) {
  std::optional<QueuedTask> task = clicked_task(downloads.page().completed_list);
  if (!task) return;
  const Text path = download::local_path_of(task->cells);
  if (util::file_exists(path) &&
      ask_yes_no(downloads.page().window, QString::fromUtf8("是否删除本地缓存文件？\r\n") + qs(path),
                 QString::fromUtf8("删除提示"), QMessageBox::Question)) {
    downloads.queue().set_cell(TaskList::completed, task->id, kProgressColumn, "删除文件中"_t);
    util::remove_local_file(path);
  }
  downloads.queue().remove(TaskList::completed, task->id);
  play_sound(Sound::kDelete);
}

// "清空文件": every completed row there when the command began; one question
// decides for every local file.
void clear_completed(DownloadController& downloads) {
  download::TaskQueue& queue = downloads.queue();
  const std::vector<QueuedTask> tasks = queue.tasks(TaskList::completed);
  std::vector<download::TaskId> ids;
  bool asked = false, remove = false;
  for (const QueuedTask& task : tasks) {
    ids.push_back(task.id);
    queue.set_cell(TaskList::completed, task.id, kProgressColumn, "正在删除"_t);
    const Text path = download::local_path_of(task.cells);
    if (!asked && util::file_exists(path)) {
      remove = ask_yes_no(downloads.page().window, QString::fromUtf8("本地存在缓存文件，是否删除本地缓存文件？"),
                          QString::fromUtf8("删除提示"), QMessageBox::Question);
      asked = true;
    }
    if (remove && util::file_exists(path)) {
      queue.set_cell(TaskList::completed, task.id, kProgressColumn, "删除文件中"_t);
      util::remove_local_file(path);
    }
    queue.set_cell(TaskList::completed, task.id, kProgressColumn, "删除成功"_t);
  }
  play_sound(Sound::kDelete);
  queue.remove(TaskList::completed, ids);
}

// "下载文件" of the completed list: the file queued again, no duplicate check.
void queue_again(DownloadController& downloads) {
  std::optional<QueuedTask> task = clicked_task(downloads.page().completed_list);
  if (!task) return;
  download::TaskRow cells = task->cells;
  cells[kProgressColumn] = "等待下载"_t;
  downloads.queue().append(TaskList::download, cells);
}

}  // namespace

void install_row_commands(DownloadController& d) {
  QTreeView* downloads = d.page().download_list;
  QTreeView* completed = d.page().completed_list;
  const DownloadingMenu& m = d.page().downloading_menu;
  const CompletedMenu& c = d.page().completed_menu;
  QObject::connect(m.copy_link, &QAction::triggered, &d, [&d, downloads] { copy_share_link(d, downloads); });
  QObject::connect(m.copy_direct, &QAction::triggered, &d, [&d, downloads] { copy_direct_link(d, downloads); });
  QObject::connect(m.open_location, &QAction::triggered, &d, [downloads] { show_in_folder(downloads, false); });

  QObject::connect(c.open_file, &QAction::triggered, &d, [completed] { open_completed_file(completed); });
  QObject::connect(c.delete_file, &QAction::triggered, &d, [&d] { delete_completed_row(d); });
  QObject::connect(c.clear, &QAction::triggered, &d, [&d] { clear_completed(d); });
  QObject::connect(c.download_again, &QAction::triggered, &d, [&d] { queue_again(d); });
  QObject::connect(c.copy_link, &QAction::triggered, &d, [&d, completed] { copy_share_link(d, completed); });
  QObject::connect(c.copy_direct, &QAction::triggered, &d, [&d, completed] { copy_direct_link(d, completed); });
  QObject::connect(c.open_location, &QAction::triggered, &d, [completed] { show_in_folder(completed, true); });
  for (QAction* a : c.menu->actions()) a->setEnabled(true);
}

}  // namespace quarrow::gui
