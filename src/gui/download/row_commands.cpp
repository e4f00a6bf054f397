#include <vector>

#include "core/download/direct_link.h"
#include "core/text/file_ops.h"
#include "gui/common/background.h"
#include "gui/common/desktop_services.h"
#include "gui/common/key_commands.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "gui/download/download_commands.h"

namespace quarrow::gui {
namespace {

using download::Task;

// The one selected task; nothing when none or several are.
std::optional<Task> single_task(QTreeView* list) {
  std::vector<Task> tasks = selected_tasks(list);
  if (tasks.size() != 1) return std::nullopt;
  return tasks.front();
}

// "复制文件外链": the link, followed by "密码:" and the password when there is one.
void copy_share_link(DownloadController& downloads, QTreeView* list) {
  std::optional<Task> task = single_task(list);
  if (!task) return;
  set_clipboard_text(qs(task->password.empty() ? task->link : task->link + "密码:"_t + task->password));
  downloads.page().balloon(QString::fromUtf8("复制外链成功"));
  play_sound(Sound::kNotify);
}

// "复制文件直链": resolved afresh for a share link. A failure leaves the clipboard
// as it was and says why.
void copy_direct_link(DownloadController& downloads, QTreeView* list) {
  std::optional<Task> task = single_task(list);
  if (!task) return;
  struct Result {
    Text direct;
    Text error;
  };
  run_in_background(
      &downloads, make_cancel_flag(),
      [task = *task] {
        Result r;
        if (task.link.empty()) {
          r.direct = task.direct;
        } else {
          Text name, size;
          r.direct = download::resolve_direct_link(task.link, task.password, name, size, r.error);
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
  std::optional<Task> task = single_task(list);
  if (!task) return;
  if (reveal_in_folder(qs(download::local_path_of(*task)))) return;
  if (completed) reveal_in_folder(qs(task->folder));
  else explore_folder(qs(task->folder));
}

// "打开文件" of the completed list.
void open_completed_file(QTreeView* list) {
  std::optional<Task> task = single_task(list);
  if (!task) return;
  const Text path = download::local_path_of(*task);
  if (util::file_exists(path)) open_file(qs(path));
  else show_message(nullptr, QString::fromUtf8("文件不存在！\r\n") + qs(path), QString::fromUtf8("信息："));
}

// The completed-list commands take their rows, by identity, before they ask
// anything: while a question is up a task may arrive at the top, and it is
// neither deleted in their place nor cleared unseen.

// Whether the files of these finished tasks go with their rows; one row's
// question names its file unless `always_several` says otherwise.
bool ask_delete_files(DownloadController& downloads, const std::vector<Task>& tasks, const QString& several,
                      bool always_several = false) {
  std::vector<const Task*> present;
  for (const Task& t : tasks)
    if (util::file_exists(download::local_path_of(t))) present.push_back(&t);
  if (present.empty()) return false;
  const QString question = present.size() == 1 && tasks.size() == 1 && !always_several
                               ? QString::fromUtf8("是否删除本地缓存文件？\r\n") + qs(download::local_path_of(*present[0]))
                               : several;
  return ask_yes_no(downloads.page().window, question, QString::fromUtf8("删除提示"), QMessageBox::Question);
}

// "删除文件" of the completed list: the rows, and each row's own file when the user says so.
void delete_completed_rows(DownloadController& downloads) {
  const std::vector<Task> tasks = selected_tasks(downloads.page().completed_list);
  if (tasks.empty()) return;
  const bool files = ask_delete_files(downloads, tasks,
                                      QString::fromUtf8("是否同时删除这 %1 个文件？").arg(tasks.size()));
  downloads.engine().remove(ids_of(tasks), files);
  play_sound(Sound::kDelete);
}

// "清空文件": every completed row there when the command began; one question
// decides for every local file.
void clear_completed(DownloadController& downloads) {
  const std::vector<Task> tasks = downloads.engine().tasks(download::TaskList::completed);
  if (tasks.empty()) return;
  const bool files =
      ask_delete_files(downloads, tasks, QString::fromUtf8("本地存在缓存文件，是否删除本地缓存文件？"), true);
  downloads.engine().remove(ids_of(tasks), files);
  play_sound(Sound::kDelete);
}

// "下载文件" of the completed list: each file queued again, no duplicate check.
void queue_again(DownloadController& downloads) {
  for (const Task& done : selected_tasks(downloads.page().completed_list))
    downloads.engine().add(
        download::new_task(done.name, done.size_text, done.link, done.password, done.folder, done.direct));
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
  QObject::connect(c.delete_file, &QAction::triggered, &d, [&d] { delete_completed_rows(d); });
  QObject::connect(c.clear, &QAction::triggered, &d, [&d] { clear_completed(d); });
  QObject::connect(c.download_again, &QAction::triggered, &d, [&d] { queue_again(d); });
  QObject::connect(c.copy_link, &QAction::triggered, &d, [&d, completed] { copy_share_link(d, completed); });
  QObject::connect(c.copy_direct, &QAction::triggered, &d, [&d, completed] { copy_direct_link(d, completed); });
  QObject::connect(c.open_location, &QAction::triggered, &d, [completed] { show_in_folder(completed, true); });
  for (QAction* a : c.menu->actions()) a->setEnabled(true);
  // A finished file opens as a file manager's does: a double click or Enter;
  // Ctrl+Enter shows it in its folder.
  QObject::connect(completed, &QAbstractItemView::doubleClicked, &d, [completed] { open_completed_file(completed); });
  KeyCommands& keys = key_commands(completed);
  for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    keys.add(QKeySequence(enter), [completed] {
      select_current_if_none(completed);
      open_completed_file(completed);
    });
    keys.add(QKeySequence(Qt::CTRL | enter), [completed] {
      select_current_if_none(completed);
      show_in_folder(completed, true);
    });
  }
  keys.add(QKeySequence::Delete, [&d, completed] {
    select_current_if_none(completed);
    delete_completed_rows(d);
  });
  show_key_in_menu(c.delete_file, QKeySequence::Delete);
  show_key_in_menu(c.open_file, QKeySequence(Qt::Key_Return));
  show_key_in_menu(c.open_location, QKeySequence(Qt::CTRL | Qt::Key_Return));
}

}  // namespace quarrow::gui
