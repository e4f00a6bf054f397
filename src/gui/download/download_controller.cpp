/*
 * Builds and owns one download engine together with the two list models that watch it, and turns
 * the engine's news into signals and status-bar text on the UI thread. The constructor makes the
 * engine first, then the models over it, and hooks both models' synced signals so that every
 * change refreshes the tab counts and the status bar. Run-finished news from the engine is posted
 * to qApp behind a guarded pointer, so it is acted on only while this object still exists. Folder
 * walks are created on first use and feed their files straight into the engine. Teardown runs
 * shutdown first, then deletes the models, and only then lets the engine member go.
 */
#include "gui/download/download_controller.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "core/download/task_fetch.h"
#include "core/text/size_text.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"

namespace quarrow::gui {

// engine_ receives limit_.get() after limit_ has taken the pointer; this works only because limit_
// is declared before engine_, and the shared_ptr keeps the limiter alive for as long as the
// engine.
DownloadController::DownloadController(const DownloadPage& page, const config::Settings& settings, QObject* parent,
                                       std::shared_ptr<net::RateLimiter> limit)
    : QObject(parent),
      page_(page),
      settings_(settings),
      limit_(std::move(limit)),
      engine_(std::make_unique<download::DownloadEngine>(download::fetch_task, download::options_from(settings),
                                                         limit_.get())) {
  download_model_ = new TaskListModel(*engine_, download::TaskList::download, this);
  completed_model_ = new TaskListModel(*engine_, download::TaskList::completed, this);
  // Both models use the same lambda, so a change in either list emits both row counts and redraws
  // the status bar.
  auto counts = [this] {
    emit counts_changed(download_model_->rowCount(), completed_model_->rowCount());
    show_status();
  };
  connect(download_model_, &TaskListModel::synced, this, counts);
  connect(completed_model_, &TaskListModel::synced, this, counts);
  // Told on the engine's thread; carried out here, while this object lives.
  QPointer<DownloadController> self(this);
  engine_->on_arrival([](const download::Task&) { play_sound(Sound::kCompletion); });
  // The summary is captured by value, so the queued lambda still has it after the engine's
  // callback has returned; the QPointer drops the signal if the controller was deleted before the
  // call ran.
  engine_->on_run_finished([self](const download::RunSummary& summary) {
    QMetaObject::invokeMethod(
        qApp, [self, summary] { if (self) emit self->run_finished(summary); }, Qt::QueuedConnection);
  });
  show_status();
}

// The models are children of this object, but QObject would delete them only after the engine
// member is gone. Deleting them here keeps the engine alive while they detach. Setting them to
// null afterwards makes show_status, which tests download_model_, do nothing.
DownloadController::~DownloadController() {
  shutdown();
  // The models watch the engine: they go before it does.
  delete download_model_;
  delete completed_model_;
  download_model_ = completed_model_ = nullptr;
}

// Does nothing after shutdown. The walker is built on the first call and reused afterwards; its
// skip messages hop to the UI thread before they reach the balloon and folder_skipped.
void DownloadController::download_folder(const Text& folder_id, const Text& name, const Text& save_folder) {
  if (shut_down_) return;
  if (!walker_) {
    QPointer<DownloadController> self(this);
    download::DownloadEngine* engine = engine_.get();
    // The walker goes before the engine (shutdown), so its files always find it.
    walker_ = std::make_unique<download::FolderWalker>(download::FolderWalkCalls{
        [engine](download::Task task) { engine->add(std::move(task)); },
        [self](const Text& what) {
          QMetaObject::invokeMethod(
              qApp,
              [self, what = qs(what)] {
                if (!self) return;
                if (self->page_.balloon) self->page_.balloon(what);
                emit self->folder_skipped(what);
              },
              Qt::QueuedConnection);
        }});
  }
  // Passes the current settings_.smart_ke, so a walk started after apply_settings uses the new
  // value.
  walker_->walk(folder_id, name, save_folder, settings_.smart_ke);
}

// False before the first walk, because walker_ is still null.
bool DownloadController::walking_folders() const { return walker_ && walker_->busy(); }

void DownloadController::apply_settings(const config::Settings& settings) {
  // settings_ is replaced before the engine is told, so both hold the same settings afterwards.
  settings_ = settings;
  engine_->set_options(download::options_from(settings));
}

void DownloadController::shutdown() {
  // A second call returns at once. The walker is reset before the engine shuts down, because its
  // add callback holds a raw engine pointer.
  if (shut_down_) return;
  shut_down_ = true;
  walker_.reset();
  engine_->shutdown();
}

// The first part reports the first true case in order: running, then failures, then a finished
// run, then whether any rows exist. For example, a run still going with 2 failures shows "正在下载".
void DownloadController::show_status() {
  // Returns without drawing when there is no status bar or the models have been deleted.
  if (!page_.status_bar || !download_model_) return;
  const download::EngineStats s = engine_->stats();
  QString state;
  if (s.running) state = QString::fromUtf8("正在下载");
  else if (s.failed > 0) state = QString::fromUtf8("%1 个任务失败").arg(s.failed);
  else if (s.run_total > 0) state = QString::fromUtf8("下载完成");
  else state = QString::fromUtf8(download_model_->rowCount() > 0 ? "已停止" : "没有任务");
  page_.status_bar->set_part(0, state);
  page_.status_bar->set_part(1, QString::fromUtf8("下载中 %1 · 等待 %2").arg(s.active).arg(s.waiting));
  page_.status_bar->set_part(2, QString::fromUtf8("已完成 %1/%2").arg(s.run_done).arg(s.run_total));
  page_.status_bar->set_part(3, qs(util::size_text(s.speed)) + "/s");
}

}  // namespace quarrow::gui
