// NewTaskWindow against quarrow-server: the clipboard text on opening, "解析"
// with every line kind, failed links, the program's own share texts, the
// check boxes, renaming in place, the save folder, the keyboard and
// "加入下载列表".
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "core/download/task.h"
#include "gui_support.h"
#include "gui/share/new_task_window.h"
#include "share_support.h"

namespace quarrow::testing {
namespace {

using download::Task;
using gui::NewTaskWindow;

// Each test opens windows through open(); window_ tracks the newest one, added_ and add_calls_
// record what its add_tasks callback receives, and picked_ is what the folder picker returns.
class NewTaskWindowTest : public ShareTest {
 protected:
  // The QPointer is null once the window has been destroyed, as after adding tasks, Esc or close,
  // so only a window still alive is deleted here, and before the base teardown runs.
  void TearDown() override {
    if (window_) delete window_.data();
    ShareTest::TearDown();
  }

  // Opens the window with the text on the clipboard, as "新建任务" does.
  NewTaskWindow* open(const std::string& clipboard, bool smart_ke = false, std::optional<QString> text = {}) {
    // The clipboard is set before opening because, when no text is given, the window takes its
    // starting text from the clipboard; LayoutNamesAndKeys shows that a given text wins.
    QGuiApplication::clipboard()->setText(QString::fromStdString(clipboard));
    gui::NewTaskOptions options;
    options.text = std::move(text);
    // The trailing slash matches folder_text(), so tests can compare the save folder box with it
    // directly.
    options.save_folder = QString::fromStdString(save_dir_.path().string() + "/");
    options.smart_ke = smart_ke;
    // Rows are appended, not replaced, so added_ grows across windows unless a test clears it;
    // add_calls_ counts batches, and the tests expect one call per add.
    options.add_tasks = [this](const std::vector<Task>& rows) {
      added_.insert(added_.end(), rows.begin(), rows.end());
      ++add_calls_;
    };
    // An empty picked_ leaves the save folder box unchanged, as a cancelled choice does in
    // ChooseSaveFolder.
    options.folder_picker = [this] { return picked_; };
    // qobject_cast gives null if the returned object is not a NewTaskWindow; the EXPECT records
    // that, and callers ASSERT on the null they get back.
    window_ = qobject_cast<NewTaskWindow*>(gui::open_new_task_window(options));
    EXPECT_NE(window_, nullptr);
    return window_;
  }

