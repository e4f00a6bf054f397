// The download engine of a main window, with the models of its two lists, its
// status bar and what the desktop does when tasks arrive and runs end. The
// engine never waits on the UI thread; its news reaches this object through
// queued calls.
#pragma once

#include <QObject>

#include <memory>

#include "core/config/settings.h"
#include "core/download/engine.h"
#include "core/download/folder_walk.h"
#include "core/net/rate_limiter.h"
#include "gui/download/download_page.h"
#include "gui/download/task_list_model.h"

namespace quarrow::gui {

class DownloadController : public QObject {
  Q_OBJECT
 public:
  // The engine's transfers take their bytes from `limit` when one is given.
  DownloadController(const DownloadPage& page, const config::Settings& settings, QObject* parent,
                     std::shared_ptr<net::RateLimiter> limit = nullptr);
  ~DownloadController() override;

  download::DownloadEngine& engine() { return *engine_; }
  TaskListModel* download_model() const { return download_model_; }
  TaskListModel* completed_model() const { return completed_model_; }
  const DownloadPage& page() const { return page_; }
  // The settings as the window last gave them.
  const config::Settings& settings() const { return settings_; }

  // The disk folder's whole tree into the save folder: its files join the
  // download list as its folders are listed, on a thread of their own.
  void download_folder(const Text& folder_id, const Text& name, const Text& save_folder);
  // A folder walk is under way or waiting.
  bool walking_folders() const;

  // The settings changed: the engine follows at once.
  void apply_settings(const config::Settings& settings);
  // The window goes (exit, log-out, an expired session, SIGTERM): every
  // transfer ends at once, keeping its task as it was for the next start.
  void shutdown();

 signals:
  // The rows shown changed in number (the tab captions follow).
  void counts_changed(int downloads, int completed);
  // A run has ended: every task that was queued or running has arrived, failed or been paused.
  void run_finished(const download::RunSummary& summary);
  // Something of a folder being downloaded was left out (said in the balloon too).
  void folder_skipped(const QString& what);

 private:
  void show_status();

  DownloadPage page_;
  config::Settings settings_;
  std::shared_ptr<net::RateLimiter> limit_;  // outlives the engine
  std::unique_ptr<download::DownloadEngine> engine_;
  std::unique_ptr<download::FolderWalker> walker_;
  TaskListModel* download_model_;
  TaskListModel* completed_model_;
  bool shut_down_ = false;
};

}  // namespace quarrow::gui
