// LoginWindow: account, password, the remember box and the log-in button. The
// remembered password and the log-in's save may wait on the keyring (a prompt
// the user has to answer): that happens off the UI thread, and the window
// says it is waiting.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "core/text/text.h"
#include "gui/common/background.h"

namespace quarrow::gui {

class LoginWindow : public QWidget {
  Q_OBJECT
 public:
  // `password`: the remembered password when the caller has read it already;
  // otherwise the window reads it.
  explicit LoginWindow(std::optional<Text> password = std::nullopt, QWidget* parent = nullptr);
  ~LoginWindow() override;

 signals:
  // After a successful log-in, once the choices are stored.
  void logged_in();
  // The window was closed without a log-in.
  void closed_without_login();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void log_in_clicked();
  void fill_remembered_password();
  // Counts work that may wait on the keyring; the waiting line follows it.
  void work_started();
  void work_ended();

  QLineEdit* account_box_;
  QLineEdit* password_box_;
  QCheckBox* remember_box_;
  QPushButton* log_in_button_;
  QLabel* waiting_line_;
  QTimer waiting_poll_;
  int work_ = 0;
  gui::CancelFlag cancel_ = gui::make_cancel_flag();
  bool done_ = false;
};

}  // namespace quarrow::gui