  template <typename T>
  T* child(const char* name) {
    // Controls are found by object name anywhere under the window; with no window this yields null
    // and a failure naming the control instead of calling findChild on null.
    T* w = window_ ? window_->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTreeWidget* list() { return child<QTreeWidget>("超级列表框1"); }

  // Clicks "解析" and waits until every row is in.
  void parse() {
    child<QPushButton>("按钮_解析")->click();
    // window_ is checked first so parsing() is never called on a destroyed window; if the window
    // disappears the wait fails after 30000.
    ASSERT_TRUE(wait_for([&] { return window_ && !window_->parsing(); }, 30000));
  }

  // Every column of a found row, as UTF-8.
  std::vector<std::string> row(int i) {
    std::vector<std::string> cells;
    QTreeWidgetItem* item = list()->topLevelItem(i);
    // A missing row gives an empty vector, so a comparison fails instead of dereferencing null.
    if (!item) return cells;
    // The six columns are name, type, size, link, password and direct URL, the order the
    // gui::kFound constants index.
    for (int c = 0; c < 6; ++c) cells.push_back(item->text(c).toStdString());
    return cells;
  }

  void add_to_list() {
    child<QPushButton>("按钮_加入下载列表")->click();
    // The window destroys itself after a successful add; a refused add, such as a bad save folder,
    // leaves it open and fails this wait.
    EXPECT_TRUE(wait_for([&] { return window_.isNull(); })) << "the window stays open";
  }

  // A task's fields as NewTaskWindow fills them: name, size, link, password, folder, direct URL.
  static std::vector<std::string> cells(const Task& t) {
    // Unlike row(), a task has no type column but does carry the save folder.
    return {u8(t.name), u8(t.size_text), u8(t.link), u8(t.password), u8(t.folder), u8(t.direct)};
  }

  std::string folder_text() const { return save_dir_.path().string() + "/"; }

  TempDir save_dir_;
  QPointer<NewTaskWindow> window_;
  std::vector<Task> added_;
  int add_calls_ = 0;
  QString picked_;
};

TEST_F(NewTaskWindowTest, AllThreeLineKinds) {
  // 2048 bytes is shown as "2.0 KB"; likewise 1536 gives "1.5 KB", 532 gives "532 B" and 1 gives
  // "1 B".
  test::FileInfo single = share_file("报告.docx", std::string(2048, 'd'));
  test::FolderInfo folder = server().create_folder(account(), "共享");
  test::FileInfo f1 = share_file("one.txt", std::string(532, '1'), {}, folder.id);
  // With smart_ke on, the ".ke" ending is dropped: row 2 lists "two.zip" with type ".zip".
  test::FileInfo f2 = share_file("two.zip.ke", std::string(1536, '2'), {}, folder.id);
  test::FileInfo f3 = share_file("three", "3", {}, folder.id);
  test::FileInfo pdf = share_file("report.pdf", "%PDF");
  const std::string direct = direct_of(pdf);
  // The last two are answered without Content-Disposition.
  const std::string query = share_url() + "/pub/setup.exe?v=2/3";
  const std::string trailing = share_url() + "/pub/月报/";
  // Five link lines and a blank one give seven rows: the blank line adds nothing and the folder
  // link expands into its three files.
  const std::string pasted = link_of(single) + "\r\n" + link_of(folder) + "\r\n\r\n" + direct + "\r\n" + query +
                             "\r\n" + trailing + "\r\n";

  NewTaskWindow* w = open(pasted, true);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isModal());
  EXPECT_EQ(w->windowTitle().toStdString(), "新建任务");
  // The edit box holds the pasted text with each "\r\n" turned into "\n".
  EXPECT_EQ(child<QPlainTextEdit>("编辑框_任务地址")->toPlainText().toStdString(),
            QString::fromStdString(pasted).replace("\r\n", "\n").toStdString());
  EXPECT_EQ(child<QLineEdit>("编辑框_储存位置")->text().toStdString(), folder_text());

  // While the answers are slow the window stays responsive, with its controls off.
  server().add_fault({"latency", "150", "share"});
  child<QPushButton>("按钮_解析")->click();
  // parsing() is already true right after the click, so the parse runs while the event loop goes
  // on, with both buttons disabled and an override cursor set until it ends.
  EXPECT_TRUE(w->parsing());
  EXPECT_FALSE(child<QPushButton>("按钮_解析")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("按钮_加入下载列表")->isEnabled());
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  ASSERT_TRUE(wait_for([&] { return !w->parsing(); }, 60000));
  EXPECT_TRUE(child<QPushButton>("按钮_解析")->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The fault is cleared so the rest of the test is not slowed.
  server().clear_faults();

  const std::string http = "http://" + share_url().substr(std::string("http://").size()) + "/";
  ASSERT_EQ(list()->topLevelItemCount(), 7);
  EXPECT_EQ(row(0), (std::vector<std::string>{"报告.docx", ".docx", "2.0 KB", link_of(single), "", direct_of(single)}));
  EXPECT_EQ(row(1), (std::vector<std::string>{"one.txt", ".txt", "532 B", http + f1.key, "", direct_of(f1)}));
  EXPECT_EQ(row(2), (std::vector<std::string>{"two.zip", ".zip", "1.5 KB", http + f2.key, "", direct_of(f2)}));
  EXPECT_EQ(row(3), (std::vector<std::string>{"three", "", "1 B", http + f3.key, "", direct_of(f3)}));
  // A direct URL has no link or password and its size is shown as "未知".
  EXPECT_EQ(row(4), (std::vector<std::string>{"report.pdf", ".pdf", "未知", "", "", direct}));
  EXPECT_EQ(row(5), (std::vector<std::string>{"setup.exe", ".exe", "未知", "", "", query}));
  EXPECT_EQ(row(6), (std::vector<std::string>{"月报", "", "未知", "", "", trailing}));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list()->topLevelItem(i)->checkState(0), Qt::Checked);

