#include <QFile>
#include <QHeaderView>
#include <QPointer>

#include "core/download/partial_file.h"
#include "core/download/runner.h"
#include "core/download/task_records.h"
#include "core/state/download_state.h"
#include "core/state/settings.h"
#include "core/text/file_ops.h"
#include "gui/common/key_commands.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "gui/download/download_commands.h"
#include "gui/download/progress_delegate.h"

namespace quarrow::gui {
namespace {

using download::kFolderColumn;
using download::kNameColumn;
using download::TaskList;

// The file at `path` is the partial file of this row's task: its record names
// the task's share link (or, without one, its direct URL).
bool own_partial_file(const download::TaskRow& cells, const Text& path) {
  const Text key = download::task_key(cells);
  std::optional<download::PartialRecord> record = download::read_record(path);
  return record && !key.empty() && record->link == key;
}

// "删除任务": refused while a run is on; asks about the local file first. The
// task is the one clicked, whatever happens to the rows while the question is up.
void delete_task(DownloadController& downloads) {
  const DownloadPage& page = downloads.page();
  std::optional<download::QueuedTask> task = clicked_task(page.download_list);
  if (!task) return;
  if (download::download_run_active()) {
    show_message(page.window, QString::fromUtf8("正在下载任务中，请先停止！"), QString::fromUtf8("提示"),
                 QMessageBox::Warning);
    return;
  }
  const Text path = download::local_path_of(task->cells);
  // Only the task's own partial file is offered for deletion: a file of that
  // name without the task's record is the user's, or a finished download.
  if (!task->cells[kNameColumn].empty() && util::file_exists(path) && own_partial_file(task->cells, path) &&
      ask_yes_no(page.window, QString::fromUtf8("是否删除本地缓存文件？\r\n") + qs(path), QString::fromUtf8("删除提示"),
                 QMessageBox::Question)) {
    util::remove_local_file(path);
    download::remove_record(path);
  }
  downloads.queue().remove(TaskList::download, task->id);
  play_sound(Sound::kDelete);
}

// The menu's items as they apply now: an empty list offers only "新建任务".
void update_downloading_menu(DownloadController& downloads) {
  const DownloadingMenu& menu = downloads.page().downloading_menu;
  const bool empty = downloads.download_model()->rowCount() == 0;
  const bool running = download::download_run_active();
  const bool stopping = state::download_state().stop_requested.load();
  for (QAction* a : {menu.delete_task, menu.copy_link, menu.copy_direct, menu.open_location}) a->setEnabled(!empty);
  menu.start->setEnabled(!empty && !running);
  menu.stop->setEnabled(!empty && running && !stopping);
  menu.new_task->setEnabled(true);
}

// "新建任务": NewTaskWindow, whose ticked rows join the end of the download list.
void open_new_task(DownloadController& downloads) {
  if (!downloads.page().open_new_task) return;
  // The window is unowned: the main window may be gone (log-out) when it hands its rows over.
  downloads.page().open_new_task([target = QPointer<DownloadController>(&downloads)](
                                     const std::vector<download::TaskRow>& rows) {
    if (!target) return;
    for (const download::TaskRow& row : rows) target->queue().append(TaskList::download, row);
  });
}

void show_list(QTreeView* view, QAbstractItemModel* model) {
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->setAllColumnsShowFocus(true);
  // Number, name, size and progress show; the link, password, folder and
  // direct link stay in the row for the commands.
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(download::kNameColumn, QHeaderView::Stretch);
  for (int column : {download::kNumberColumn, download::kSizeColumn})
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  view->setColumnWidth(download::kProgressColumn, 120);
  for (int column = download::kLinkColumn; column <= download::kDirectColumn; ++column) view->setColumnHidden(column, true);
  view->setItemDelegateForColumn(download::kProgressColumn, new ProgressDelegate(view));
}

// Delete is "删除任务" and Ctrl+V "新建任务" (with the clipboard) in the download list.
void install_download_list_keys(DownloadController& d) {
  const DownloadingMenu& menu = d.page().downloading_menu;
  show_key_in_menu(menu.delete_task, QKeySequence::Delete);
  show_key_in_menu(menu.new_task, QKeySequence::Paste);
  KeyCommands& keys = key_commands(d.page().download_list);
  keys.add(QKeySequence::Delete, [&d] {
    update_downloading_menu(d);
    if (d.page().downloading_menu.delete_task->isEnabled()) d.page().downloading_menu.delete_task->trigger();
  });
  keys.add(QKeySequence::Paste, [&d] { open_new_task(d); });
}

}  // namespace

std::optional<download::QueuedTask> clicked_task(QTreeView* view) {
  auto* model = qobject_cast<TaskListModel*>(view->model());
  if (!model || !view->selectionModel()) return std::nullopt;
  const QModelIndexList rows = view->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const download::QueuedTask* task = model->task_at(rows.first().row());
  if (!task) return std::nullopt;
  return *task;
}

DownloadController* install_download_commands(const DownloadPage& page, QObject* parent) {
  auto* downloads = new DownloadController(page, parent);
  DownloadController& d = *downloads;
  show_list(page.download_list, downloads->download_model());
  show_list(page.completed_list, downloads->completed_model());

  const DownloadingMenu& menu = page.downloading_menu;
  QObject::connect(page.download_list, &QWidget::customContextMenuRequested, downloads, [&d](const QPoint& at) {
    update_downloading_menu(d);
    d.page().downloading_menu.menu->popup(d.page().download_list->viewport()->mapToGlobal(at));
  });
  QObject::connect(page.completed_list, &QWidget::customContextMenuRequested, downloads, [&d](const QPoint& at) {
    d.page().completed_menu.menu->popup(d.page().completed_list->viewport()->mapToGlobal(at));
  });
  QObject::connect(menu.start, &QAction::triggered, downloads, [&d] { d.start(); });
  QObject::connect(menu.stop, &QAction::triggered, downloads, [&d] {
    if (!d.stop()) return;
    d.page().downloading_menu.start->setEnabled(false);
    d.page().downloading_menu.stop->setEnabled(false);
  });
  QObject::connect(menu.delete_task, &QAction::triggered, downloads, [&d] { delete_task(d); });
  QObject::connect(menu.new_task, &QAction::triggered, downloads, [&d] { open_new_task(d); });
  page.tray_new_task->setEnabled(true);
  QObject::connect(page.tray_new_task, &QAction::triggered, downloads, [&d] {
    if (d.page().show_window) d.page().show_window();
    open_new_task(d);
  });
  page.disk_download->setEnabled(true);
  QObject::connect(page.disk_download, &QAction::triggered, downloads, [&d] { queue_disk_files(d); });

  install_row_commands(d);
  install_download_list_keys(d);
  return downloads;
}

}  // namespace quarrow::gui
