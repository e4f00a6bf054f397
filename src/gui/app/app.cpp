#include "gui/app/app.h"

#include <QTimer>

#include <cstdio>
#include <utility>

#include "core/config/config_store.h"
#include "core/config/run_dir.h"
#include "core/config/secrets.h"
#include "daemon/run_files.h"
#include "core/state/login_state.h"
#include "gui/app/login_window.h"
#include "core/config/scramble.h"
#include "core/session/session.h"
#include "gui/app/window_ops.h"
#include "gui/app/commands.h"
#include "gui/app/main_window.h"
#include "gui/app/single_instance.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {
App::App(QObject* parent) : QObject(parent) {}

App::~App() {
  cancel_->store(true);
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
  Text cookie = config::saved_secrets().cookie;
  if (cookie.empty()) {
    session::forget_cookie();
    show_login();
    return;
  }
  gui::run_in_background(
      this, cancel_, [cookie]() mutable { return session::check_cookie(cookie); },
      [this](session::CookieCheck check) {
        if (session::check_succeeded(check)) {
          state::set_account_name(check.account);
          show_main();
        } else if (check.answered) {
          session::forget_cookie();  // only an answer shows that the cookie has expired
          show_login();
        } else {
          show_login(qs(check.why_not));  // offline: the saved log-in stays for the next start
        }
      });
}

void App::show_login(const QString& message) {
  login_ = new LoginWindow;
  connect(login_, &LoginWindow::logged_in, this, [this] {
    show_main();
    login_->deleteLater();
  });
  connect(login_, &LoginWindow::closed_without_login, this, [this] {
    if (!main_) exit_program();
  });
  login_->show();
  if (!message.isEmpty()) {
    QPointer<LoginWindow> window = login_;
    QTimer::singleShot(0, window, [window, message] { gui::show_message(window, message); });
  }
}

void App::show_main() {
  main_ = new gui::MainWindow;
  connect(main_, &gui::MainWindow::exit_requested, this, &App::exit_program);
  connect(main_, &gui::MainWindow::log_out_requested, this, &App::log_out);
  connect(main_, &MainWindow::session_expired, this, &App::session_expired);
  connect(main_, &MainWindow::settings_not_saved, this, [this](const QString& reason) { report_unsaved(reason); });
  connect(main_, &MainWindow::first_activation_finished, this, &App::open_pending_text);
  gui::install_main_window_commands(*main_);
  if (on_main_window_created) on_main_window_created(main_);
  main_->show();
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

void App::close_main_window() {
  if (!main_) return;
  main_->exit_save();
  main_->hide();
  main_->deleteLater();
  main_ = nullptr;
}

void App::log_out() {
  // The request's answer is not needed: LoginWindow returns whatever happens to it.
  gui::run_in_background(
      this, cancel_, [] { session::send_log_out(); return 0; }, [](int) {});
  report_unsaved(session::forget_log_in());
  show_login();
  close_main_window();
}

void App::session_expired() {
  if (main_) show_message(main_, QString::fromUtf8("登录已过期，请重新登录。"));
  report_unsaved(session::forget_cookie());
  show_login();
  close_main_window();
}

void App::report_unsaved(const config::WriteResult& written) {
  if (!written) report_unsaved(QString::fromStdString(written.error));
}

void App::report_unsaved(const QString& reason) {
  QWidget* owner = main_ ? static_cast<QWidget*>(main_) : static_cast<QWidget*>(login_);
  show_message(owner, QString::fromUtf8("无法保存配置：") + reason);
}

void App::activate() {
  if (login_ && login_->isVisible()) activate_window(login_);
  else if (main_ && main_->isVisible()) activate_window(main_);
}

void App::exit_program() {
  if (finishing_) return;
  finishing_ = true;
  close_main_window();
  if (login_) {
    login_->hide();
    login_->deleteLater();
  }
  emit finished();
}

}  // namespace quarrow::gui