  add_to_list();
  ASSERT_EQ(added_.size(), 7u);
  // All seven ticked rows go to add_tasks in one call.
  EXPECT_EQ(add_calls_, 1);
  EXPECT_EQ(cells(added_[0]),
            (std::vector<std::string>{"报告.docx", "2.0 KB", link_of(single), "", folder_text(), direct_of(single)}));
  EXPECT_EQ(cells(added_[4]), (std::vector<std::string>{"report.pdf", "未知", "", "", folder_text(), direct}));
}

TEST_F(NewTaskWindowTest, PasswordOnTheNextLine) {
  test::FileInfo locked = share_file("locked.7z", "locked bytes", "k9");
  // The "密码:" line after a link gives that link its password.
  open(link_of(locked) + "\r\n密码:k9");
  // The log is cleared so the first "/ajaxm.php" request seen belongs to this parse; its body must
  // end with the password as "&p=k9".
  server().clear_request_log();
  parse();
  ASSERT_EQ(list()->topLevelItemCount(), 1);
  // "locked bytes" is 12 bytes, hence "12 B"; the direct URL depends on the password.
  EXPECT_EQ(row(0), (std::vector<std::string>{"locked.7z", ".7z", "12 B", link_of(locked), "k9", direct_of(locked, "k9")}));
  auto posts = share_requests("/ajaxm.php");
  ASSERT_GE(posts.size(), 1u);
  EXPECT_TRUE(posts[0].body.ends_with("&p=k9")) << posts[0].body;
}

// What the window cannot do is said, not dropped: a parse that finds no
// link, a blank save folder, one that cannot be written to.
TEST_F(NewTaskWindowTest, SaidNotDropped) {
  // The answerer records each message box's title and text; counting what it has seen before an
  // action lets the test wait for exactly one new message.
  MessageAnswerer answerer;
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {{"", "请先在上面粘贴分享链接（及提取码），再点“解析”。"},
                        {"下午三点开会，记得带电脑", "没有找到分享链接：文本中没有以 http:// 或 https:// 开头的链接。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    open("", false, QString::fromStdString(c.text));
    const size_t before = answerer.seen().size();
    parse();
    ASSERT_TRUE(answerer.wait_for_message(before + 1));
    EXPECT_EQ(answerer.seen().back().text, c.message);
    // Deleting nulls window_, so the next case opens a fresh window.
    delete window_.data();
  }

  test::FileInfo file = share_file("kept.txt", "kept bytes");
  open(link_of(file));
  parse();
  ASSERT_EQ(list()->topLevelItemCount(), 1);
  auto* folder = child<QLineEdit>("编辑框_储存位置");
  const std::filesystem::path locked = save_dir_.path() / "locked";
  std::filesystem::create_directories(locked);
  // Read and execute only, so the owner cannot create files in it.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Running as root ignores the permission bits, so only the blank-folder case is checked then.
  const bool root = ::geteuid() == 0;  // root writes everywhere
  // Two spaces count as no folder at all; the unwritable message puts the folder, with its
  // trailing slash, after a line break.
  const Case folders[] = {{"  ", "请先选择保存位置。"}, {locked.string() + "/", "保存位置不可写入：\n" + locked.string() + "/"}};
  for (const Case& c : folders) {
    if (root && c.text != "  ") continue;
    SCOPED_TRACE(c.text);
    folder->setText(QString::fromStdString(c.text));
    const size_t before = answerer.seen().size();
    child<QPushButton>("按钮_加入下载列表")->click();
    ASSERT_TRUE(answerer.wait_for_message(before + 1));
    EXPECT_EQ(answerer.seen().back().text, c.message);
    EXPECT_FALSE(window_.isNull()) << "the window stays for another folder";
    // Neither refusal reaches add_tasks.
    EXPECT_EQ(add_calls_, 0);
  }
  // Write access is given back before the final add, which uses the save directory itself.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  folder->setText(QString::fromStdString(save_dir_.path().string() + "/"));
  add_to_list();
  ASSERT_EQ(added_.size(), 1u);
}

TEST_F(NewTaskWindowTest, BlankBeforeTheMarkerStaysInTheLink) {
  test::FileInfo locked = share_file("blank.txt", "b", "k9");
  open(link_of(locked) + " 密码:k9");
  parse();
  ASSERT_EQ(list()->topLevelItemCount(), 1);
  // The blank between the link and "密码:" stays at the end of the link, while the password is still
  // found; both reach the task unchanged.
  EXPECT_EQ(row(0)[gui::kFoundLink], link_of(locked) + " ");
  EXPECT_EQ(row(0)[gui::kFoundPassword], "k9");
  add_to_list();
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(u8(added_[0].link), link_of(locked) + " ");
  EXPECT_EQ(u8(added_[0].password), "k9");
}

TEST_F(NewTaskWindowTest, TwoSingleFileLinksTheSecondLocked) {
  test::FileInfo open_file = share_file("open.txt", "open");
  test::FileInfo locked = share_file("secret.bin", "secret", "pw");
  open(link_of(open_file) + "\r\n" + link_of(locked) + "\r\n密码:pw");
  parse();
  ASSERT_EQ(list()->topLevelItemCount(), 2);
  EXPECT_EQ(row(0)[gui::kFoundName], "open.txt");
  EXPECT_EQ(row(1)[gui::kFoundName], "secret.bin");
  EXPECT_EQ(row(1)[gui::kFoundType], ".bin");
  // The password line after the second link applies to that link.
  EXPECT_EQ(row(1)[gui::kFoundPassword], "pw");
}

TEST_F(NewTaskWindowTest, UntickedRowLeftOutRenamedRowKeepsItsName) {
  test::FileInfo a = share_file("a.zip", "zip bytes");
  test::FileInfo b = share_file("b.txt", "text");
  test::FileInfo c = share_file("c.txt", "more");
  open(link_of(a) + "\n" + link_of(b) + "\n" + link_of(c));
  parse();
  ASSERT_EQ(list()->topLevelItemCount(), 3);

  // Unticking the middle row is why only a and c are added.
  list()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);

  // Renamed in place, through the list's own editor.
  QTreeWidgetItem* item = list()->topLevelItem(0);
  list()->setCurrentItem(item, 0);
  // editItem opens the list's QLineEdit editor; the wait lasts until it exists and is visible.
  list()->editItem(item, 0);
  QLineEdit* editor = nullptr;
  ASSERT_TRUE(wait_for([&] { return (editor = list()->findChild<QLineEdit*>()) != nullptr && editor->isVisible(); }));
  editor->setText(QString::fromUtf8("a.rar"));
  // Return commits the edit, and the type column follows the new name: "a.rar" gives ".rar".
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return item->text(0) == QString::fromUtf8("a.rar"); }));
  EXPECT_EQ(item->text(gui::kFoundType).toStdString(), ".rar");
  // The other columns are not edited in place.
  list()->editItem(item, gui::kFoundSize);
  // Events are processed so any editor the size column would open has appeared before checking
  // that none did.
  drain();
  EXPECT_EQ(list()->findChild<QLineEdit*>(), nullptr);

  // The save folder is taken as typed, even one that does not exist.
  child<QLineEdit>("编辑框_储存位置")->setText(QString::fromUtf8("/nonexistent/下载/"));
  add_to_list();
  ASSERT_EQ(added_.size(), 2u);
  EXPECT_EQ(u8(added_[0].name), "a.rar");
  // Renaming changes only the name; the link stays the original.
  EXPECT_EQ(u8(added_[0].link), link_of(a));
  EXPECT_EQ(u8(added_[1].name), "c.txt");
  EXPECT_EQ(u8(added_[1].folder), "/nonexistent/下载/");
}

