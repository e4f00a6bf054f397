/*
 * Connects the download list's menu, keys, tray item and disk item to a DownloadController, and
 * sets up how both list views look. install_download_commands creates the controller, attaches
 * each model to its view and hooks the context menus, then installs the queue, row, task-limit and
 * key commands. Commands read the selection through selected_tasks and hand the engine task ids
 * rather than row numbers. update_downloading_menu recomputes the menu states on each popup,
 * selection change, model sync and key press. The lambdas capture the controller by reference and
 * use it as the connection context, so Qt disconnects them when the controller is destroyed.
 */
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include <algorithm>

#include "core/download/local_files.h"
#include "gui/common/key_commands.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"
#include "gui/download/download_commands.h"
#include "gui/download/progress_delegate.h"

namespace quarrow::gui {
namespace {

using download::Move;
using download::Task;
using download::TaskState;

// "删除任务": the selected tasks leave the list, those under way too; the
// question decides whether their partial files go with them.
void delete_tasks(DownloadController& downloads) {
  // An empty selection does nothing: no question, no sound.
  const std::vector<Task> tasks = selected_tasks(downloads.page().download_list);
  if (tasks.empty()) return;
  std::vector<const Task*> with_files;
  // Only tasks that own a partial file make the question appear. Without such tasks, delete_files
  // stays false.
  for (const Task& t : tasks)
    if (download::owns_partial_file(t)) with_files.push_back(&t);
  bool delete_files = false;
  if (!with_files.empty()) {
    // One such task shows its local path; several show only their count, for example "这 3 个任务".
    const QString question =
        with_files.size() == 1
            ? QString::fromUtf8("是否删除本地缓存文件？\r\n") + qs(download::local_path_of(*with_files[0]))
            : QString::fromUtf8("是否同时删除这 %1 个任务的本地缓存文件？").arg(with_files.size());
    delete_files = ask_yes_no(downloads.page().window, question, QString::fromUtf8("删除提示"), QMessageBox::Question);
  }
  // The tasks are removed whatever the answer; the answer decides only whether their partial files
  // are deleted too.
  downloads.engine().remove(ids_of(tasks), delete_files);
  play_sound(Sound::kDelete);
}

// The menu's items as they apply to the selection now.
void update_downloading_menu(DownloadController& downloads) {
  const DownloadingMenu& menu = downloads.page().downloading_menu;
  const std::vector<Task> selected = selected_tasks(downloads.page().download_list);
  auto any = [&](auto test) { return std::any_of(selected.begin(), selected.end(), test); };
  const bool some = !selected.empty();
  // A mixed selection of running and stopped tasks enables both 开始任务 and 暂停任务.
  menu.start->setEnabled(any([](const Task& t) { return !download::is_active(t.state); }));
  menu.pause->setEnabled(any([](const Task& t) { return download::is_active(t.state); }));
  menu.retry->setEnabled(any([](const Task& t) { return t.state == TaskState::failed; }));
  for (QAction* a : {menu.delete_task, menu.task_limit, menu.move_top, menu.move_up, menu.move_down, menu.move_bottom})
    a->setEnabled(some);
  // Link, direct-link and location commands work on exactly one task.
  for (QAction* a : {menu.copy_link, menu.copy_direct, menu.open_location}) a->setEnabled(selected.size() == 1);
  const download::EngineStats stats = downloads.engine().stats();
  const int rows = downloads.download_model()->rowCount();
  // For example, with 10 rows and 2 active, 3 waiting and 1 failed, 10 > 6, so the item is
  // enabled. When every row is active, waiting or failed, it is disabled.
  menu.start_all->setEnabled(rows > stats.active + stats.waiting + stats.failed);
  menu.pause_all->setEnabled(stats.running);
  menu.retry_failed->setEnabled(stats.failed > 0);
  menu.new_task->setEnabled(true);
}

// "新建任务": NewTaskWindow, whose ticked rows join the end of the download list.
void open_new_task(DownloadController& downloads) {
  // Without the callback the command does nothing.
  if (!downloads.page().open_new_task) return;
  // The window is unowned: the main window may be gone (log-out) when it hands its rows over.
  downloads.page().open_new_task([target = QPointer<DownloadController>(&downloads)](const std::vector<Task>& tasks) {
    if (!target) return;
    for (const Task& t : tasks) target->engine().add(t);
  });
}

// The downloads flag picks the download list's column layout; otherwise the completed list's
// layout is used.
void show_list(QTreeView* view, QAbstractItemModel* model, bool downloads) {
  view->setModel(model);
  view->setRootIsDecorated(false);
  view->setUniformRowHeights(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->setAllColumnsShowFocus(true);
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(TaskListModel::kName, QHeaderView::Stretch);
  for (int column : {int(TaskListModel::kNumber), int(TaskListModel::kSize)})
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  // Every change of a row measures the columns fitted to their contents: over
  // the rows shown, not a thousand rows of a long list at each progress step.
  header->setResizeContentsPrecision(0);
  // The completed list fits its time and count columns to their contents and gets a fixed folder
  // width.
  if (!downloads) {
    header->setSectionResizeMode(TaskListModel::kFinished, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TaskListModel::kDone, QHeaderView::ResizeToContents);
    view->setColumnWidth(TaskListModel::kFolder, 160);
    return;
  }
  const QFontMetrics metrics = view->fontMetrics();
  view->setColumnWidth(TaskListModel::kProgress, 120);
  // These widths are measured from sample strings in the view's current font, plus padding, so the
  // widest expected value fits.
  view->setColumnWidth(TaskListModel::kSpeed, metrics.horizontalAdvance("1023.9 MB/s") + 16);
  view->setColumnWidth(TaskListModel::kRemaining, metrics.horizontalAdvance("00:00:00") + 24);
  view->setColumnWidth(TaskListModel::kState, metrics.horizontalAdvance(QString::fromUtf8("重试 2/5，60 秒后")) + 16);
  // The delegate is parented to the view, so it lives and dies with it.
  view->setItemDelegateForColumn(TaskListModel::kProgress, new ProgressDelegate(view));
}

// Runs a menu command from a key, after the menu's states follow the selection.
void trigger(DownloadController& d, QAction* action) {
  // The menu states are refreshed first, so a key cannot run a command that the menu would show
  // disabled.
  update_downloading_menu(d);
  if (action->isEnabled()) action->trigger();
}

// Delete is "删除任务", Ctrl+V "新建任务" (with the clipboard) and
// Ctrl+Home, Ctrl+Up, Ctrl+Down, Ctrl+End move the selected tasks.
void install_download_list_keys(DownloadController& d) {
  const DownloadingMenu& menu = d.page().downloading_menu;
  show_key_in_menu(menu.delete_task, QKeySequence::Delete);
  show_key_in_menu(menu.new_task, QKeySequence::Paste);
  const std::pair<QKeySequence, QAction*> moves[] = {{QKeySequence(Qt::CTRL | Qt::Key_Home), menu.move_top},
                                                      {QKeySequence(Qt::CTRL | Qt::Key_Up), menu.move_up},
                                                      {QKeySequence(Qt::CTRL | Qt::Key_Down), menu.move_down},
                                                      {QKeySequence(Qt::CTRL | Qt::Key_End), menu.move_bottom}};
  KeyCommands& keys = key_commands(d.page().download_list);
  // Delete calls select_current_if_none on the list before going through trigger. Paste skips
  // trigger and opens the new-task window directly.
  keys.add(QKeySequence::Delete, [&d] {
    select_current_if_none(d.page().download_list);
    trigger(d, d.page().downloading_menu.delete_task);
  });
  keys.add(QKeySequence::Paste, [&d] { open_new_task(d); });
  for (const auto& [key, action] : moves) {
    show_key_in_menu(action, key);
    // action is copied into the lambda with an init-capture rather than captured as a structured
    // binding.
    keys.add(key, [&d, action = action] { trigger(d, action); });
  }
}

// The selected tasks, their ids taken now: the command acts on them whatever
// the list does meanwhile.
void on_selected(DownloadController& d, void (download::DownloadEngine::*command)(const std::vector<download::TaskId>&)) {
  (d.engine().*command)(ids_of(selected_tasks(d.page().download_list)));
}

// The ids are taken at the moment of the command, so the move applies to the tasks that were
// selected, whatever the rows do afterwards.
void move_selected(DownloadController& d, Move where) {
  d.engine().move(ids_of(selected_tasks(d.page().download_list)), where);
}

// Each connection uses the controller as its context, so it is dropped together with the
// controller.
void install_queue_menu(DownloadController& d) {
  const DownloadingMenu& m = d.page().downloading_menu;
  using E = download::DownloadEngine;
  QObject::connect(m.start, &QAction::triggered, &d, [&d] { on_selected(d, &E::start); });
  QObject::connect(m.pause, &QAction::triggered, &d, [&d] { on_selected(d, &E::pause); });
  QObject::connect(m.retry, &QAction::triggered, &d, [&d] { on_selected(d, &E::retry); });
  QObject::connect(m.delete_task, &QAction::triggered, &d, [&d] { delete_tasks(d); });
  QObject::connect(m.move_top, &QAction::triggered, &d, [&d] { move_selected(d, Move::top); });
  QObject::connect(m.move_up, &QAction::triggered, &d, [&d] { move_selected(d, Move::up); });
  QObject::connect(m.move_down, &QAction::triggered, &d, [&d] { move_selected(d, Move::down); });
  QObject::connect(m.move_bottom, &QAction::triggered, &d, [&d] { move_selected(d, Move::bottom); });
  QObject::connect(m.start_all, &QAction::triggered, &d, [&d] { d.engine().start_all(); });
  QObject::connect(m.pause_all, &QAction::triggered, &d, [&d] { d.engine().pause_all(); });
  QObject::connect(m.retry_failed, &QAction::triggered, &d, [&d] { d.engine().retry_failed(); });
  QObject::connect(m.new_task, &QAction::triggered, &d, [&d] { open_new_task(d); });
}

}  // namespace

// Returns empty when the view's model is not a TaskListModel or the view has no selection model.
std::vector<Task> selected_tasks(QTreeView* view) {
  auto* model = qobject_cast<TaskListModel*>(view->model());
  if (!model || !view->selectionModel()) return {};
  return model->tasks_at(view->selectionModel()->selectedRows());
}

// The ids keep the tasks' order, which is list order when the tasks come from selected_tasks.
std::vector<download::TaskId> ids_of(const std::vector<Task>& tasks) {
  std::vector<download::TaskId> ids;
  ids.reserve(tasks.size());
  for (const Task& t : tasks) ids.push_back(t.id);
  return ids;
}

// The controller keeps its own copy of page, and the lambdas below read d.page(), so they use that
// copy. Its QObject parent is parent.
DownloadController* install_download_commands(const DownloadPage& page, const config::Settings& settings,
                                              QObject* parent, std::shared_ptr<net::RateLimiter> limit) {
  auto* downloads = new DownloadController(page, settings, parent, std::move(limit));
  DownloadController& d = *downloads;
  show_list(page.download_list, downloads->download_model(), true);
  show_list(page.completed_list, downloads->completed_model(), false);

  // The click point comes in viewport coordinates and is mapped to global coordinates for popup.
  // The download menu's states are refreshed before it opens.
  QObject::connect(page.download_list, &QWidget::customContextMenuRequested, downloads, [&d](const QPoint& at) {
    update_downloading_menu(d);
    d.page().downloading_menu.menu->popup(d.page().download_list->viewport()->mapToGlobal(at));
  });
  // The completed menu opens without any state update.
  QObject::connect(page.completed_list, &QWidget::customContextMenuRequested, downloads, [&d](const QPoint& at) {
    d.page().completed_menu.menu->popup(d.page().completed_list->viewport()->mapToGlobal(at));
  });
  install_queue_menu(d);
  // The menu bar and the toolbar show these actions too: they follow the selection and the run.
  QObject::connect(page.download_list->selectionModel(), &QItemSelectionModel::selectionChanged, downloads,
                   [&d] { update_downloading_menu(d); });
  // A model sync changes task states and counts, so the menu states follow the run as well as the
  // selection.
  QObject::connect(downloads->download_model(), &TaskListModel::synced, downloads, [&d] { update_downloading_menu(d); });
  update_downloading_menu(d);
  // Both outside actions are enabled only here, once their commands are connected.
  page.tray_new_task->setEnabled(true);
  // The window is shown before the new-task window opens.
  QObject::connect(page.tray_new_task, &QAction::triggered, downloads, [&d] {
    if (d.page().show_window) d.page().show_window();
    open_new_task(d);
  });
  page.disk_download->setEnabled(true);
  QObject::connect(page.disk_download, &QAction::triggered, downloads, [&d] { queue_disk_files(d); });

  // These install their own connections on the same controller.
  install_row_commands(d);
  install_task_limit_command(d);
  install_download_list_keys(d);
  return downloads;
}

}  // namespace quarrow::gui
