// The main window as a keyboard user meets it: the menu bar and its keys, the
// download toolbar sharing the context menu's actions, the filter box, the
// context menus from Shift+F10 and the Menu key, the disk menu's words after
// the selection, and the focus staying in the list after Enter, Backspace, F5.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <string>
#include <vector>

#include "desktop_fixture.h"
#include "file_hash.h"
#include "temp_dir.h"
#include "core/config/config_store.h"
#include "core/download/engine.h"
#include "gui/download/download_controller.h"
#include "gui/common/list_filter.h"

namespace quarrow::testing {
namespace {

class MenuBarTest : public DesktopTest {
 protected:
  gui::MainWindow* open_main(const std::function<void()>& fill = {}) {
    std::string cookie = new_user("menus", &account_);
    if (fill) fill();
    save_login(account_, cookie);
    start();
    gui::MainWindow* w = wait_for_main_window();
    if (w) {
      w->show();
      QTest::qWaitForWindowExposed(w);
      w->activateWindow();
      active_ = QTest::qWaitForWindowActive(w);
    }
    return w;
  }
  // A key of the window (a shortcut): pressed when the window is active, as
  // shortcuts need; its action run when the platform gave it no activation.
  void window_key(QWidget* target, QKeyCombination key, QAction* action) {
    // Keys go where the focus is.
    if (QWidget* focus = target->window()->focusWidget()) target = focus;
    // A popup menu that closed may leave no window active on this platform.
    if (active_ && !target->window()->isActiveWindow()) {
      target->window()->activateWindow();
      QTest::qWaitForWindowActive(target->window());
    }
    if (active_ && target->window()->isActiveWindow()) QTest::keyClick(target, key.key(), key.keyboardModifiers());
    else action->trigger();
  }
  static bool focused(QWidget* w) { return w->window()->focusWidget() == w; }
  bool idle(gui::MainWindow* w) { return wait_for([&] { return !w->disk_browser()->listing(); }); }
  static std::string current_title(QTreeView* list) {
    return list->currentIndex().isValid() ? list->model()->index(list->currentIndex().row(), 0).data().toString().toStdString()
                                          : std::string();
  }
  static void click_row(QTreeView* list, const std::string& title) {
    list->clearSelection();
    const int row = row_of(list, title);
    ASSERT_GE(row, 0) << title;
    list->setCurrentIndex(list->model()->index(row, 0));
  }
  static QMenu* visible_popup() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
    return nullptr;
  }
  std::string account_;
  bool active_ = false;
};

TEST_F(MenuBarTest, FiveMenusWithMnemonicsAndKeys) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  QMenuBar* bar = w->window_menus().bar;
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> titles;
  for (QAction* a : bar->actions()) titles.push_back(a->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"文件(&F)", "编辑(&E)", "查看(&V)", "任务(&T)", "帮助(&H)"}));

  // Window keys, on the same actions the other menus use.
  const struct {
    QAction* action;
    QKeySequence key;
  } keys[] = {{w->tray_menu().new_task, QKeySequence::New},
              {w->disk_menu().upload, QKeySequence(Qt::CTRL | Qt::Key_U)},
              {w->tray_menu().exit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
              {w->window_menus().find, QKeySequence::Find},
              {w->window_menus().help, QKeySequence(Qt::Key_F1)}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.action->text().toStdString());
    EXPECT_EQ(k.action->shortcut(), k.key);
  }
  // The list keys are shown beside their items and stay the lists' own.
  EXPECT_EQ(w->window_menus().delete_selected->shortcut(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(w->window_menus().delete_selected->shortcutContext(), Qt::WidgetShortcut);

  // The toolbar over the download list is the download menu's own actions.
  auto* tools = w->findChild<QToolBar*>("工具条_下载");
  ASSERT_NE(tools, nullptr);
  const gui::DownloadingMenu& d = w->downloading_menu();
  EXPECT_EQ(tools->actions(), (QList<QAction*>{d.new_task, d.start, d.pause, d.delete_task, d.move_up, d.move_down}));
  // With nothing selected, what needs a selection is off, in the menu bar and the toolbar alike.
  EXPECT_TRUE(d.new_task->isEnabled());
  EXPECT_FALSE(d.delete_task->isEnabled());
  EXPECT_FALSE(d.move_up->isEnabled());

  // F1: the About box with the version and the licence.
  window_key(w->disk_list(), QKeyCombination(Qt::Key_F1), w->window_menus().help);
  QMessageBox* about = nullptr;
  ASSERT_TRUE(wait_for([&] { return (about = find_widget<QMessageBox>("关于")) && about->isVisible(); }));
  EXPECT_NE(about->text().indexOf("v2.3"), -1);
  EXPECT_NE(about->text().indexOf(QString::fromUtf8("许可证")), -1);
  about->close();

  // Ctrl+2 shows the download list, with the focus in it.
  window_key(w->disk_list(), QKeyCombination(Qt::ControlModifier, Qt::Key_2),
             w->window_menus().bar->findChild<QAction*>(QString::fromUtf8("下载列表")));
  EXPECT_EQ(w->tabs()->currentIndex(), 1);
  EXPECT_TRUE(focused(w->download_list()));
}

TEST_F(MenuBarTest, TheDiskMenuFollowsTheSelection) {
  gui::MainWindow* w = open_main([&] {
    server().create_folder(account_, "合同");
    server().create_file(account_, "a.txt", "x");
    server().create_file(account_, "b.txt", "x");
  });
  ASSERT_NE(w, nullptr);
  QTreeView* list = w->disk_list();
  const gui::DiskMenu& m = w->disk_menu();
  struct Case {
    std::vector<std::string> selected;
    std::string current;
    std::string edit, password, share, remove;
    bool delete_folder, download;
  };
  const Case cases[] = {
      {{"合同"}, "合同", "修改文件夹备注", "设置文件夹密码", "分享文件夹", "删除选中的文件夹", true, true},
      {{"a.txt"}, "a.txt", "修改文件备注", "设置文件密码", "分享文件", "删除文件", false, true},
      {{"a.txt", "b.txt"}, "b.txt", "修改文件备注", "设置文件密码", "分享文件", "删除 2 个文件", false, true},
      {{"合同", "a.txt"}, "a.txt", "修改文件备注", "设置文件密码", "分享文件", "删除 2 项", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    select_titles(list, c.selected, c.current);
    // Shift+F10 opens the menu of the current row, as a right click does.
    press(list, QKeySequence(Qt::SHIFT | Qt::Key_F10));
    ASSERT_TRUE(wait_for([&] { return visible_popup() == m.menu; }));
    EXPECT_EQ(m.edit_description->text().toStdString(), c.edit);
    EXPECT_EQ(m.set_password->text().toStdString(), c.password);
    EXPECT_EQ(m.share->text().toStdString(), c.share);
    EXPECT_EQ(m.delete_files->text().toStdString(), c.remove);
    EXPECT_EQ(m.delete_folder->isEnabled(), c.delete_folder);
    EXPECT_EQ(m.download->isEnabled(), c.download);
    m.menu->hide();
  }
  // The Menu key too; with no row at all only what needs no row is on.
  list->selectionModel()->clear();
  press(list, QKeySequence(Qt::Key_Menu));
  ASSERT_TRUE(wait_for([&] { return visible_popup() == m.menu; }));
  for (QAction* a : {m.delete_folder, m.edit_description, m.set_password, m.download, m.delete_files, m.share})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_TRUE(m.new_folder->isEnabled());
  EXPECT_TRUE(m.upload->isEnabled());
  m.menu->hide();

  // The download list's menu opens from the keyboard as well.
  w->tabs()->setCurrentIndex(1);
  press(w->download_list(), QKeySequence(Qt::SHIFT | Qt::Key_F10));
  ASSERT_TRUE(wait_for([&] { return visible_popup() == w->downloading_menu().menu; }));
  w->downloading_menu().menu->hide();
}

TEST_F(MenuBarTest, FocusStaysInTheList) {
  int64_t inner_id = 0;
  gui::MainWindow* w = open_main([&] {
    const auto a = server().create_folder(account_, "A");
    inner_id = server().create_folder(account_, "inner", a.id).id;
    server().create_file(account_, "x.txt", "x", a.id);
    server().create_folder(account_, "B");
  });
  ASSERT_NE(w, nullptr);
  (void)inner_id;
  QTreeView* list = w->disk_list();
  list->setFocus();

  // Enter: into the folder, on its first row.
  click_row(list, "A");
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return row_of(list, "inner") >= 0 && idle(w); }));
  ASSERT_TRUE(wait_for([&] { return focused(list); }));
  EXPECT_EQ(current_title(list), "inner");
  // F5: the same row again.
  click_row(list, "x.txt");
  QTest::keyClick(list, Qt::Key_F5);
  ASSERT_TRUE(idle(w));
  ASSERT_TRUE(wait_for([&] { return focused(list) && current_title(list) == "x.txt"; }));
  // Backspace: up, on the folder just left; an arrow key moves in the list, not the tabs.
  QTest::keyClick(list, Qt::Key_Backspace);
  ASSERT_TRUE(wait_for([&] { return row_of(list, "B") >= 0 && idle(w); }));
  ASSERT_TRUE(wait_for([&] { return focused(list) && current_title(list) == "A"; }));
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(w->tabs()->currentIndex(), 0);
  EXPECT_EQ(current_title(list), "B");

  // The path bar's buttons take the focus by Tab, and arrows move along them.
  click_row(list, "A");
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return w->disk_browser()->path_button_count() == 2 && idle(w); }));
  auto* path_bar = w->findChild<QToolBar*>("工具条_文件路径");
  ASSERT_NE(path_bar, nullptr);
  QList<QToolButton*> buttons;
  for (QAction* a : path_bar->actions()) buttons << qobject_cast<QToolButton*>(path_bar->widgetForAction(a));
  ASSERT_EQ(buttons.size(), 2);
  for (QToolButton* b : buttons) {
    EXPECT_EQ(b->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_FALSE(b->accessibleName().isEmpty());
  }
  buttons[1]->setFocus();
  QTest::keyClick(buttons[1], Qt::Key_Left);
  EXPECT_TRUE(focused(buttons[0]));
}