TEST_F(NewTaskWindowTest, EachParseStartsFromAnEmptyList) {
  test::FileInfo a = share_file("again.txt", "x");
  open(link_of(a));
  parse();
  // A second parse of the same text still gives one row, so the list is emptied first; text of
  // blank lines alone leaves it empty.
  parse();
  EXPECT_EQ(list()->topLevelItemCount(), 1);
  child<QPlainTextEdit>("编辑框_任务地址")->setPlainText("\n\n");
  parse();
  EXPECT_EQ(list()->topLevelItemCount(), 0);
}

TEST_F(NewTaskWindowTest, ChooseSaveFolder) {
  open("");
  QLineEdit* box = child<QLineEdit>("编辑框_储存位置");
  MessageAnswerer answers;

  picked_ = "";  // cancelled
  window_->choose_save_folder();
  // The box keeps its folder when the pick comes back empty.
  EXPECT_EQ(box->text().toStdString(), folder_text());

  std::filesystem::create_directory(save_dir_ / "子目录");
  picked_ = QString::fromStdString((save_dir_ / "子目录").string());
  window_->choose_save_folder();
  // A chosen directory is shown with a trailing slash added.
  EXPECT_EQ(box->text().toStdString(), (save_dir_ / "子目录").string() + "/");

  picked_ = QString::fromStdString((save_dir_ / "gone").string());
  // A directory that does not exist opens a message box, which would block a direct call; run from
  // the event loop, the call lets the answerer close the box while wait_for_message waits.
  QTimer::singleShot(0, [&] { window_->choose_save_folder(); });
  ASSERT_TRUE(answers.wait_for_message());
  EXPECT_EQ(answers.seen()[0].title, "提示");
  // The message, titled "提示", joins its text and the folder with "\r\n"; the box keeps the
  // previous choice.
  EXPECT_EQ(answers.seen()[0].text, "该位置不能进行保存\r\n" + (save_dir_ / "gone").string() + "/");
  EXPECT_EQ(box->text().toStdString(), (save_dir_ / "子目录").string() + "/");
}

