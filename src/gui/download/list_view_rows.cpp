/*
 * Adapts the main window's QTreeWidget lists, status bar and menu to the runner's TaskRows and
 * RunnerHost interfaces. Each method routes its widget work through a call helper that hands it to
 * ui::on_ui_thread and skips it once close has been called or the window pointer is null. Rows
 * pass in both directions as eight text cells, converted between Text and QString with qs and tx.
 */
#include "gui/download/list_view_rows.h"

#include <QAction>

#include "gui/common/background.h"
#include "gui/common/desktop_services.h"
#include "gui/app/main_window.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "core/state/settings.h"
#include "gui/common/sounds.h"

namespace quarrow::download {

using ui::qs;
using ui::tx;

// closed_ is checked twice: before the work is handed over, and again on the UI thread, because
// close can come in between. A skipped call returns a value-initialised R, so after close a count
// is 0 and a row is all empty.
template <typename F>
auto ListViewRows::call(F f) -> decltype(f()) {
  using R = decltype(f());
  if (closed_) return R{};
  return ui::on_ui_thread([this, &f]() -> R {
    if (closed_ || !main_) return R{};
    return f();
  });
}

ListViewRows::ListViewRows(ui::MainWindow* main) : main_(main) {}

// A row past the end gives an all-empty TaskRow. Exactly columns 0 to 7 are read.
TaskRow ListViewRows::cells_of(QTreeWidget* list, int row) {
  TaskRow cells;
  QTreeWidgetItem* item = list->topLevelItem(row);
  if (!item) return cells;
  for (int c = 0; c < 8; ++c) cells[c] = tx(item->text(c));
  return cells;
}

void ListViewRows::append_row(QTreeWidget* list, const TaskRow& cells) {
  auto* item = new QTreeWidgetItem;
  for (int c = 0; c < 8; ++c) item->setText(c, qs(cells[c]));
  list->addTopLevelItem(item);
}

// Reads the count on the UI thread and returns 0 once the object is closed.
int ListViewRows::download_count() { return call([this] { return main_->download_list()->topLevelItemCount(); }); }

TaskRow ListViewRows::download_row(int row) { return call([this, row] { return cells_of(main_->download_list(), row); }); }

void ListViewRows::set_download_cell(int row, int column, const Text& text) {
  // These lambdas return 0 only so that call can deduce a return type. A row that does not exist
  // is left alone.
  call([&] {
    if (QTreeWidgetItem* item = main_->download_list()->topLevelItem(row)) item->setText(column, qs(text));
    return 0;
  });
}

void ListViewRows::remove_download_row(int row) {
  call([&] {
    // takeTopLevelItem gives null for a row out of range, and deleting null does nothing, so a bad
    // row removes nothing.
    delete main_->download_list()->takeTopLevelItem(row);
    return 0;
  });
}

int ListViewRows::completed_count() { return call([this] { return main_->completed_list()->topLevelItemCount(); }); }

TaskRow ListViewRows::completed_row(int row) {
  return call([this, row] { return cells_of(main_->completed_list(), row); });
}

// The item is built on the UI thread and placed at the given row.
void ListViewRows::insert_completed_row(int row, const TaskRow& cells) {
  call([&] {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < 8; ++c) item->setText(c, qs(cells[c]));
    main_->completed_list()->insertTopLevelItem(row, item);
    return 0;
  });
}

void ListViewRows::set_completed_cell(int row, int column, const Text& text) {
  call([&] {
    if (QTreeWidgetItem* item = main_->completed_list()->topLevelItem(row)) item->setText(column, qs(text));
    return 0;
  });
}

// The same double check on closed_ as ListViewRows::call, but with no result.
template <typename F>
void DesktopRunnerHost::call(F f) {
  if (closed_) return;
  ui::on_ui_thread([this, &f] {
    if (!closed_ && main_) f();
  });
}

DesktopRunnerHost::DesktopRunnerHost(ui::MainWindow* main) : main_(main) {}

void DesktopRunnerHost::set_status(int part, const Text& text, const Text& tooltip) {
  call([&] { main_->status_bar()->set_part(part, qs(text), qs(tooltip)); });
}

void DesktopRunnerHost::show_failure_and_wait(const Text& message) {
  // No owner and no icon; the runner waits until it is closed.
  call([&] { ui::show_message(nullptr, qs(message), QString::fromUtf8("信息："), QMessageBox::NoIcon); });
}

void DesktopRunnerHost::set_clipboard(const Text& text) { call([&] { ui::set_clipboard_text(qs(text)); }); }

// Calls play_sound directly instead of going through call, so the sound plays even after close.
void DesktopRunnerHost::play_completion_sound() { ui::play_sound(ui::Sound::kCompletion); }

void DesktopRunnerHost::row_counts_changed() { call([&] { main_->set_tab_captions(); }); }

// Each action is looked up by object name in the download menu and left alone when none has that
// name.
void DesktopRunnerHost::set_running(bool running) {
  call([&] {
    QMenu* menu = main_->downloading_menu();
    if (auto* start = menu->findChild<QAction*>(QString::fromUtf8("开始任务"))) start->setEnabled(!running);
    if (auto* stop = menu->findChild<QAction*>(QString::fromUtf8("停止任务"))) stop->setEnabled(running);
  });
}

// Any nonzero resume_enabled counts as on. The value is read directly, not on the UI thread.
bool DesktopRunnerHost::resume_enabled() { return ui::settings().resume_enabled != 0; }

}  // namespace quarrow::download
