// The disk browser when a listing is cut short by a refused page: the folder
// shown before stays, with its path, and the window says what happened.
#include <gtest/gtest.h>

#include "desktop_fixture.h"
#include "gui/common/balloon_tip.h"

namespace quarrow::testing {
namespace {

// Each helper reads the main window's state through the disk browser and its widgets, so a test
// can check the list, the path bar and the balloon without touching the listing code.
class ListingTest : public DesktopTest {
 protected:
  // An empty string stands both for no balloon and for a hidden one, so a wait for a non-empty
  // text only ends once a message is actually on screen.
  static std::string balloon_text(gui::MainWindow* w) {
    auto* balloon = w->findChild<gui::BalloonTip*>("气球提示框1");
    return balloon && balloon->isVisible() ? balloon->text().toStdString() : std::string();
  }
  // Returns false if the browser is still listing when wait_for gives up, so callers can ASSERT on
  // it.
  bool idle(gui::MainWindow* w) { return wait_for([&] { return !w->disk_browser()->listing(); }); }
  static std::vector<std::string> path(gui::MainWindow* w) {
    std::vector<std::string> captions;
    for (int i = 0; i < w->disk_browser()->path_button_count(); ++i)
      captions.push_back(w->disk_browser()->path_button_caption(i).toStdString());
    return captions;
  }
  static void open_row(gui::MainWindow* w, const std::string& title) {
    QTreeView* list = w->disk_list();
    // When the title is not in the list the current row stays as it was, and the folder opened is
    // whichever row is current.
    if (const int row = row_of(list, title); row >= 0) list->setCurrentIndex(list->model()->index(row, 0));
    w->disk_browser()->open_selected_folder();
  }
};

TEST_F(ListingTest, ACutListingKeepsTheFolderShownBefore) {
  std::string account;
  const std::string cookie = new_user("cutlist", &account);
  const auto inner = server().create_folder(account, "内层");
  server().create_file(account, "root.txt", "x");
  for (int i = 1; i <= 5; ++i) server().create_file(account, "in" + std::to_string(i) + ".txt", "x", inner.id);
  // With two entries to a page, the five files of 内层 take three pages, so a fault on page 2 cuts
  // the listing after the first page.
  server().set_page_size(2);
  save_login(account, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  const std::vector<std::string> root = {"内层", "root.txt"};
  ASSERT_EQ(row_titles(w->disk_list()), root);

  // The session ends between pages 1 and 2 of the folder opened.
  server().add_fault({"expired_page", "2", "disk", "/doupload.php", 1});
  open_row(w, "内层");
  // The balloon is awaited before idle, so the check that follows reads the message the cut
  // listing raised.
  ASSERT_TRUE(wait_for([&] { return !balloon_text(w).empty(); }));
  ASSERT_TRUE(idle(w));
  EXPECT_EQ(balloon_text(w), "文件列表读取失败：登录已过期，请重新登录。");
  EXPECT_EQ(row_titles(w->disk_list()), root) << "not page 1 shown as the folder";
  EXPECT_EQ(path(w), std::vector<std::string>{"根目录"});
  EXPECT_EQ(w->disk_browser()->current_folder_id(), "-1");

  // Answered whole, the folder opens.
  open_row(w, "内层");
  ASSERT_TRUE(wait_for([&] { return path(w).size() == 2; }));
  ASSERT_TRUE(idle(w));
  EXPECT_EQ(row_titles(w->disk_list()),
            (std::vector<std::string>{"in1.txt", "in2.txt", "in3.txt", "in4.txt", "in5.txt"}));
  server().set_page_size(20);
}

}  // namespace
}  // namespace quarrow::testing
