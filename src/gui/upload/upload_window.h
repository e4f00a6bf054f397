// UploadWindow: the upload queue in a window of its own. Files come from its
// "添加文件" button or are dropped on it or on MainWindow's disk list; each row
// goes to the folder MainWindow showed when the row was added. "开始上传" runs
// the queue on a worker thread, which reports to the window through queued
// calls only, so the window can always stop and wait for it.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/net/rate_limiter.h"
#include "core/upload/upload_queue.h"
#include "core/text/text.h"

class QMimeData;

namespace quarrow::gui {

// Where the upload window sends its files: the folder the main window shows
// when a row is added, refreshed after a run. The window closes with `owner`.
struct UploadTarget {
  QObject* owner = nullptr;
  std::function<Text()> folder_id;
  std::function<void()> refresh;
  // A run came to its end (not stopped).
  std::function<void()> run_finished;
  // Every byte sent is taken from it (the program's upload limit) when there is one.
  std::shared_ptr<net::RateLimiter> limit;
  // Files sent at once (同时上传); 1 without it.
  std::function<int()> jobs;
};

// The local files among dropped data, joined by CR LF; "" when there are none.
Text dropped_paths(const QMimeData* data);
// Whether dropped data holds local files.
bool holds_local_files(const QMimeData* data);

// The file dialog's filters of "label|pattern|…": "所有文件(*.*)|*.*" gives "所有文件 (*)".
QStringList file_dialog_filters(const QString& filter);
// The open-file dialog with several files allowed: the chosen full paths
// joined by CR LF, "" when cancelled. `filter` is "label|pattern|label|pattern…".
Text pick_files_dialog(QWidget* owner, const QString& title, const QString& filter);

class UploadWindow : public QWidget {
  Q_OBJECT
 public:
  // Unowned and modeless; it deletes itself when closed. Without a target the
  // files go to the root folder.
  explicit UploadWindow(UploadTarget target = {});
  ~UploadWindow() override;

  // The one open upload window, or null.
  static UploadWindow* current();
  // Shows the open window, or a new one, in front.
  static UploadWindow* open(const UploadTarget& target);

  // Appends a row per acceptable file of the CR LF-separated paths, and for a
  // folder a row per folder and file of its tree (those the service cannot
  // take with their refusal at once).
  void add_upload_files(const Text& paths);
  // "开始上传": nothing while a run is on.
  void start_upload();
  bool running() const { return worker_.joinable(); }

  QTreeWidget* upload_list() const { return list_; }
  QPushButton* add_button() const { return add_button_; }
  QPushButton* add_folder_button() const { return add_folder_button_; }
  QPushButton* start_button() const { return start_button_; }

  // Chooses the files of "添加文件"; tests replace it.
  static std::function<Text(QWidget* owner, const QString& title, const QString& filter)> pick_files;
  // Chooses the folder of "添加文件夹" ("" when cancelled); tests replace it.
  static std::function<Text(QWidget* owner, const QString& title)> pick_folder;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class Rows;

  Text destination_folder() const;
  void show_state(int row, const Text& state);
  void run_finished();
  // Ends the run at its next safe point and waits for the worker.
  void stop_worker();

  UploadTarget target_;
  QPointer<QObject> owner_;
  QPushButton* add_button_;
  QPushButton* add_folder_button_;
  QPushButton* start_button_;
  QTreeWidget* list_;
  std::unique_ptr<Rows> rows_;
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

}  // namespace quarrow::gui
