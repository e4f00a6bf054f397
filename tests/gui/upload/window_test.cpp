/*
 * Drives the upload window in-process against the emulated service. Each test logs in through a
 * saved log-in and opens the window from the disk menu, by a drop or through open. Files come in
 * through the static pick hooks or add_upload_files, and the test checks the rows and the requests
 * that reached the service. Rows are read one column at a time: 0 is the number, 1 the name, 2 the
 * size, 3 the status, 4 the local folder and 5 the target folder id. A latency fault on
 * /fileup.php holds an upload in flight, so a test can act while it is under way.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <chrono>
#include <filesystem>

#include "desktop_fixture.h"
#include "gui/upload/upload_window.h"
#include "core/config/config_store.h"
#include "core/text/codepage.h"
#include "tree_support.h"
#include "upload_support.h"

namespace quarrow::testing {
namespace {

using gui::UploadWindow;
using Clock = std::chrono::steady_clock;

class UploadWindowTest : public DesktopTest {
 protected:
  // pick_files and pick_folder are static, so they are shared by every window and every test.
  // Restoring them before DesktopTest::TearDown stops a lambda that captures this test's locals
  // from reaching a later test.
  void TearDown() override {
    UploadWindow::pick_files = gui::pick_files_dialog;
    UploadWindow::pick_folder = saved_pick_folder_;
    DesktopTest::TearDown();
  }

  // Creates a fresh emulator account and saves it as a remembered log-in, so the started program
  // resumes it. Returns nullptr when MainWindow never finishes its first listing.
  gui::MainWindow* start_logged_in() {
    std::string cookie = new_user("upw", &account_);
    save_login(account_, cookie);
    start();
    return wait_for_main_window();
  }

  // Finds the entry by object name, not by its text, and returns nullptr when the disk menu has
  // none.
  static QAction* upload_action(gui::MainWindow* w) {
    for (QAction* a : w->disk_menu().menu->actions())
      if (a->objectName() == QString::fromUtf8("上传文件")) return a;
    return nullptr;
  }

  // Triggering the action opens the window, or keeps the open one, and current() returns it. So
  // repeated calls return the same pointer.
  UploadWindow* open_from_menu(gui::MainWindow* w) {
    upload_action(w)->trigger();
    return UploadWindow::current();
  }

  // MainWindow shows the folder, with its path button last, as a double click leaves it.
  static bool show_folder(gui::MainWindow* w, const test::FolderInfo& folder) {
    gui::DiskBrowser* browser = w->disk_browser();
    const Text id = Text::number(folder.id);
    const QString name = QString::fromStdString(folder.name);
    // The callback appends the path button once the listing is done, which leaves the folder
    // current as a double click would. The wait ends when no listing runs and the current id is
    // this folder's.
    browser->show_folder(id, [browser, name, id] { browser->append_path_button(name, id); });
    return wait_for([&] { return !browser->listing() && browser->current_folder_id() == id; });
  }

  // Writes the file and returns its path as the window takes it: files_.text() followed by the
  // name converted to GBK, the same form gbk_to_utf8 reads back later.
  Text file(const std::string& name, const std::string& content = "content") {
    write_file(files_ / name, content);
    return files_.text() + util::utf8_to_gbk_whole(name);
  }

  // Reads the given column from top-level rows only.
  static std::vector<std::string> column(UploadWindow* w, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < w->upload_list()->topLevelItemCount(); ++i)
      texts.push_back(w->upload_list()->topLevelItem(i)->text(column).toStdString());
    return texts;
  }

  // Holds the next upload in the service for `ms` and waits until it has arrived there.
  void hold_next_upload(int ms, size_t uploads_before) {
    // One latency fault delays a single /fileup.php request by ms. pending_uploads_ is the number
    // of upload requests that must be logged once the held one has arrived; for example, 0 before
    // gives 1.
    server().add_fault({"latency", std::to_string(ms), "disk", "/fileup.php", 1});
    pending_uploads_ = uploads_before + 1;
  }
  // The held request has reached the service, and is being delayed there, once the log holds that
  // many uploads.
  bool upload_arrived() {
    return wait_for([&] { return upload_requests(server()).size() >= pending_uploads_; });
  }

  std::string account_;
  TempDir files_;
  size_t pending_uploads_ = 0;
  // Captured when the fixture is built, before any test body replaces the hook.
  const std::function<Text(QWidget*, const QString&)> saved_pick_folder_ = UploadWindow::pick_folder;
};

TEST_F(UploadWindowTest, WindowControlsAndTheSizeRule) {
  gui::MainWindow* main = start_logged_in();
  ASSERT_NE(main, nullptr);
  QAction* action = upload_action(main);
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isEnabled());
  UploadWindow* w = open_from_menu(main);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(open_from_menu(main), w) << "one window at a time";
  EXPECT_EQ(w->windowTitle().toStdString(), "上传文件");
  EXPECT_EQ(w->parent(), nullptr);
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->findChild<QLabel*>("标签1")->text().toStdString(), "上传限制：单文件超出100MB、空文件、目录等无法添加上传");
  EXPECT_EQ(gui::file_dialog_filters(QString::fromUtf8("所有文件(*.*)|*.*")), QStringList{QString::fromUtf8("所有文件 (*)")});

  auto sized = [&](const std::string& name, uintmax_t size) {
    Text path = file(name, "");
    std::filesystem::resize_file(files_ / name, size);
    return path;
  };
  std::filesystem::create_directory(files_ / "目录");
  // 104857600 bytes is exactly 100 MB and is accepted. One byte more, an empty file, a folder, a
  // missing path and a 5-byte file follow, six paths in all, joined by CRLF as the picker returns
  // several files.
  const Text chosen = sized("limit.iso", 104857600) + "\r\n" + sized("over.iso", 104857601) + "\r\n" +
                      sized("empty.txt", 0) + "\r\n" + files_.text() + "目录"_t + "\r\n" + files_.text() +
                      "missing.txt\r\n" + file("笔记.txt", "12345");
  std::vector<QString> titles;
  UploadWindow::pick_files = [&](QWidget* owner, const QString& title, const QString& filter) {
    EXPECT_EQ(owner, w);
    titles.push_back(title);
    EXPECT_EQ(filter.toStdString(), "所有文件(*.*)|*.*");
    // The first call returns the six paths. The second returns empty Text, as a cancelled dialog
    // does, and must add nothing.
    return titles.size() == 1 ? chosen : Text();
  };
  MessageAnswerer answerer;
  w->add_button()->click();
  w->add_button()->click();  // cancelled: adds nothing
  EXPECT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0].toStdString(), "添加文件");

  // A folder is taken with its tree: here only its own row, as it is empty.
  const std::string folder = util::gbk_to_utf8(files_.text());
  // Three of the six are taken and numbered from 1 in order: the 100 MB file, the empty folder and
  // the 5-byte file. The folder row has no size.
  EXPECT_EQ(column(w, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(w, 1), (std::vector<std::string>{"limit.iso", "目录/", "笔记.txt"}));
  EXPECT_EQ(column(w, 2), (std::vector<std::string>{"100.0 MB", "", "5 B"}));
  EXPECT_EQ(column(w, 3), (std::vector<std::string>{"等待上传", "等待上传", "等待上传"}));
  // Column 4 is each file's local directory in UTF-8. Column 5 holds -1 on every row, the id of
  // the folder shown at log-in.
  EXPECT_EQ(column(w, 4), (std::vector<std::string>{folder, folder, folder}));
  EXPECT_EQ(column(w, 5), (std::vector<std::string>{"-1", "-1", "-1"}));
  // What the list does not take is said, each with its reason, in one message.
  ASSERT_TRUE(answerer.wait_for_message());
  // drain gives any second box the chance to appear before the count is checked, which proves
  // there is exactly one message.
  drain();
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text,
            "以下 3 项未加入上传列表：\n"
            "over.iso：文件超过 100 MB，不能上传\n"
            "empty.txt：空文件不能上传\n"
            "missing.txt：文件不存在或无法读取");
}

TEST_F(UploadWindowTest, EachRowGoesToTheFolderItWasAddedFromInOneRun) {
  // One file at a time, so the second row still waits while the first is on its way.
  config::config_write("下载设置"_t, "编辑框_同时上传"_t, "1");
  gui::MainWindow* main = start_logged_in();
  ASSERT_NE(main, nullptr);
  auto a = server().create_folder(account_, "甲"), b = server().create_folder(account_, "乙");
  ASSERT_TRUE(show_folder(main, a));
  UploadWindow* w = open_from_menu(main);
  // gone.txt still exists here, so both rows are taken, and both target a, the folder shown when
  // they were added.
  w->add_upload_files(file("first.txt", "one") + "\r\n" + file("gone.txt") + "\r\n");
  EXPECT_EQ(column(w, 5), (std::vector<std::string>{std::to_string(a.id), std::to_string(a.id)}));

  // Holds first.txt for 1500 ms. With one upload at a time, gone.txt waits behind it.
  hold_next_upload(1500, 0);
  w->start_button()->click();
  // The start button stays disabled for the whole run; its return to enabled marks the end of the
  // run.
  EXPECT_FALSE(w->start_button()->isEnabled());
  ASSERT_TRUE(upload_arrived());
  EXPECT_TRUE(wait_for([&] { return column(w, 3)[0] == "正在上传"; }));
  // While the first file is on its way: the user moves on, adds a file there,
  // and the second file of the queue disappears.
  ASSERT_TRUE(show_folder(main, b));
  w->add_upload_files(file("second.txt", "two"));
  // Removed while it waits, gone.txt fails when its turn comes, and its status carries -1 as the
  // size read.
  std::filesystem::remove(files_ / "gone.txt");
  // second.txt was added to the running window while b was shown, so it joins the same run and
  // goes to b.
  ASSERT_TRUE(w->running());

  ASSERT_TRUE(wait_for([&] { return w->start_button()->isEnabled(); }, 20000));
  EXPECT_EQ(column(w, 3), (std::vector<std::string>{"上传成功", "文件尺寸超出范围(-1)", "上传成功"}));
  // Two requests only: the missing file never reaches the service.
  auto uploads = upload_requests(server());
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(form_field(uploads[0].body, "name"), "first.txt");
  EXPECT_EQ(form_field(uploads[0].body, "folder_id"), std::to_string(a.id));
  EXPECT_EQ(form_field(uploads[1].body, "name"), "second.txt");
  EXPECT_EQ(form_field(uploads[1].body, "folder_id"), std::to_string(b.id));
  EXPECT_EQ(find_file(server(), account_, "first.txt")->folder, a.id);
  EXPECT_EQ(find_file(server(), account_, "second.txt")->folder, b.id);
  // The run ends by listing the folder shown again, which now holds the new file.
  EXPECT_TRUE(wait_for([&] {
    auto titles = row_titles(main->disk_list());
    return std::find(titles.begin(), titles.end(), "second.txt") != titles.end();
  }));
  // The refresh lists b, the folder shown when the run ended, not a.
  EXPECT_EQ(main->disk_browser()->current_folder_id(), Text::number(b.id));

  // A run without waiting rows: one idle pass and the refresh.
  server().clear_request_log();
  w->start_button()->click();
  ASSERT_TRUE(wait_for([&] { return w->start_button()->isEnabled() && !main->disk_browser()->listing(); }));
  EXPECT_TRUE(upload_requests(server()).empty());
  EXPECT_FALSE(server().request_log(test::Host::disk).empty()) << "the folder was listed again";
}

TEST_F(UploadWindowTest, TheCloseQuestion) {
  // One file at a time, so the rows behind the held one still wait.
  config::config_write("下载设置"_t, "编辑框_同时上传"_t, "1");
  gui::MainWindow* main = start_logged_in();
  ASSERT_NE(main, nullptr);
  // Every question is answered 否 until answer_with changes it.
  MessageAnswerer answerer(QMessageBox::No);

  QPointer<UploadWindow> w = open_from_menu(main);
  // With nothing running, close() accepts at once and asks nothing. The window is deleted
  // afterwards, which is why the test waits on the QPointer.
  EXPECT_TRUE(w->close()) << "nothing running: no question";
  ASSERT_TRUE(wait_for([&] { return !w; }));
  EXPECT_TRUE(answerer.seen().empty());

  // "否": the window stays and the upload goes on.
  w = open_from_menu(main);
  w->add_upload_files(file("a.txt") + "\r\n" + file("b.txt"));
  hold_next_upload(1500, 0);
  w->start_button()->click();
  ASSERT_TRUE(upload_arrived());
  // The question is answered 否, so close() returns false, and both the held a.txt and the waiting
  // b.txt go on to finish.
  EXPECT_FALSE(w->close());
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].title, "提示");
  EXPECT_EQ(answerer.seen()[0].text, "还有上传任务未完成，是否终止上传?");
  EXPECT_TRUE(w->isVisible());
  ASSERT_TRUE(wait_for([&] { return w->start_button()->isEnabled(); }, 20000));
  EXPECT_EQ(column(w, 3), (std::vector<std::string>{"上传成功", "上传成功"}));

  // "是": the request in flight ends, its row keeps "正在上传", the rest is not sent.
  w->add_upload_files(file("c.txt") + "\r\n" + file("d.txt"));
  // uploads_before is 2 because a and b were sent. c is held for 5 seconds, so a close that
  // returns within 3 seconds shows the request was cut short.
  hold_next_upload(5000, 2);
  w->start_button()->click();
  ASSERT_TRUE(upload_arrived());
  answerer.answer_with(QMessageBox::Yes);
  auto start = Clock::now();
  EXPECT_TRUE(w->close());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  ASSERT_TRUE(w);  // deleted later
  // After 是 the rows keep the state the run had when it ended: c still shows its in-flight status
  // and d still waits.
  EXPECT_EQ(column(w, 3), (std::vector<std::string>{"上传成功", "上传成功", "正在上传", "等待上传"}));
  EXPECT_EQ(answerer.seen().size(), 2u);
  ASSERT_TRUE(wait_for([&] { return !w; }));
  // Three requests in all: a, b and the cut-off c. d was never sent.
  EXPECT_EQ(upload_requests(server()).size(), 3u);

  // Destroying the window ends its upload the same way, without a question.
  w = open_from_menu(main);
  EXPECT_EQ(w->upload_list()->topLevelItemCount(), 0) << "a new window starts empty";
  w->add_upload_files(file("e.txt") + "\r\n" + file("f.txt"));
  hold_next_upload(5000, 3);
  w->start_button()->click();
  ASSERT_TRUE(upload_arrived());
  start = Clock::now();
  // Deleting the window ends the run the same way as 是 but asks nothing. The answer count stays at
  // 2, and only e reached the service.
  delete w.data();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(upload_requests(server()).size(), 4u);

  // The window goes with MainWindow (log-out, exit), its upload ended.
  w = open_from_menu(main);
  w->add_upload_files(file("g.txt"));
  hold_next_upload(5000, 4);
  w->start_button()->click();
  ASSERT_TRUE(upload_arrived());
  // Destroying App takes MainWindow with it, and the null QPointer shows the upload window went
  // too.
  app_.reset();
  EXPECT_FALSE(w);
}

// Escape closes the window as its close box does: at once when nothing runs,
// after the question while an upload is under way.
TEST_F(UploadWindowTest, EscapeIsTheCloseBox) {
  gui::MainWindow* main = start_logged_in();
  ASSERT_NE(main, nullptr);
  MessageAnswerer answerer(QMessageBox::No);
  QPointer<UploadWindow> w = open_from_menu(main);
  QTest::keyClick(w->upload_list(), Qt::Key_Escape);  // the list passes it on to the window
  ASSERT_TRUE(wait_for([&] { return !w; }));
  EXPECT_TRUE(answerer.seen().empty());

  w = open_from_menu(main);
  w->add_upload_files(file("a.txt"));
  hold_next_upload(1500, 0);
  w->start_button()->click();
  ASSERT_TRUE(upload_arrived());
  // Escape sent to the start button also reaches the window. Because an upload is running, it asks
  // first.
  QTest::keyClick(w->start_button(), Qt::Key_Escape);
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text, "还有上传任务未完成，是否终止上传?");
  EXPECT_TRUE(w->isVisible()) << "否 keeps the window and its upload";
  ASSERT_TRUE(wait_for([&] { return w->start_button()->isEnabled(); }, 20000));
  EXPECT_EQ(column(w, 3), (std::vector<std::string>{"上传成功"}));
}

TEST_F(UploadWindowTest, FilesDroppedOnTheDiskListAndOnTheWindow) {
  gui::MainWindow* main = start_logged_in();
  ASSERT_NE(main, nullptr);
  auto folder = server().create_folder(account_, "投放");
  ASSERT_TRUE(show_folder(main, folder));
  // Sends the enter event first, as a real drag does. A target that refuses it gets no drop;
  // otherwise the result is whether the drop itself was accepted.
  auto drop = [](QWidget* target, const std::vector<QUrl>& urls) {
    QMimeData data;
    data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  };
  auto local = [&](const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString((files_ / name).string())); };
  file("one.txt");
  file("two.zip");
  file("three.pdf");

  QWidget* viewport = main->disk_list()->viewport();
  // A web URL alone is refused at the enter stage and opens no window.
  EXPECT_FALSE(drop(viewport, {QUrl("http://example.com/x.txt")})) << "only local files";
  EXPECT_EQ(UploadWindow::current(), nullptr);
  EXPECT_TRUE(drop(viewport, {local("one.txt"), local("two.zip")}));
  UploadWindow* w = UploadWindow::current();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  // A second drop on the list reuses the open window instead of opening another.
  EXPECT_TRUE(drop(viewport, {local("three.pdf")}));
  EXPECT_EQ(UploadWindow::current(), w);
  // A mixed drop on the window is accepted. Only the local file is added, as a second one.txt row,
  // because the list keeps repeats.
  EXPECT_TRUE(drop(w, {local("one.txt"), QUrl("http://example.com/y.txt")}));

  EXPECT_EQ(column(w, 1), (std::vector<std::string>{"one.txt", "two.zip", "three.pdf", "one.txt"}));
  // All four rows target the folder shown in MainWindow, including the one dropped on the window
  // itself.
  EXPECT_EQ(column(w, 5), std::vector<std::string>(4, std::to_string(folder.id)));
}

// A folder dropped on the window goes up whole, two files at a time, into
// folders made below the folder shown; "添加文件夹" adds one the same way.
TEST_F(UploadWindowTest, ADroppedFolderGoesUpAsItsTree) {
  gui::MainWindow* main = start_logged_in();
  ASSERT_NE(main, nullptr);
  auto into = server().create_folder(account_, "目标");
  ASSERT_TRUE(show_folder(main, into));
  const std::filesystem::path root = files_.path() / "照片 2024";
  std::filesystem::create_directories(root / "一月" / "深处");
  std::filesystem::create_directories(root / "空");
  write_file(root / "a.txt", "a");
  write_file(root / "一月" / "b.zip", std::string(70000, 'b'));
  write_file(root / "一月" / "深处" / "c.bin", "deep bytes");
  write_file(root / "一月" / "empty.txt", "");

  // open takes MainWindow's upload target directly, here the folder into.
  UploadWindow* w = UploadWindow::open(main->upload_target());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(root.string()))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &drop);
  // Names in the order of their GB18030 bytes (Chinese names by their pronunciation, mostly).
  EXPECT_EQ(column(w, 1), (std::vector<std::string>{"照片 2024/", "照片 2024/a.txt", "照片 2024/空/",
                                                     "照片 2024/一月/", "照片 2024/一月/b.zip",
                                                     "照片 2024/一月/empty.txt", "照片 2024/一月/深处/",
                                                     "照片 2024/一月/深处/c.bin"}));
  // Row 5 is the empty file, marked with size 0 when it was added.
  EXPECT_EQ(column(w, 3)[5], "文件尺寸超出范围(0)") << "said before anything is sent";

  w->start_button()->click();
  ASSERT_TRUE(wait_for([&] { return w->start_button()->isEnabled(); }, 30000));
  EXPECT_EQ(column(w, 3), (std::vector<std::string>{"文件夹已创建", "上传成功", "文件夹已创建", "文件夹已创建",
                                                     "上传成功", "文件尺寸超出范围(0)", "文件夹已创建",
                                                     "上传成功"}));
  // Maps each path under into to the SHA-256 of its content, with an empty string for folders.
  // empty.txt never reaches the service, so it is absent.
  const std::map<std::string, std::string> expected = {
      {"照片 2024/", ""},
      {"照片 2024/a.txt", sha256_of("a")},
      {"照片 2024/一月/", ""},
      {"照片 2024/一月/b.zip", sha256_of(std::string(70000, 'b'))},
      {"照片 2024/一月/深处/", ""},
      {"照片 2024/一月/深处/c.bin.ke", sha256_of("deep bytes")},
      {"照片 2024/空/", ""},
  };
  EXPECT_EQ(disk_tree(server(), account_, into.id), expected);

  // "添加文件夹": the folders are there now, found by name and not made again.
  std::vector<QString> titles;
  UploadWindow::pick_folder = [&](QWidget*, const QString& title) {
    titles.push_back(title);
    // Returns the same root as local text, so the whole tree is added a second time.
    return util::from_local_path(root.string());
  };
  w->add_folder_button()->click();
  EXPECT_EQ(titles, std::vector<QString>{QString::fromUtf8("添加文件夹")});
  w->start_button()->click();
  ASSERT_TRUE(wait_for([&] { return w->start_button()->isEnabled(); }, 30000));
  // The second run appends eight rows at 8 to 15 in the same order. Row 8 is the root folder and
  // row 11 is 一月, and both already exist on the service.
  EXPECT_EQ(column(w, 3)[8], "文件夹已存在");
  EXPECT_EQ(column(w, 3)[11], "文件夹已存在") << "一月";
  int made = 0;
  // Counts this account's live folders named 一月. A count of one proves the second run made no
  // duplicate.
  for (const auto& f : server().folders()) made += f.owner == account_ && f.name == "一月" && !f.deleted;
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace quarrow::testing
