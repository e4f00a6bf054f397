// Every window and dialog, at its own size and at the smallest it allows:
// no control cut by its parent or squeezed below the size it needs. The same
// walk runs again with QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "desktop_fixture.h"
#include "layout_check.h"
#include "gui/disk/edit_file_dialog.h"
#include "gui/disk/folder_dialogs.h"
#include "gui/disk/password_dialog.h"
#include "gui/disk/share_link_dialog.h"
#include "gui/share/new_task_window.h"
#include "gui/upload/upload_window.h"

namespace quarrow::testing {
namespace {

// Adds one check to the desktop fixture, expect_fits. It reports each fault that layout_faults
// finds as a separate non-fatal failure tagged with the window name, the size and the tab, so one
// walk lists every cut or squeezed control instead of stopping at the first.
class LayoutWalk : public DesktopTest {
 protected:
  // The window as it opens, then at its smallest; every tab of a tab widget is shown in turn.
  void expect_fits(QWidget* window, const std::string& what) {
    // Showing the window and then handling pending events makes the layout apply before any
    // geometry is measured. Without this, the first walk would check sizes that were never laid
    // out.
    window->show();
    QCoreApplication::processEvents();
    auto walk = [&](const std::string& size) {
      // The leading nullptr stands for the window with its tabs as they are: the inner loop runs
      // once for it and skips setCurrentIndex. Each tab widget found, nested ones included, then
      // has every index shown in turn.
      std::vector<QTabWidget*> tabs = {nullptr};
      for (QTabWidget* t : window->findChildren<QTabWidget*>()) tabs.push_back(t);
      for (QTabWidget* t : tabs) {
        for (int i = 0; i < (t ? t->count() : 1); ++i) {
          if (t) t->setCurrentIndex(i);
          // Events are handled after the tab switch so the newly shown page is laid out before it
          // is checked.
          QCoreApplication::processEvents();
          for (const std::string& fault : layout_faults(window))
            ADD_FAILURE() << what << " " << size << (t ? " tab " + t->tabText(i).toStdString() : "") << ": " << fault;
        }
      }
    };
    walk("as opened");
    // A window whose minimum equals its maximum has only one size, so a second walk would only
    // repeat the first.
    if (window->minimumSize() != window->maximumSize()) {
      // The smallest size is the size hint raised to at least the hard minimum. For example, a
      // hint of 300x200 with a minimum of 400x150 gives 400x200.
      window->resize(window->minimumSizeHint().expandedTo(window->minimumSize()));
      QCoreApplication::processEvents();
      walk("at its smallest");
    }
  }
};

TEST_F(LayoutWalk, EveryWindowFitsItsControls) {
  {
    // The log-in window is checked in its own block, before any log-in is saved, and it is
    // destroyed before the program starts.
    gui::LoginWindow login;
    expect_fits(&login, "LoginWindow");
  }
  std::string account;
  save_login(account, new_user("walk", &account));
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  expect_fits(w, "MainWindow");
  // expect_fits leaves a resizable main window at its smallest, so this size is that minimum. The
  // window then goes to 650x440 for the dialogs that follow.
  const QSize smallest = w->size();
  EXPECT_LE(smallest.width(), 650);
  EXPECT_LE(smallest.height(), 440);
  w->resize(650, 440);

  const gui::DiskView view = w->disk_view();
  const gui::DialogTarget folder{"7", QString::fromUtf8("文件夹"), true};
  // The file title mixes CJK text, digits, spaces and an emoji, so the dialogs are checked with
  // wide text that uses surrogate pairs.
  const gui::DialogTarget file{"8", QString::fromUtf8("报告 2026 😀.pdf"), false};
  auto check_dialog = [&](QDialog* dialog, const std::string& what) {
    expect_fits(dialog, what);
    dialog->close();
  };
  check_dialog(new gui::FolderDialog(view, true), "NewFolderDialog");
  check_dialog(new gui::FolderDialog(view, false, folder), "EditFolderDialog");
  check_dialog(new gui::EditFileDialog(view, file, QString::fromUtf8("备注")), "EditFileDialog");
  // Each password dialog is built in all four combinations of on/off and folder/file. After the
  // full walk, its checkbox is flipped and the switched layout is checked once more at its current
  // size.
  for (bool on : {true, false}) {
    for (const gui::DialogTarget& target : {folder, file}) {
      auto* dialog = new gui::PasswordDialog(view, target, on, "1234", share_url().c_str());
      const std::string what = (target.folder ? "FolderPasswordDialog" : "FilePasswordDialog") + std::string(on ? " on" : " off");
      expect_fits(dialog, what);
      // Switched the other way, it fits again.
      dialog->findChild<QCheckBox*>()->click();
      QCoreApplication::processEvents();
      for (const std::string& fault : layout_faults(dialog)) ADD_FAILURE() << what << " switched: " << fault;
      dialog->close();
    }
  }
  // The link text holds a CRLF line break, so the dialog has to fit a two-line value.
  check_dialog(new gui::ShareLinkDialog(view, true, QString::fromUtf8("外链:") + share_url().c_str() + "/b7qx80mo\r\n密码:9999"),
               "ShareLinkDialog");

  auto* upload = new gui::UploadWindow(w->upload_target());
  expect_fits(upload, "UploadWindow");
  upload->close();

  gui::NewTaskOptions options;
  QWidget* new_task = gui::open_new_task_window(options);
  ASSERT_NE(new_task, nullptr);
  expect_fits(new_task, "NewTaskWindow");
  new_task->close();
  drain();
}

}  // namespace
}  // namespace quarrow::testing
