#include "gui/download/download_controller.h"

#include <QMetaObject>

#include "core/download/runner.h"
#include "core/state/settings.h"
#include "gui/common/desktop_services.h"
#include "gui/common/qt_text.h"
#include "gui/common/sounds.h"

namespace quarrow::gui {

DownloadController::DownloadController(const DownloadPage& page, QObject* parent)
    : QObject(parent),
      page_(page),
      download_model_(new TaskListModel(queue_, download::TaskList::download, this)),
      completed_model_(new TaskListModel(queue_, download::TaskList::completed, this)) {
  auto counts = [this] { emit counts_changed(download_model_->rowCount(), completed_model_->rowCount()); };
  connect(download_model_, &TaskListModel::synced, this, counts);
  connect(completed_model_, &TaskListModel::synced, this, counts);
  // The status bar follows the run, once per turn of the event loop at most.
  status_watcher_ = status_.watch([this] {
    if (status_posted_.exchange(true)) return;
    QMetaObject::invokeMethod(this, [this] { show_status(); }, Qt::QueuedConnection);
  });
  show_status();
}

DownloadController::~DownloadController() {
  shutdown();
  status_.unwatch(status_watcher_);
  // The models watch the queue, a member: they go before it does.
  delete download_model_;
  delete completed_model_;
}

void DownloadController::show_status() {
  status_posted_ = false;
  const download::RunStatus::Parts parts = status_.get();
  for (int i = 0; i < 4; ++i) page_.status_bar->set_part(i, qs(parts.text[i]), i == 2 ? qs(parts.tooltip) : QString());
  if (!parts.running) {
    page_.downloading_menu.start->setEnabled(true);
    page_.downloading_menu.stop->setEnabled(false);
  }
}

void DownloadController::start() {
  if (shut_down_ || download::download_run_active()) return;
  join_worker();
  if (!download::begin_download_run(queue_, status_)) return;
  page_.downloading_menu.start->setEnabled(false);
  page_.downloading_menu.stop->setEnabled(true);
  worker_done_ = false;
  worker_ = std::thread([this] {
    const download::RunOutcome outcome = download::download_runner(queue_, status_, *this);
    worker_done_ = true;
    const bool all = outcome.completed + outcome.skipped.size() > 0 && !outcome.stopped && !outcome.unreachable &&
                     outcome.failures.empty();
    // Joined on the UI thread; dropped unrun when the controller is gone (it joined first).
    QMetaObject::invokeMethod(
        this,
        [this, all] {
          join_worker();
          emit run_finished(all);
        },
        Qt::QueuedConnection);
  });
}

bool DownloadController::stop() {
  if (!download::stop_download_run(queue_)) return false;
  cancel_questions();
  return true;
}

void DownloadController::join_worker() {
  if (worker_.joinable()) worker_.join();
}

void DownloadController::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (worker_.joinable() && !worker_done_) download::stop_download_run(queue_);
  cancel_questions();
  for (const QPointer<QMessageBox>& box : boxes_)
    if (box) box->close();  // deletes itself
  boxes_.clear();
  // The runner never waits on this thread, and a stop ends its transfer and
  // its question at once: the join is short.
  join_worker();
}

void DownloadController::cancel_questions() {
  std::lock_guard lock(questions_mutex_);
  for (const auto& question : questions_) question->cancel();
  questions_.clear();
}

void DownloadController::copy_to_clipboard(const Text& text) {
  QMetaObject::invokeMethod(this, [text] { set_clipboard_text(qs(text)); }, Qt::QueuedConnection);
}

void DownloadController::completion_sound() { play_sound(Sound::kCompletion); }

void DownloadController::ask(std::shared_ptr<download::UserQuestion> question) {
  {
    std::lock_guard lock(questions_mutex_);
    if (shut_down_) {
      question->cancel();
      return;
    }
    questions_.push_back(question);
  }
  QMetaObject::invokeMethod(this, [this, question] { show_question(question); }, Qt::QueuedConnection);
}

bool DownloadController::resume_enabled() { return state::settings().resume_enabled != 0; }

void DownloadController::show_question(const std::shared_ptr<download::UserQuestion>& question) {
  // No owner and no icon, as the runner's messages have always been; it does
  // not block anything, the runner waits on the question.
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8("信息："), qs(question->message()),
                              QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  connect(box, &QMessageBox::finished, this, [this, question] {
    question->answer();
    std::lock_guard lock(questions_mutex_);
    std::erase(questions_, question);
  });
  boxes_.push_back(box);
  std::erase_if(boxes_, [](const QPointer<QMessageBox>& b) { return b.isNull(); });
  box->open();
}

}  // namespace quarrow::gui