TEST_F(NewTaskWindowTest, ClosedDuringTheParse) {
  test::FileInfo a = share_file("slow.txt", "s");
  open(link_of(a) + "\n" + link_of(a));
  // Two slowed links keep the parse running when the window is closed.
  server().add_fault({"latency", "300", "share"});
  child<QPushButton>("按钮_解析")->click();
  ASSERT_TRUE(window_->parsing());
  window_->close();
  // Closing destroys the window even mid-parse, and the override cursor is restored.
  ASSERT_TRUE(wait_for([&] { return window_.isNull(); }));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Nothing was added after the close.
  drain();  // the cancelled work has ended without touching the window
  EXPECT_EQ(add_calls_, 0);
  server().clear_faults();
}

// A link that gives no file is listed where it was pasted, with the reason,
// and cannot be ticked or added.
TEST_F(NewTaskWindowTest, FailedLinksStayInTheWindow) {
  test::FileInfo good = share_file("good.txt", "good bytes");
  test::FileInfo locked = share_file("locked.txt", "locked bytes", "right");
  const std::string dead = share_url() + "/inosuchshare";
  // The "链接：" prefix before a link and the full-width colon in "密码：" are both recognized.
  open("链接：" + link_of(good) + "\n" + dead + "\n" + link_of(locked) + "\n密码：wrong");
  parse();

  ASSERT_EQ(list()->topLevelItemCount(), 3);
  EXPECT_EQ(row(0), (std::vector<std::string>{"good.txt", ".txt", "10 B", link_of(good), "", direct_of(good)}));
  EXPECT_EQ(list()->topLevelItem(0)->checkState(0), Qt::Checked);
  struct Failed {
    int row;
    std::string reason, link, password;
  };
  const Failed failed[] = {{1, "链接已失效", dead, ""}, {2, "密码不正确", link_of(locked), "wrong"}};
  for (const Failed& f : failed) {
    SCOPED_TRACE(f.reason);
    QTreeWidgetItem* item = list()->topLevelItem(f.row);
    // A failed row shows "reason：link" as its name, keeps the pasted link and password, and leaves
    // the other columns empty.
    EXPECT_EQ(row(f.row), (std::vector<std::string>{f.reason + "：" + f.link, "", "", f.link, f.password, ""}));
    EXPECT_EQ(item->data(0, gui::kFoundFailureRole).toString().toStdString(), f.reason);
    EXPECT_EQ(item->checkState(0), Qt::Unchecked);
    // A failed row cannot be ticked, edited or used at all; the reason is also stored under
    // kFoundFailureRole.
    EXPECT_EQ((item->flags() & (Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsEditable)).toInt(), 0);
  }
  // Even ticked from outside, a failed row is never added.
  list()->topLevelItem(2)->setCheckState(0, Qt::Checked);
  add_to_list();
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(u8(added_[0].link), link_of(good));
  EXPECT_EQ(u8(added_[0].direct), direct_of(good));
}

