// The desktop program's course: the saved log-in checked at start, then
// LoginWindow or MainWindow, log-in, log-out, an expired session, and the exit.
// Nothing here waits: the keyring and the network are asked off the UI thread,
// messages open without a nested event loop, and the exit gives up whatever
// is still waiting.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "core/config/config_store.h"
#include "core/text/text.h"
#include "gui/common/background.h"

namespace quarrow::daemon {
class QueueLock;
}

namespace quarrow::gui {

class LoginWindow;
class MainWindow;
class SingleInstance;

class App : public QObject {
  Q_OBJECT
 public:
  explicit App(QObject* parent = nullptr);
  ~App() override;

  // Takes the run directory's download list (a daemon that keeps it is
  // refused with words, and the program ends), then resumes the saved log-in
  // or opens LoginWindow.
  void start();
  // Brings the window of this instance to the front, whatever its state (a
  // second start asked); `token` is the desktop's activation token, if any.
  void activate(const QString& token = {});
  // A second start's requests: activate the window, or open NewTaskWindow with its links.
  void serve_instance(SingleInstance& instance);
  // Opens NewTaskWindow with links or share texts handed to the program, once
  // MainWindow is there (after a log-in, when one is needed).
  void open_new_task(const QString& text);
  // The exit save, then the end of the program ("退出云盘", SIGTERM, SIGINT).
  // What cannot be saved is written on stderr; nothing waits for the user.
  void exit_program();

  // start() found the download list kept by another program and ended.
  bool refused() const { return refused_; }
  LoginWindow* login_window() const;
  MainWindow* main_window() const;

  // The first MainWindow starts in the tray, not shown ("quarrow --tray").
  bool start_in_tray = false;

  // Lets later parts wire their commands into every new MainWindow.
  std::function<void(MainWindow*)> on_main_window_created;

 signals:
  // The program should end now.
  void finished();

 private:
  void show_login(const QString& message = {}, std::optional<Text> password = {});
  void show_main();
  void open_pending_text();
  void log_out();
  void session_expired();
  // The exit save and the window gone; what could not be saved.
  QStringList close_main_window();
  // The saved session forgotten (a log-out, an expired session).
  void forget_cookie();
  // What could not be saved: on stderr at the exit, else a message on LoginWindow.
  void report_unsaved(const QStringList& problems);

  QPointer<LoginWindow> login_;
  QPointer<MainWindow> main_;
  std::unique_ptr<daemon::QueueLock> queue_lock_;
  QString pending_text_;  // for NewTaskWindow, until MainWindow has come up
  CancelFlag cancel_ = make_cancel_flag();
  bool finishing_ = false;
  bool refused_ = false;
};

}  // namespace quarrow::gui
