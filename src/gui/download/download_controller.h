// The download queue of a main window: the rows, the run's status, the runner
// on a worker thread of its own, and what the runner asks of the desktop
// (clipboard, sound, its failure messages), carried out on the UI thread
// without the runner ever waiting for it.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/download/run_host.h"
#include "core/download/run_status.h"
#include "core/download/task_queue.h"
#include "gui/download/download_page.h"
#include "gui/download/task_list_model.h"

namespace quarrow::gui {

class DownloadController : public QObject, private download::RunHost {
  Q_OBJECT
 public:
  DownloadController(const DownloadPage& page, QObject* parent);
  ~DownloadController() override;

  download::TaskQueue& queue() { return queue_; }
  download::RunStatus& status() { return status_; }
  TaskListModel* download_model() const { return download_model_; }
  TaskListModel* completed_model() const { return completed_model_; }
  const DownloadPage& page() const { return page_; }

  // "开始任务": nothing when the list is empty or a run is on.
  void start();
  // "停止任务": true when a stop was requested.
  bool stop();
  // The window goes (exit, log-out, an expired session, SIGTERM): stops a run,
  // gives up its question, closes its message and joins the worker. Always.
  void shutdown();

 signals:
  // The rows shown changed in number (the tab captions follow).
  void counts_changed(int downloads, int completed);
  // A run has ended and its worker is joined.
  void run_finished(bool completed_all);

 private:
  // RunHost, called on the worker thread.
  void copy_to_clipboard(const Text& text) override;
  void completion_sound() override;
  void ask(std::shared_ptr<download::UserQuestion> question) override;
  bool resume_enabled() override;

  void show_question(const std::shared_ptr<download::UserQuestion>& question);
  void cancel_questions();
  void show_status();
  void join_worker();

  DownloadPage page_;
  download::TaskQueue queue_;
  download::RunStatus status_;
  TaskListModel* download_model_;
  TaskListModel* completed_model_;
  int status_watcher_ = 0;
  std::atomic<bool> status_posted_{false};

  std::thread worker_;
  std::atomic<bool> worker_done_{true};
  bool last_run_finished_ = false;
  std::mutex questions_mutex_;
  std::vector<std::shared_ptr<download::UserQuestion>> questions_;  // asked and not yet settled
  std::vector<QPointer<QMessageBox>> boxes_;
  std::atomic<bool> shut_down_{false};
};

}  // namespace quarrow::gui
