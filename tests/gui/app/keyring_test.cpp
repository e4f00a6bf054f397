// The keyring asked off the UI thread, against Secret Services on private
// buses: one whose answers come 10 s late (its prompt up on the desktop) leaves
// the log-in window answering and saying it waits, and the exit does not wait
// for it; one whose prompt the user cancels is asked once in a run, the
// secrets go to the configuration and the settings page says the keyring was
// declined; and a log-out keeps the remembered password whichever holds it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <optional>

#include "core/config/scramble.h"
#include "core/config/secrets.h"
#include "desktop_fixture.h"
#include "secret_service_stand_in.h"

namespace quarrow::testing {
namespace {

class KeyringTest : public DesktopTest {
 protected:
  gui::LoginWindow* wait_for_login_window() {
    if (!wait_for([&] { return login_window() && login_window()->isVisible() && !main_window(); })) return nullptr;
    return login_window();
  }
  static void type_log_in(gui::LoginWindow* w, const std::string& account, const std::string& password, bool remember) {
    w->findChild<QLineEdit*>("编辑框_账号")->setText(QString::fromStdString(account));
    w->findChild<QLineEdit*>("编辑框_密码")->setText(QString::fromStdString(password));
    w->findChild<QCheckBox*>("选择框_记住密码")->setChecked(remember);
    w->findChild<QPushButton*>("按钮_登录")->click();
  }
  static QString password_box(gui::LoginWindow* w) { return w->findChild<QLineEdit*>("编辑框_密码")->text(); }
  static bool ticked(gui::LoginWindow* w) { return w->findChild<QCheckBox*>("选择框_记住密码")->isChecked(); }
  gui::LoginWindow* log_out() {
    main_window()->findChild<QPushButton*>("按钮_退出登录")->click();
    return wait_for_login_window();
  }
};

TEST_F(KeyringTest, TheLogInWindowAnswersWhileTheKeyringWaits) {
  SecretServiceStandIn keyring({10, false});
  ASSERT_TRUE(keyring.ok()) << keyring.error();
  std::string account;
  new_user("slowkr", &account, "pass1234");
  start();
  gui::LoginWindow* w = wait_for_login_window();
  ASSERT_NE(w, nullptr);
  QElapsedTimer clock;
  clock.start();
  type_log_in(w, account, "pass1234", true);

  // The log-in's save waits on the keyring, and the window says so…
  ASSERT_TRUE(wait_for([&] { return keyring.calls("OpenSession") > 0; }, 20000)) << "the keyring was asked";
  auto* waiting = w->findChild<QLabel*>("标签_钥匙环等待");
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(wait_for([&] { return waiting->isVisible(); }, 3000));
  EXPECT_EQ(waiting->text().toStdString(), "正在等待系统钥匙环…");
  EXPECT_EQ(w->findChild<QPushButton*>("按钮_登录")->text().toStdString(), "登录中");
  // …while it answers: a timer fires, a click lands.
  bool fired = false;
  QTimer::singleShot(50, w, [&] { fired = true; });
  EXPECT_TRUE(wait_for([&] { return fired; }, 2000));
  auto* remember = w->findChild<QCheckBox*>("选择框_记住密码");
  QTest::mouseClick(remember, Qt::LeftButton, {}, QPoint(8, remember->height() / 2));
  EXPECT_FALSE(remember->isChecked()) << "the click was taken";
  EXPECT_LT(clock.elapsed(), 8000) << "all of it before the keyring's first answer";
  EXPECT_EQ(main_window(), nullptr) << "the log-in is not through before its save";

  // The exit gives the wait up: nothing keeps the program.
  QElapsedTimer exit_clock;
  exit_clock.start();
  app_->exit_program();
  drain();
  EXPECT_LT(exit_clock.elapsed(), 3000);
}

TEST_F(KeyringTest, ACancelledPromptFallsBackOnceAndTheSettingsSayDeclined) {
  SecretServiceStandIn keyring({0, true});
  ASSERT_TRUE(keyring.ok()) << keyring.error();
  std::string account;
  new_user("refusekr", &account, "pass1234");
  start();
  gui::LoginWindow* w = wait_for_login_window();
  ASSERT_NE(w, nullptr);
  type_log_in(w, account, "pass1234", true);
  gui::MainWindow* main = wait_for_main_window();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(keyring.calls("Prompt"), 1) << "asked once: the cookie is not asked for again";

  // The secrets in the configuration, and the page says why.
  EXPECT_EQ(config::config_read("配置"_t, "钥匙环"_t), "拒绝"_t);
  EXPECT_EQ(config::unscramble_text(config::config_read("配置"_t, "密码"_t)), "pass1234");
  EXPECT_NE(config::unscramble_text(config::config_read("配置"_t, "ck")).find("qr_sid="), Text::npos);
  auto* note = main->settings_page()->keyring_note;
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(note->text().toStdString(), "已拒绝使用系统钥匙环：记住的密码以混淆形式保存在配置文件中。");

  // Logged out, the log-in window offers the password; the keyring is not asked.
  gui::LoginWindow* again = log_out();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(password_box(again).toStdString(), "pass1234");
  EXPECT_TRUE(ticked(again));
  drain();
  EXPECT_EQ(keyring.calls("Prompt"), 1);
}

// A log-out forgets the session and keeps the remembered password; unticking
// the box and logging in forgets the password, with or without a keyring.
TEST_F(KeyringTest, ALogOutKeepsTheRememberedPasswordInBothModes) {
  for (bool with_keyring : {false, true}) {
    SCOPED_TRACE(with_keyring ? "in the keyring" : "in the configuration, no keyring");
    std::filesystem::remove(run_dir_ / "config");
    std::optional<SecretServiceStandIn> keyring;
    if (with_keyring) {
      keyring.emplace(SecretServiceStandIn::Options{});
      ASSERT_TRUE(keyring->ok()) << keyring->error();
    }
    std::string account;
    new_user("logoutkr", &account, "pass1234");
    start();
    gui::LoginWindow* w = wait_for_login_window();
    ASSERT_NE(w, nullptr);
    type_log_in(w, account, "pass1234", true);
    ASSERT_NE(wait_for_main_window(), nullptr);
    EXPECT_EQ(config::secrets_in_keyring(), with_keyring);

    gui::LoginWindow* after = log_out();
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(wait_for([&] { return password_box(after) == "pass1234"; })) << password_box(after).toStdString();
    EXPECT_TRUE(ticked(after)) << "the tick matches what is kept";
    drain();
    EXPECT_EQ(config::saved_secrets().cookie, "") << "the session is forgotten";
    EXPECT_EQ(config::saved_secrets().password, "pass1234");

    type_log_in(after, account, "pass1234", false);
    ASSERT_NE(wait_for_main_window(), nullptr);
    gui::LoginWindow* unticked = log_out();
    ASSERT_NE(unticked, nullptr);
    drain();
    EXPECT_EQ(password_box(unticked).toStdString(), "");
    EXPECT_FALSE(ticked(unticked));
    EXPECT_EQ(config::saved_secrets().password, "");
    if (with_keyring) {
      EXPECT_EQ(keyring->calls("Prompt"), 0);
    }
    app_.reset();
    drain();
  }
}

}  // namespace
}  // namespace quarrow::testing