// What the program copies or shows as a share text comes back as its files:
// the disk's "分享文件" text, the password dialog's, the runner's copy and
// "复制文件外链"'s, for files and folders, with and without a password.
TEST_F(NewTaskWindowTest, OwnShareTextsImportBack) {
  const std::string owner = log_in_new_user("own");
  test::FileInfo open_file = server().create_file(owner, "公开.txt", "open");
  test::FileInfo locked_file = server().create_file(owner, "加密.bin", "locked");
  server().set_file_password(locked_file.id, true, "k9");
  test::FolderInfo folder = server().create_folder(owner, "加密文件夹");
  server().create_file(owner, "乙.txt", "b", folder.id);
  server().create_file(owner, "丙.txt", "c", folder.id);
  server().set_folder_password(folder.id, true, "9999");
  test::FolderInfo open_folder = server().create_folder(owner, "公开文件夹");
  server().create_file(owner, "甲.txt", "a", open_folder.id);

  struct Case {
    int64_t id;
    bool folder;
    std::vector<std::string> names;
    std::string password;  // of the added task
  };
  // Expected names are in row order; the password is that of the added task, "k9" only for the
  // locked file.
  const Case cases[] = {{open_file.id, false, {"公开.txt"}, ""},
                        {locked_file.id, false, {"加密.bin"}, "k9"},
                        {folder.id, true, {"乙.txt", "丙.txt"}, ""},
                        {open_folder.id, true, {"甲.txt"}, ""}};
  for (const Case& c : cases) {
    for (const std::string& text : own_share_texts(c.id, c.folder)) {
      SCOPED_TRACE(text);
      // Each share text gets a fresh window and an empty added_, so counts refer to that text
      // alone.
      added_.clear();
      open(text);
      parse();
      ASSERT_EQ(list()->topLevelItemCount(), static_cast<int>(c.names.size()));
      add_to_list();
      ASSERT_EQ(added_.size(), c.names.size());
      for (size_t i = 0; i < c.names.size(); ++i) {
        EXPECT_EQ(u8(added_[i].name), c.names[i]);
        EXPECT_EQ(u8(added_[i].password), c.password);
        // rfind with position 0 is a starts-with test: every direct URL begins with share_url() +
        // "/dl/".
        EXPECT_EQ(u8(added_[i].direct).rfind(share_url() + "/dl/", 0), 0u);
      }
    }
  }
}

