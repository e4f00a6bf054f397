/*
 * Reactions to the download queue. A SleepInhibitor is held while keep_awake is on and the engine
 * is running, rechecked on every model sync and settings change, and released when a run finishes,
 * before the when-done action runs. request_exit asks first only when tasks are active and
 * confirm_quit is on. run_action_hooks lets tests replace command execution and the countdown
 * length.
 */
#include "gui/app/run_actions.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "core/config/settings.h"
#include "gui/app/main_window.h"
#include "gui/app/settings_binding.h"
#include "gui/common/qt_text.h"
#include "gui/common/system_power.h"
#include "gui/download/download_controller.h"

namespace quarrow::gui {
namespace {

using config::WhenDone;

// The command line of "运行命令", split as a shell would split words (no shell
// runs it), with %f replaced by the path of the last file that arrived.
void run_when_done_command(const Text& command, const Text& last_file) {
  QStringList words = QProcess::splitCommand(qs(command));
  // A blank command line does nothing.
  if (words.isEmpty()) return;
  // Replacement comes after splitting, so a path with spaces stays one argument: "player %f" with
  // last file "/a b.mp4" gives program "player" and the single argument "/a b.mp4".
  for (QString& w : words) w.replace(QLatin1String("%f"), qs(last_file));
  const QString program = words.takeFirst();
  RunActionHooks& hooks = run_action_hooks();
  if (hooks.run_command) hooks.run_command(program, words);
  else QProcess::startDetached(program, words);
}

// A suspend or a power-off after a countdown the user can cancel.
void power_action_after_countdown(MainWindow& window, PowerAction action) {
  const QString what = QString::fromUtf8(action == PowerAction::suspend ? "挂起" : "关机");
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8("提示"), QString(), QMessageBox::Cancel, &window);
  box->setObjectName("消息框_完成后操作");
  box->setAttribute(Qt::WA_DeleteOnClose);
  auto* timer = new QTimer(box);
  // A shared counter each tick decrements: with countdown_s 10 the text reads 10, then 9 after a
  // second, and the tenth tick reaches 0 and acts. A count of 0 or less acts at the first tick.
  auto left = std::make_shared<int>(run_action_hooks().countdown_s);
  auto show_left = [box, left, what] {
    box->setText(QString::fromUtf8("下载已全部完成，%1 秒后%2。").arg(*left).arg(what));
  };
  show_left();
  // The timer and this connection belong to the box, which deletes itself on close, so Cancel
  // removes both and nothing happens.
  QObject::connect(timer, &QTimer::timeout, box, [box, timer, left, show_left, action] {
    if (--*left > 0) return show_left();
    timer->stop();
    request_power_action(action);
    box->close();
  });
  timer->start(1000);
  box->open();
}

void when_run_ends(MainWindow& window, const download::RunSummary& summary) {
  const config::Settings& s = window.settings();
  // Only a run that ended by itself, with something arrived: not one the user paused.
  if (summary.paused || summary.arrived == 0) return;
  // A stored value outside the enum matches no case, so nothing happens.
  switch (static_cast<WhenDone>(s.when_done)) {
    case WhenDone::nothing: return;
    case WhenDone::quit: emit window.exit_requested(); return;
    case WhenDone::suspend: power_action_after_countdown(window, PowerAction::suspend); return;
    case WhenDone::power_off: power_action_after_countdown(window, PowerAction::power_off); return;
    case WhenDone::run_command:
      run_when_done_command(s.when_done_command, summary.saved.empty() ? Text() : summary.saved.back());
      return;
  }
}

}  // namespace

RunActionHooks& run_action_hooks() {
  static RunActionHooks hooks;
  return hooks;
}

void install_run_actions(MainWindow& window, DownloadController& downloads) {
  // A child of the controller, so it lives as long as the queue.
  auto* inhibitor = new SleepInhibitor(&downloads);
  auto follow = [&window, &downloads, inhibitor] {
    // Held only while both hold: switching keep_awake off mid-run releases it at the
    // settings_changed signal.
    inhibitor->set_held(window.settings().keep_awake && downloads.engine().stats().running);
  };
  QObject::connect(downloads.download_model(), &TaskListModel::synced, inhibitor, follow);
  QObject::connect(&window, &MainWindow::settings_changed, inhibitor, follow);
  QObject::connect(&downloads, &DownloadController::run_finished, &window,
                   [&window, inhibitor](const download::RunSummary& summary) {
                     // Released at the end of every run, paused or not.
                     inhibitor->set_held(false);
                     when_run_ends(window, summary);
                   });
}

void request_exit(MainWindow& window) {
  DownloadController* downloads = window.downloads();
  // With no controller installed yet, nothing counts as running.
  const int running = downloads ? downloads->engine().stats().active : 0;
  if (running == 0 || !window.settings().confirm_quit) {
    emit window.exit_requested();
    return;
  }
  window.show_main_window();
  auto* box = new QMessageBox(QMessageBox::Question, QString::fromUtf8("退出提示"),
                              QString::fromUtf8("还有 %1 个任务正在下载，退出后将暂停，下次启动时继续。确定退出吗？").arg(running),
                              QMessageBox::Yes | QMessageBox::No, &window);
  box->setObjectName("消息框_退出提示");
  box->setDefaultButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  auto* never = new QCheckBox(QString::fromUtf8("不再询问"));
  never->setObjectName("选择框_不再询问");
  box->setCheckBox(never);
  QPointer<MainWindow> target(&window);
  QObject::connect(box, &QMessageBox::finished, &window, [target, box, never](int) {
    // Any answer but Yes, closing the box included, keeps the program running.
    if (!target || box->clickedButton() != box->button(QMessageBox::Yes)) return;
    // The "never ask" choice is stored only together with a Yes.
    if (never->isChecked()) target->settings_binding()->change([](config::Settings& s) { s.confirm_quit = false; });
    emit target->exit_requested();
  });
  box->open();
}

}  // namespace quarrow::gui
