#include "gui/app/login_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/net/endpoints.h"
#include "core/config/config_store.h"
#include "core/config/secrets.h"
#include "core/config/scramble.h"
#include "core/session/session.h"
#include "gui/common/desktop_services.h"
#include "gui/common/icons.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {


LoginWindow::LoginWindow(QWidget* parent) : QWidget(parent) {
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
  layout->addStretch();
  setTabOrder(account_box_, password_box_);
  setTabOrder(password_box_, remember_box_);
  setTabOrder(remember_box_, log_in_button_);
  resize(380, 250);
  setMinimumSize(minimumSizeHint());

  remember_box_->setChecked(config::config_read("配置"_t, "记住密码"_t) == "真"_t);
  account_box_->setText(qs(config::config_read("配置"_t, "账号"_t)));
  password_box_->setText(qs(config::saved_secrets().password));
  (account_box_->text().isEmpty() ? account_box_ : password_box_)->setFocus();
}

LoginWindow::~LoginWindow() { cancel_->store(true); }

void LoginWindow::log_in_clicked() {
  log_in_button_->setEnabled(false);
  log_in_button_->setText(QString::fromUtf8("登录中"));
  Text account = tx(account_box_->text());
  Text password = tx(password_box_->text());
  bool remember = remember_box_->isChecked();
  gui::run_in_background(
      this, cancel_, [account, password] { return session::log_in(account, password); },
      [this, account, password, remember](session::LoginResult result) {
        if (!session::login_succeeded(result)) {
          gui::show_message(this, qs(result.message), QString::fromUtf8("登录"));
          log_in_button_->setEnabled(true);
          log_in_button_->setText(QString::fromUtf8("登录"));
          return;
        }
        session::LoginSaved saved = session::remember_login(account, password, result.cookies, remember);
        if (!saved.written)
          show_message(this, QString::fromUtf8("无法保存配置：") + QString::fromStdString(saved.written.error));
        log_in_button_->setEnabled(true);
        log_in_button_->setText(QString::fromUtf8("登录"));
        done_ = true;
        emit logged_in();
      });
}

void LoginWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!done_) emit closed_without_login();
}

}  // namespace quarrow::gui
