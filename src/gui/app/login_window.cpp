/*
 * Runs the log-in window. The constructor fills the account and the remember box from the
 * configuration. The password comes from the caller or from fill_remembered_password. Keyring
 * reads and the log-in go through run_in_order: the first lambda computes a value, and the second
 * receives it on the window, with cancel_ shared between them. work_started and work_ended count
 * that work, and while it lasts a 100 ms timer shows the waiting line once the keyring has waited
 * 300 ms. A finished log-in emits logged_in; a close before that emits closed_without_login.
 */
#include "gui/app/login_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/net/endpoints.h"
#include "core/config/config_store.h"
#include "core/config/keyring.h"
#include "core/config/secrets.h"
#include "core/config/scramble.h"
#include "core/session/session.h"
#include "gui/common/desktop_services.h"
#include "gui/common/icons.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/accessible_roles.h"
#include "gui/common/screen_fit.h"

namespace quarrow::gui {


namespace {

// A keyring that answers at once shows no line; one that waits on the user does.
constexpr int kWaitingShownAfterMs = 300;

}  // namespace

// When the caller passes a password it is used as given; otherwise fill_remembered_password reads
// it.
LoginWindow::LoginWindow(std::optional<Text> password, QWidget* parent) : QWidget(parent) {
  setObjectName("LoginWindow");
  setWindowTitle(QString::fromUtf8("Quarrow盘"));
  setWindowIcon(gui::app_icon());
  move(50, 50);

  auto* account_label = new QLabel(QString::fromUtf8("账号："), this);
  account_label->setObjectName("标签1");
  account_box_ = new QLineEdit(this);
  account_box_->setObjectName("编辑框_账号");
  account_label->setBuddy(account_box_);
  auto* password_label = new QLabel(QString::fromUtf8("密码："), this);
  password_label->setObjectName("标签2");
  password_box_ = new QLineEdit(this);
  password_box_->setObjectName("编辑框_密码");
  password_box_->setEchoMode(QLineEdit::Password);
  password_label->setBuddy(password_box_);
  remember_box_ = new QCheckBox(QString::fromUtf8("记住密码"), this);
  remember_box_->setObjectName("选择框_记住密码");
  auto* link = new QLabel(QString::fromUtf8("<a href=\"register\">注册账号</a>"), this);
  link->setObjectName("超级链接框1");
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(link, &QLabel::linkActivated, this,
          [this] { gui::open_web_page(this, qs(net::disk_host() + "/account.php?action=register")); });
  log_in_button_ = new QPushButton(QString::fromUtf8("登录"), this);
  log_in_button_->setObjectName("按钮_登录");
  log_in_button_->setDefault(true);
  log_in_button_->setMinimumHeight(32);
  connect(log_in_button_, &QPushButton::clicked, this, &LoginWindow::log_in_clicked);
  // Enter in either field logs in, as the default button would in a dialog.
  connect(account_box_, &QLineEdit::returnPressed, log_in_button_, &QPushButton::click);
  connect(password_box_, &QLineEdit::returnPressed, log_in_button_, &QPushButton::click);

  // Names a screen reader announces.
  account_box_->setAccessibleName(QString::fromUtf8("账号"));
  password_box_->setAccessibleName(QString::fromUtf8("密码"));
  remember_box_->setAccessibleName(QString::fromUtf8("记住密码"));
  link->setAccessibleName(QString::fromUtf8("注册账号"));
  log_in_button_->setAccessibleName(QString::fromUtf8("登录"));
  waiting_line_ = new QLabel(QString::fromUtf8("正在等待系统钥匙环…"), this);
  waiting_line_->setObjectName("标签_钥匙环等待");
  waiting_line_->setAlignment(Qt::AlignCenter);
  waiting_line_->hide();
  // The timer runs only while work_ is above zero. Each tick shows the line if keyring::waiting_ms
  // has reached kWaitingShownAfterMs, and hides it otherwise.
  waiting_poll_.setInterval(100);
  connect(&waiting_poll_, &QTimer::timeout, this, [this] {
    waiting_line_->setVisible(config::keyring::waiting_ms() >= kWaitingShownAfterMs);
  });

  auto* form = new QFormLayout;
  form->addRow(account_label, account_box_);
  form->addRow(password_label, password_box_);
  auto* options = new QHBoxLayout;
  options->addWidget(remember_box_);
  options->addStretch();
  options->addWidget(link);
  form->addRow(QString(), options);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(48, 36, 48, 28);
  layout->addStretch();
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addWidget(log_in_button_);
  layout->addWidget(waiting_line_);
  layout->addStretch();
  setTabOrder(account_box_, password_box_);
  setTabOrder(password_box_, remember_box_);
  setTabOrder(remember_box_, log_in_button_);
  resize(380, 250);
  // The minimum size comes from the layout's hint, so the fields cannot be squeezed below it.
  setMinimumSize(minimumSizeHint());
  present_as_frame(this);
  // The fixed position of 50,50 is pulled back onto a screen if it lies off one.
  keep_on_screen(this);

  // The box is checked only when the stored value is exactly "真".
  remember_box_->setChecked(config::config_read("配置"_t, "记住密码"_t) == "真"_t);
  account_box_->setText(qs(config::config_read("配置"_t, "账号"_t)));
  if (password) password_box_->setText(qs(*password));
  else fill_remembered_password();
  (account_box_->text().isEmpty() ? account_box_ : password_box_)->setFocus();
}

// Raises the flag shared with each run_in_order, so work still running after the window goes can
// see it is no longer wanted.
LoginWindow::~LoginWindow() { cancel_->store(true); }

void LoginWindow::fill_remembered_password() {
  // Without the keyring the password comes from the configuration itself, with no background work
  // and no waiting line.
  if (!config::secrets_in_keyring()) {
    password_box_->setText(qs(config::saved_secrets().password));  // the configuration's: at once
    return;
  }
  work_started();
  run_in_order(
      this, cancel_, [] { return config::saved_secrets().password; },
      [this](const Text& remembered) {
        work_ended();
        // What the user typed meanwhile stays.
        if (password_box_->text().isEmpty()) password_box_->setText(qs(remembered));
      });
}

void LoginWindow::work_started() {
  // Only the first of overlapping jobs starts the timer. With the prefill and a log-in both
  // running, work_ is 2 and the line stays until both end.
  if (work_++ == 0) waiting_poll_.start();
}

void LoginWindow::work_ended() {
  // Only the last job to end stops the timer and hides the line.
  if (--work_ > 0) return;
  waiting_poll_.stop();
  waiting_line_->hide();
}

void LoginWindow::log_in_clicked() {
  // The button stays disabled and reads "登录中" until the outcome comes back, whether it succeeded
  // or failed.
  log_in_button_->setEnabled(false);
  log_in_button_->setText(QString::fromUtf8("登录中"));
  // The field values are copied here on the UI thread; the worker lambda uses only these copies
  // and no widgets.
  Text account = tx(account_box_->text());
  Text password = tx(password_box_->text());
  bool remember = remember_box_->isChecked();
  struct Outcome {
    session::LoginResult result;
    session::LoginSaved saved;
  };
  work_started();
  // The request, then the save, which may wait on the keyring.
  run_in_order(
      this, cancel_,
      [account, password, remember] {
        // saved stays empty unless the request succeeded, so a failed log-in stores nothing.
        Outcome o{session::log_in(account, password), {}};
        if (session::login_succeeded(o.result))
          o.saved = session::remember_login(account, password, o.result.cookies, remember);
        return o;
      },
      [this](const Outcome& o) {
        work_ended();
        log_in_button_->setEnabled(true);
        log_in_button_->setText(QString::fromUtf8("登录"));
        // On failure the server's message opens over this window, and the window stays open for
        // another try.
        if (!session::login_succeeded(o.result)) {
          open_message(this, qs(o.result.message), QString::fromUtf8("登录"));
          return;
        }
        // Owned by no window: it stays after this one goes.
        if (!o.saved.written)
          open_message(nullptr, QString::fromUtf8("无法保存配置：") + QString::fromStdString(o.saved.written.error));
        // done_ is set before the signal, so a close that logged_in's handlers cause does not also
        // emit closed_without_login.
        done_ = true;
        emit logged_in();
      });
}

void LoginWindow::closeEvent(QCloseEvent* event) {
  // The base handler runs first; the signal follows only when no log-in finished.
  QWidget::closeEvent(event);
  if (!done_) emit closed_without_login();
}

}  // namespace quarrow::gui