TEST_F(MenuBarTest, CtrlFFiltersTheListShown) {
  gui::MainWindow* w = open_main([&] {
    server().create_folder(account_, "报告");
    server().create_file(account_, "年度报告.pdf", "x");
    server().create_file(account_, "photo.jpg", "x");
  });
  ASSERT_NE(w, nullptr);
  QTreeView* list = w->disk_list();
  auto* box = w->findChild<QLineEdit*>("编辑框_筛选");
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isVisible());
  auto shown = [&] {
    std::vector<std::string> titles;
    for (int row = 0; row < list->model()->rowCount(); ++row)
      if (!list->isRowHidden(row, {})) titles.push_back(list->model()->index(row, 0).data().toString().toStdString());
    std::sort(titles.begin(), titles.end());
    return titles;
  };
  list->setFocus();
  window_key(list, QKeyCombination(Qt::ControlModifier, Qt::Key_F), w->window_menus().find);
  ASSERT_TRUE(box->isVisible());
  EXPECT_TRUE(focused(box));
  box->setText(QString::fromUtf8("报告"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"年度报告.pdf", "报告"}));
  box->setText(QString::fromUtf8("报告X"));  // no row holds it
  EXPECT_TRUE(shown().empty());
  // Another tab's list is whole; back on the disk list, the filter holds again.
  w->tabs()->setCurrentIndex(2);
  w->tabs()->setCurrentIndex(0);
  EXPECT_TRUE(shown().empty());
  // Esc gives every row back and the focus to the list.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(shown().size(), 3u);
  EXPECT_TRUE(focused(list));
}