// Laid out, not placed: the list takes the room the window is given; every
// control has a name for assistive technology; the keyboard works it.
TEST_F(NewTaskWindowTest, LayoutNamesAndKeys) {
  test::FileInfo a = share_file("keys.txt", "k");
  NewTaskWindow* w = open("clipboard text", false, QString::fromStdString(link_of(a)));
  EXPECT_EQ(child<QPlainTextEdit>("编辑框_任务地址")->toPlainText().toStdString(), link_of(a))
      << "the given text, not the clipboard's";
  ASSERT_NE(w->layout(), nullptr);
  const int list_width = list()->width();
  w->resize(w->width() + 200, w->height() + 100);
  // The window grows 200 wider and the list by exactly 200, so the layout gives all extra width to
  // the list.
  ASSERT_TRUE(wait_for([&] { return list()->width() == list_width + 200; }));

  // The expected tab order, top to bottom.
  const char* names[] = {"编辑框_任务地址", "按钮_解析", "超级列表框1", "编辑框_储存位置", "按钮_选择储存目录", "按钮_加入下载列表"};
  std::vector<QWidget*> chain;
  for (const char* name : names) {
    QWidget* control = child<QWidget>(name);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
    chain.push_back(control);
  }
  // Tab goes from control to control, top to bottom.
  auto next_by_tab = [&](QWidget* from) {
    QWidget* next = from->nextInFocusChain();
    // Widgets that take no tab focus, are hidden or disabled are skipped; reaching from again ends
    // the walk instead of looping.
    while (next != from && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(w) || !next->isEnabled()))
      next = next->nextInFocusChain();
    return next;
  };
  for (size_t i = 0; i + 1 < chain.size(); ++i) EXPECT_EQ(next_by_tab(chain[i]), chain[i + 1]) << names[i];

  // Ctrl+Enter in the text parses it; Enter on a focused button presses it.
  w->activateWindow();
  // Key events are only delivered once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  chain[0]->setFocus();
  QTest::keyClick(chain[0], Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(wait_for([&] { return !w->parsing() && list()->topLevelItemCount() == 1; }));
  // Ctrl+Return parses without inserting a line break into the text.
  EXPECT_EQ(child<QPlainTextEdit>("编辑框_任务地址")->toPlainText().toStdString(), link_of(a)) << "no line break added";
  // Esc in the name editor ends the edit, not the window.
  list()->editItem(list()->topLevelItem(0), 0);
  QLineEdit* editor = nullptr;
  ASSERT_TRUE(wait_for([&] { return (editor = list()->findChild<QLineEdit*>()) != nullptr && editor->isVisible(); }));
  editor->setText(QString::fromUtf8("不要.txt"));
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_TRUE(wait_for([&] { return !list()->findChild<QLineEdit*>() || !list()->findChild<QLineEdit*>()->isVisible(); }));
  ASSERT_FALSE(window_.isNull());
  // Esc discards the typed name and leaves the window open.
  EXPECT_EQ(list()->topLevelItem(0)->text(0).toStdString(), "keys.txt");
  // chain[5] is the add button; Return on it adds the one row and closes the window.
  QTest::keyClick(chain[5], Qt::Key_Return);
  ASSERT_TRUE(wait_for([&] { return window_.isNull(); }));
  EXPECT_EQ(added_.size(), 1u);

  // Esc closes the window without adding anything.
  open(link_of(a));
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  QTest::keyClick(child<QPlainTextEdit>("编辑框_任务地址"), Qt::Key_Escape);
  ASSERT_TRUE(wait_for([&] { return window_.isNull(); }));
  // add_calls_ is still 1 from the earlier add, so Esc closed the second window without adding.
  EXPECT_EQ(add_calls_, 1);
}

}  // namespace
}  // namespace quarrow::testing
