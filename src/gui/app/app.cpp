#include "gui/app/app.h"

#include <cstdio>
#include <utility>

#include "core/config/keyring.h"
#include "core/config/run_dir.h"
#include "core/config/secrets.h"
#include "daemon/run_files.h"
#include "core/session/session.h"
#include "core/state/login_state.h"
#include "gui/app/commands.h"
#include "gui/app/login_window.h"
#include "gui/app/main_window.h"
#include "gui/app/single_instance.h"
#include "gui/app/window_ops.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {
namespace {

QString unsaved_line(const config::WriteResult& written) {
  return QString::fromUtf8("无法保存配置：") + QString::fromStdString(written.error);
}

}  // namespace

App::App(QObject* parent) : QObject(parent) { config::keyring::allow_waiting(); }

App::~App() {
  cancel_all_background_work();
  delete main_;
  delete login_;
}

LoginWindow* App::login_window() const { return login_; }
gui::MainWindow* App::main_window() const { return main_; }

void App::start() {
  queue_lock_ = std::make_unique<daemon::QueueLock>(config::run_dir());
  if (!queue_lock_->take(daemon::Keeper::desktop)) {
    // Two programs keeping one list would each save over the other's changes.
    const QString words = QString::fromUtf8("%1 正在保管此运行目录的下载列表（%2），桌面程序不能同时运行。请先结束它。")
                              .arg(QString::fromStdString(queue_lock_->holder()), qs(config::run_dir()));
    std::fprintf(stderr, "quarrow: %s\n", words.toUtf8().constData());
    show_message(nullptr, words);
    refused_ = true;
    exit_program();
    return;
  }
  config::remove_stale_temporaries();
  struct Resumed {
    config::LoginSecrets secrets;
    std::optional<session::CookieCheck> check;
    config::WriteResult forgotten;
  };
  // The keyring may put up a prompt, and the check may wait on the network.
  run_in_order(
      this, cancel_,
      [] {
        Resumed r;
        r.secrets = config::saved_secrets();
        if (!r.secrets.cookie.empty()) {
          Text cookie = r.secrets.cookie;
          r.check = session::check_cookie(cookie);
        }
        // Only an answer shows that the cookie has expired: offline, the saved
        // log-in stays for the next start.
        if (!r.check || (!session::check_succeeded(*r.check) && r.check->answered))
          r.forgotten = session::forget_cookie();
        return r;
      },
      [this](Resumed r) {
        if (r.check && session::check_succeeded(*r.check)) {
          state::set_account_name(r.check->account);
          show_main();
          return;
        }
        show_login(r.check && !r.check->answered ? qs(r.check->why_not) : QString(), r.secrets.password);
        if (!r.forgotten) report_unsaved({unsaved_line(r.forgotten)});
      });
}

void App::show_login(const QString& message, std::optional<Text> password) {
  login_ = new LoginWindow(std::move(password));
  connect(login_, &LoginWindow::logged_in, this, [this, window = login_.data()] {
    show_main();
    window->deleteLater();
  });
  connect(login_, &LoginWindow::closed_without_login, this, [this] {
    if (!main_) exit_program();
  });
  login_->show();
  if (!message.isEmpty()) open_message(login_, message);
}

void App::show_main() {
  main_ = new gui::MainWindow;
  connect(main_, &gui::MainWindow::exit_requested, this, &App::exit_program);
  connect(main_, &gui::MainWindow::log_out_requested, this, &App::log_out);
  connect(main_, &MainWindow::session_expired, this, &App::session_expired);
  connect(main_, &MainWindow::first_activation_finished, this, &App::open_pending_text);
  gui::install_main_window_commands(*main_);
  if (on_main_window_created) on_main_window_created(main_);
  if (std::exchange(start_in_tray, false)) main_->start_in_tray();
  else main_->show();
  open_pending_text();
}

void App::serve_instance(SingleInstance& instance) {
  connect(&instance, &SingleInstance::activation_requested, this, &App::activate);
  connect(&instance, &SingleInstance::open_requested, this, &App::open_new_task);
}

void App::open_new_task(const QString& text) {
  pending_text_ = text;
  open_pending_text();
}

void App::open_pending_text() {
  if (pending_text_.isEmpty() || !main_) return;
  // After the first activation, so the list the tasks join has been restored.
  if (!main_->first_activation_done()) return;  // first_activation_finished brings it back here
  main_->open_new_task_with(std::exchange(pending_text_, QString()));
}

QStringList App::close_main_window() {
  if (!main_) return {};
  main_->exit_save();
  const QStringList problems = main_->unsaved_problems();
  main_->hide();
  main_->deleteLater();
  main_ = nullptr;
  return problems;
}

void App::forget_cookie() {
  const config::WriteResult written = config::config_apply(config::forget_cookie_changes());
  // The keyring's copy goes in order, before any later log-in saves a new one.
  run_in_order(
      this, cancel_, [] { config::drop_cookie_secret(); return 0; }, [](int) {});
  if (!written) report_unsaved({unsaved_line(written)});
}

void App::log_out() {
  // The request's answer is not needed: LoginWindow returns whatever happens to it.
  run_in_background(
      this, cancel_, [] { session::send_log_out(); return 0; }, [](int) {});
  show_login();
  // The session goes; a remembered password stays for the log-in window.
  forget_cookie();
  report_unsaved(close_main_window());
}

void App::session_expired() {
  show_login(QString::fromUtf8("登录已过期，请重新登录。"));
  forget_cookie();
  report_unsaved(close_main_window());
}

void App::report_unsaved(const QStringList& problems) {
  if (problems.isEmpty()) return;
  if (finishing_ || !login_) {
    for (const QString& line : problems) std::fprintf(stderr, "quarrow: %s\n", line.toUtf8().constData());
    return;
  }
  open_message(login_, problems.join('\n'));
}

void App::activate(const QString& token) {
  if (login_) activate_window(login_, token);
  else if (main_) activate_window(main_, token);
}

void App::exit_program() {
  if (finishing_) return;
  finishing_ = true;
  // Nothing still waiting on the network or the keyring holds the exit up.
  cancel_all_background_work();
  report_unsaved(close_main_window());
  if (login_) {
    login_->hide();
    login_->deleteLater();
  }
  emit finished();
}

}  // namespace quarrow::gui