// From the log-in to a finished download with the keyboard alone: typing and
// Tab in the log-in window, Enter, Ctrl+1 to the disk list, Down onto the file,
// Shift+F10, the arrow keys and Enter in its menu, Ctrl+3 and Enter to open it,
// Delete to take it off the list.
TEST_F(MenuBarTest, KeyboardOnlyFromLogInToAFinishedDownload) {
  std::string account;
  new_user("kbd", &account);
  const std::string bytes = "typed, never clicked";
  server().create_file(account, "keys.txt", bytes);
  TempDir saves;
  config::config_write("下载设置"_t, "选择框_固定下载储存位置"_t, "真"_t);
  config::config_write("下载设置"_t, "编辑框_固定下载储存位置"_t, as_text(saves.path().string() + "/"));
  start();
  ASSERT_TRUE(wait_for([&] { return login_window() && login_window()->isVisible(); }));
  QWidget* login = login_window();
  auto* account_box = login->findChild<QLineEdit*>("编辑框_账号");
  account_box->setFocus();
  QTest::keyClicks(account_box, QString::fromStdString(account));
  QTest::keyClick(account_box, Qt::Key_Tab);
  QWidget* password_box = login->focusWidget();
  ASSERT_EQ(password_box->objectName().toStdString(), "编辑框_密码");
  QTest::keyClicks(password_box, "secret123");
  QTest::keyClick(password_box, Qt::Key_Return);
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  w->show();
  QTest::qWaitForWindowExposed(w);
  w->activateWindow();
  active_ = QTest::qWaitForWindowActive(w);

  QTreeView* list = w->disk_list();
  window_key(w, QKeyCombination(Qt::ControlModifier, Qt::Key_1),
             w->window_menus().bar->findChild<QAction*>(QString::fromUtf8("我的网盘")));
  ASSERT_TRUE(focused(list));
  QTest::keyClick(list, Qt::Key_Down);  // the focus is on the only row already: it stays there, unselected
  ASSERT_EQ(current_title(list), "keys.txt");
  QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
  QMenu* menu = w->disk_menu().menu;
  ASSERT_TRUE(wait_for([&] { return visible_popup() == menu; }));
  for (int i = 0; i < 16 && menu->activeAction() != w->disk_menu().download; ++i) QTest::keyClick(menu, Qt::Key_Down);
  ASSERT_EQ(menu->activeAction(), w->disk_menu().download);
  QTest::keyClick(menu, Qt::Key_Return);

  const std::filesystem::path saved = saves.path() / "keys.txt";
  ASSERT_TRUE(wait_for([&] { return w->completed_list()->model()->rowCount() == 1; }, 30000));
  window_key(w, QKeyCombination(Qt::ControlModifier, Qt::Key_3),
             w->window_menus().bar->findChild<QAction*>(QString::fromUtf8("下载完成")));
  QTreeView* completed = w->completed_list();
  ASSERT_TRUE(focused(completed));
  ASSERT_TRUE(wait_for([&] { return completed->model()->rowCount() == 1; }));
  QTest::keyClick(completed, Qt::Key_Down);
  QTest::keyClick(completed, Qt::Key_Return);
  ASSERT_FALSE(opened_.empty());
  EXPECT_EQ(opened_.back(), QUrl::fromLocalFile(QString::fromStdString(saved.string())).toString().toStdString());
  EXPECT_EQ(file_sha256(saved), sha256_hex(bytes));

  // Delete is about the row the keyboard is on, selected or not: it asks
  // about the file, and 否 keeps it.
  completed->clearSelection();
  MessageAnswerer answerer(QMessageBox::No);
  QTest::keyClick(completed, Qt::Key_Delete);
  ASSERT_TRUE(answerer.wait_for_message());
  EXPECT_EQ(answerer.seen().front().title, "删除提示");
  ASSERT_TRUE(wait_for([&] { return completed->model()->rowCount() == 0; }));
  EXPECT_TRUE(std::filesystem::exists(saved));
}

