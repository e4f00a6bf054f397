// GUI tests of the desktop program against the emulator: a fresh run
// directory per test, and the program's course (App) driven in-process.
#pragma once

#include <QAbstractItemView>
#include <QToolBar>

#include <algorithm>
#include <memory>

#include "e2e_fixture.h"
#include "gui_support.h"
#include "gui/disk/disk_browser.h"
#include "gui/app/app.h"
#include "core/config/config_store.h"
#include "core/config/keyring.h"
#include "gui/app/login_window.h"
#include "core/config/scramble.h"
#include "gui/common/desktop_services.h"
#include "gui/app/main_window.h"
#include "core/text/codepage.h"

namespace quarrow::testing {

class DesktopTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    gui::MainWindow::tray_available = [] { return true; };
    gui::desktop_hooks().open_url = [this](const QString& url) {
      opened_.push_back(url.toStdString());
      return true;
    };
  }
  void TearDown() override {
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // deferred deletions run now
    drain();
    gui::desktop_hooks().open_url = nullptr;
    config::keyring::detail::forget_refusal();  // a refusal lasts one run of the program
    E2eTest::TearDown();
  }

  // A saved, remembered log-in as a successful log-in with the box ticked leaves it.
  void save_login(const std::string& account, const std::string& cookie) {
    config::config_write("配置"_t, "记住密码"_t, "真"_t);
    config::config_write("配置"_t, "账号"_t, as_text(account));
    config::config_write("配置"_t, "ck", config::scramble_text(as_text(cookie)));
  }

  gui::App& start() {
    app_ = std::make_unique<gui::App>();
    finished_ = false;
    QObject::connect(app_.get(), &gui::App::finished, [this] { finished_ = true; });
    app_->start();
    return *app_;
  }
  gui::LoginWindow* login_window() { return app_ ? app_->login_window() : nullptr; }
  gui::MainWindow* main_window() { return app_ ? app_->main_window() : nullptr; }

  // Waits until MainWindow shows the listing of its first activation.
  gui::MainWindow* wait_for_main_window() {
    if (!wait_for([&] { return main_window() && main_window()->first_activation_done(); })) return nullptr;
    gui::MainWindow* w = main_window();
    if (!wait_for([&] { return !w->disk_browser()->listing(); })) return nullptr;
    return w;
  }

  // The titles of a list's rows, in the order shown.
  static std::vector<std::string> row_titles(const QAbstractItemView* list) {
    std::vector<std::string> titles;
    const QAbstractItemModel* model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) titles.push_back(model->index(i, 0).data().toString().toStdString());
    return titles;
  }
  // The place of the row with this title; -1 when there is none.
  static int row_of(const QAbstractItemView* list, const std::string& title) {
    const std::vector<std::string> titles = row_titles(list);
    const auto at = std::find(titles.begin(), titles.end(), title);
    return at == titles.end() ? -1 : static_cast<int>(at - titles.begin());
  }
  // Selects the rows with these titles and makes the row titled `current`
  // (when given) the current one, as Ctrl-clicks leave them.
  static void select_titles(QAbstractItemView* list, const std::vector<std::string>& titles,
                            const std::string& current = {}) {
    list->clearSelection();
    const QAbstractItemModel* model = list->model();
    for (const std::string& title : titles) {
      const int row = row_of(list, title);
      if (row >= 0)
        list->selectionModel()->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (const int row = row_of(list, current); row >= 0)
      list->selectionModel()->setCurrentIndex(model->index(row, 0), QItemSelectionModel::NoUpdate);
  }

  std::unique_ptr<gui::App> app_;
  bool finished_ = false;
  std::vector<std::string> opened_;
};

}  // namespace quarrow::testing