// Assistive technology sees the main window as a frame, dialogs as dialogs
// and the balloon's confirmations as alerts.
TEST_F(MenuBarTest, RolesForAssistiveTechnology) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->role(), QAccessible::Window);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString(), "Quarrow盘 v2.3");
  w->show_balloon_tip(0, 0, QString::fromUtf8("创建成功"));
  QWidget* balloon = w->findChild<QWidget*>("气球提示框1");
  ASSERT_NE(balloon, nullptr);
  QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(balloon);
  EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
  EXPECT_EQ(alert->text(QAccessible::Name).toStdString(), "创建成功");
}

// An action in two menus is one object to assistive technology, which places
// it in one of them only: every menu holds items of its own, and the bar's
// run the commands of the menus they copy and follow their states.
TEST_F(MenuBarTest, EveryMenuItemIsItsMenusOwn) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  QList<QMenu*> menus = w->findChildren<QMenu*>();
  if (!menus.contains(w->tray_menu().menu)) menus.push_back(w->tray_menu().menu);
  std::map<QAction*, std::vector<std::string>> holders;
  for (QMenu* menu : menus)
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && !a->menu()) holders[a].push_back(menu->objectName().toStdString());
  for (const auto& [action, in] : holders) {
    std::string names;
    for (const std::string& n : in) names += " " + n;
    EXPECT_EQ(in.size(), 1u) << action->text().toStdString() << " is in" << names;
  }
  EXPECT_GT(holders.size(), 20u);

  const gui::DownloadingMenu& d = w->downloading_menu();
  auto* bar_item = w->window_menus().bar->findChild<QAction*>(QString::fromUtf8("菜单栏_") + d.start_all->objectName());
  ASSERT_NE(bar_item, nullptr);
  d.start_all->setEnabled(true);
  EXPECT_TRUE(bar_item->isEnabled());
  QSignalSpy ran(d.start_all, &QAction::triggered);
  bar_item->trigger();
  EXPECT_EQ(ran.count(), 1);
  d.start_all->setEnabled(false);
  EXPECT_FALSE(bar_item->isEnabled());
  // The bar's keys are the commands' own.
  auto* bar_upload = w->window_menus().bar->findChild<QAction*>(QString::fromUtf8("菜单栏_") + w->disk_menu().upload->objectName());
  ASSERT_NE(bar_upload, nullptr);
  EXPECT_EQ(bar_upload->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
  // Each menu's item is its own to assistive technology, its parent that menu.
  auto parent_of_item = [](QMenu* menu, QAction* action) -> QObject* {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; list && i < list->childCount(); ++i)
      if (QAccessibleInterface* item = list->child(i); item && item->object() == action)
        return item->parent() ? item->parent()->object() : nullptr;
    return nullptr;
  };
  QMenu* file = w->window_menus().bar->findChild<QMenu*>(QString::fromUtf8("菜单_文件"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(parent_of_item(file, bar_upload), file);
  EXPECT_EQ(parent_of_item(w->disk_menu().menu, w->disk_menu().upload), w->disk_menu().menu);
}

}  // namespace
}  // namespace quarrow::testing
