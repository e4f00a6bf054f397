// The download lists of the main window over the engine: tasks queued from
// the disk and NewTaskWindow, several at once, each paused, started, retried,
// moved or deleted while others run, the columns and the status bar of a
// run, and the completed list as a history. Every file ends with its hash.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "core/download/partial_file.h"
#include "desktop_fixture.h"
#include "file_hash.h"
#include "gui/app/settings_binding.h"
#include "gui/common/balloon_tip.h"
#include "gui/download/download_commands.h"
#include "gui/download/download_controller.h"
#include "task_views.h"
#include "core/config/config_store.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;
using Column = gui::TaskListModel;

// Each test gets a fresh user whose login is saved before the window starts, and a temporary save
// folder. Helpers either drive the engine directly or go through the lists' context menus as a
// user would.
class DownloadUiTest : public DesktopTest {
 protected:
  // The login is saved here, before any open_main, so start() finds a saved session and opens the
  // main window without asking.
  void SetUp() override {
    DesktopTest::SetUp();
    std::string cookie = new_user("dl", &account_);
    save_login(account_, cookie);
  }
  // Returns null if the main window never appears, which each test checks with ASSERT_NE before
  // going on.
  gui::MainWindow* open_main() {
    start();
    return wait_for_main_window();
  }
  static void change(gui::MainWindow* w, const std::function<void(config::Settings&)>& how) {
    w->settings_binding()->change(how);
  }
  // Tasks wait in the list until started.
  static void hold_new_tasks(gui::MainWindow* w) { change(w, [](config::Settings& s) { s.start_when_added = false; }); }
  static download::DownloadEngine& engine(gui::MainWindow* w) { return w->downloads()->engine(); }
  // Returns the engine's tasks by value, so a vector taken before a later command keeps the state
  // it had when taken.
  static std::vector<download::Task> tasks(gui::MainWindow* w, download::TaskList list = download::TaskList::download) {
    return engine(w).tasks(list);
  }

  // A file on the server, its share link, and the bytes it holds, which the hash checks at the end
  // of a run compare against.
  struct Shared {
    test::FileInfo file;
    Text link;
    std::string bytes;
  };
  // The password is set only when one is given, and the expected bytes are built with the dense
  // pattern over the whole size.
  Shared share(const std::string& name, size_t size, const std::string& password = {}) {
    Shared s;
    s.file = server().create_generated_file(account_, name, size);
    if (!password.empty()) server().set_file_password(s.file.id, true, password);
    s.link = as_text(share_url() + "/" + s.file.key);
    s.bytes = test::generated_bytes(test::Pattern::dense, 0, size);
    return s;
  }
  // The size starts as "等待计算" and the save folder is the temporary folder, which is why the rows
  // and the folder columns read so.
  download::Task task(const std::string& name, const Text& link, const std::string& password = {}) {
    download::Task t;
    t.name = as_text(name);
    t.size_text = "等待计算"_t;
    t.link = link;
    t.password = as_text(password);
    t.folder = save_dir_.text();
    return t;
  }
  // The list is settled after the add, so its rows include the new task before the test reads
  // them.
  download::TaskId queue(gui::MainWindow* w, const Shared& s, const std::string& password = {}) {
    const download::TaskId id = engine(w).add(task(s.file.name, s.link, password));
    settle(w->download_list());
    return id;
  }
  static QAction* action(QMenu* menu, const char* text) { return menu->findChild<QAction*>(QString::fromUtf8(text)); }
  // A right click on the list, which sets up its menu for the selection, then the item.
  static void command(gui::MainWindow* w, QTreeView* list, const char* text) {
    // Settling first lets the menu be set up for the selection as it now stands.
    settle(list);
    // Emitting the signal makes the window set up its menu for the selection without a real popup,
    // and the menu is hidden again straight after.
    emit list->customContextMenuRequested(QPoint(2, 2));
    // The downloading menu serves the download list, and the completed menu serves any other list.
    QMenu* menu = list == w->download_list() ? w->downloading_menu().menu : w->completed_menu().menu;
    menu->hide();
    QAction* a = action(menu, text);
    // An ASSERT inside this void helper returns only from the helper, so the calling test keeps
    // running after a disabled item.
    ASSERT_TRUE(a->isEnabled()) << text;
    a->trigger();
    settle();
  }
  // Sets up the downloading menu the same way command does, but only reads whether the item is
  // enabled and never triggers it.
  static bool enabled(gui::MainWindow* w, const char* text) {
    settle(w->download_list());
    emit w->download_list()->customContextMenuRequested(QPoint(2, 2));
    w->downloading_menu().menu->hide();
    return action(w->downloading_menu().menu, text)->isEnabled();
  }
  static std::string status(gui::MainWindow* w, int part) { return w->status_bar()->part_text(part).toStdString(); }
  // The timeout is given in seconds and turned into milliseconds for wait_for, 30 s unless said
  // otherwise.
  static bool run_ended(gui::MainWindow* w, int seconds = 30) {
    return wait_for([&] { return !engine(w).stats().running; }, seconds * 1000);
  }
  // The selection is cleared first, so the rows given replace the old selection rather than adding
  // to it.
  static void select_rows(QTreeView* view, const std::vector<int>& rows) {
    settle(view);
    view->clearSelection();
    for (int row : rows)
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Keeps only the share host's requests whose target begins with "/dl/", since rfind from
  // position 0 tests for a prefix.
  std::vector<test::LoggedRequest> file_requests() {
    std::vector<test::LoggedRequest> out;
    for (const auto& r : server().request_log(test::Host::share))
      if (r.target.rfind("/dl/", 0) == 0) out.push_back(r);
    return out;
  }
  // The menu is requested after the selection, so the enabled state of its actions reflects the
  // titles chosen, with clicked as the current row.
  void select_disk_rows(gui::MainWindow* w, const std::vector<std::string>& titles, const std::string& clicked) {
    QTreeView* list = w->disk_list();
    select_titles(list, titles, clicked);
    emit list->customContextMenuRequested(QPoint(2, 2));
    w->disk_menu().menu->hide();
  }

  std::string account_;
  TempDir save_dir_;
};

TEST_F(DownloadUiTest, DiskFilesAreQueued) {
  auto locked = server().create_file(account_, "locked.zip", "abc");
  server().set_file_password(locked.id, true, "pw1");
  auto open = server().create_file(account_, "open.txt", "abc");
  server().set_file_password(open.id, true, "old");
  server().set_file_password(open.id, false, "old");  // switched off: the old password stays stored
  const int64_t folder_id = server().create_folder(account_, "folder").id;
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  hold_new_tasks(w);
  // The trailing slash is part of the fixed folder, and later checks add "folder/" straight after
  // it.
  const std::string folder = save_dir_.path().string() + "/";
  change(w, [&](config::Settings& s) {
    s.fixed_dir = true;
    s.fixed_folder = as_text(folder);
  });

  MessageAnswerer answerer;
  // Three rows are selected, but only two tasks are expected, since the folder holds no files yet.
  select_disk_rows(w, {"folder", "locked.zip", "open.txt"}, "locked.zip");
  action(w->disk_menu().menu, "下载文件")->trigger();
  QTreeView* list = w->download_list();
  ASSERT_TRUE(wait_for([&] { return row_count(list) == 2; }));
  drain();
  EXPECT_TRUE(answerer.seen().empty()) << "the empty folder brings no task and no message";
  // The empty folder still gets its own directory under the save folder.
  EXPECT_TRUE(wait_for([&] { return std::filesystem::is_directory(save_dir_.path() / "folder"); }))
      << "only its folder";
  EXPECT_EQ(cell(list, 0, Column::kNumber), "1");
  EXPECT_EQ(cell(list, 0, Column::kName), "locked.zip");
  EXPECT_EQ(cell(list, 0, Column::kSize), "等待计算");
  EXPECT_EQ(cell(list, 0, Column::kState), "已暂停") << "added held, as the setting says";
  const std::vector<download::Task> queued = tasks(w);
  EXPECT_EQ(as_utf8(queued[0].link), share_url() + "/" + locked.key);
  EXPECT_EQ(queued[0].password, "pw1");
  EXPECT_EQ(as_utf8(queued[0].folder), folder);
  EXPECT_EQ(queued[1].name, "open.txt");
  EXPECT_EQ(queued[1].password, "") << "a switched-off password is not queued";
  // The tab's text ends with the number of tasks in the list.
  EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(1).toStdString(), "下载列表2");

  // The same files again: their links are in the list already.
  action(w->disk_menu().menu, "下载文件")->trigger();
  drain();
  // The second trigger adds nothing, so the count stays at 2.
  EXPECT_EQ(row_count(list), 2);

  // A folder clicked: its files come down into its own folder below the save folder.
  server().create_file(account_, "inner.txt", "abc", folder_id);
  select_disk_rows(w, {"folder"}, "folder");
  EXPECT_TRUE(action(w->disk_menu().menu, "下载文件")->isEnabled());
  action(w->disk_menu().menu, "下载文件")->trigger();
  ASSERT_TRUE(wait_for([&] { return row_count(list) == 3; }));
  EXPECT_EQ(tasks(w)[2].name, "inner.txt");
  // A file from a folder is saved below the fixed folder in a subfolder with that folder's name
  // and a slash.
  EXPECT_EQ(as_utf8(tasks(w)[2].folder), folder + "folder/");
  EXPECT_TRUE(answerer.seen().empty());
}

TEST_F(DownloadUiTest, SeveralAtOnceToCompletion) {
  Shared a = share("a.bin", 100000), b = share("b.bin", 250000, "pw"), c = share("c.bin", 1);
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  // Queued first and started together: one run of three (a task that arrived
  // before the next was added would end a run of its own).
  hold_new_tasks(w);
  queue(w, a);
  queue(w, b, "pw");
  queue(w, c);
  // All three are started at once, so they end as a single run and the totals read 3/3.
  engine(w).start_all();
  ASSERT_TRUE(run_ended(w));
  QTreeView* completed = w->completed_list();
  ASSERT_EQ(row_count(completed), 3);
  EXPECT_EQ(row_count(w->download_list()), 0);
  std::set<std::string> names;
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(cell(completed, row, Column::kNumber), std::to_string(row + 1)) << "numbered from the top";
    names.insert(cell(completed, row, Column::kName));
    // 250000 bytes divided by 1024 is 244.14, which the column shows as "244.1 KB".
    if (cell(completed, row, Column::kName) == "b.bin") EXPECT_EQ(cell(completed, row, Column::kSize), "244.1 KB");
    EXPECT_FALSE(cell(completed, row, Column::kFinished).empty()) << "when it finished";
    EXPECT_EQ(cell(completed, row, Column::kFolder), as_utf8(save_dir_.text()));
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.bin", "b.bin", "c.bin"}));
  auto* tabs = w->findChild<QTabWidget*>("选择夹_网盘");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "下载列表0");
  EXPECT_EQ(tabs->tabText(2).toStdString(), "下载完成3");
  EXPECT_EQ(status(w, 0), "下载完成");
  EXPECT_EQ(status(w, 2), "已完成 3/3");
  // With nothing left to run, "全部暂停" is disabled.
  EXPECT_FALSE(enabled(w, "全部暂停"));
  for (const Shared* s : {&a, &b, &c}) EXPECT_EQ(file_sha256(save_dir_ / s->file.name), sha256_hex(s->bytes));
}

// One task paused and started again while another runs on; the columns of a
// run and the status bar's totals, each part readable by its name.
TEST_F(DownloadUiTest, OneTaskPausedWhileAnotherRuns) {
  // Each pass opens its own window and resets it at the end, and the tag keeps file names apart,
  // since both passes share one account and one save folder.
  for (bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "resume on" : "resume off");
    const std::string tag = resume ? "-resume" : "-fresh";
    // 3 << 20 is 3145728 bytes, large enough to be paused part way once the rate fault slows it.
    Shared one = share("one" + tag + ".bin", 3 << 20), two = share("two" + tag + ".bin", 3 << 20);
    gui::MainWindow* w = open_main();
    ASSERT_NE(w, nullptr);
    change(w, [&](config::Settings& s) { s.resume = resume; });
    // The rate fault has no trailing count, so it stays in force until clear_faults below and
    // keeps both tasks running while they are checked.
    server().add_fault({"rate", "1000000", "share", "/dl/"});
    server().clear_request_log();
    const download::TaskId first = queue(w, one);
    queue(w, two);
    QTreeView* list = w->download_list();
    const fs::path path = save_dir_ / one.file.name;
    // Waits up to 20 s for more than 300000 bytes on disk, which proves the first task is under
    // way before it is paused.
    ASSERT_TRUE(wait_for([&] { return fs::exists(path) && fs::file_size(path) > 300000; }, 20000));
    ASSERT_TRUE(wait_for([&] { return cell(list, 0, Column::kSpeed).find("/s") != std::string::npos; }));
    EXPECT_EQ(cell(list, 0, Column::kState), "正在下载");
    EXPECT_NE(cell(list, 0, Column::kProgress).find('%'), std::string::npos);
    EXPECT_NE(cell(list, 0, Column::kRemaining).find(':'), std::string::npos) << cell(list, 0, Column::kRemaining);
    EXPECT_EQ(status(w, 0), "正在下载");
    EXPECT_EQ(status(w, 1), "下载中 2 · 等待 0");
    EXPECT_EQ(w->status_bar()->part(3)->accessibleName().toStdString(), "总速度");
    EXPECT_EQ(w->status_bar()->part(1)->accessibleDescription().toStdString(), "下载中 2 · 等待 0");

    select_rows(list, {0});
    command(w, list, "暂停任务");
    EXPECT_EQ(cell(list, 0, Column::kState), "已暂停");
    EXPECT_EQ(engine(w).find(first)->state, download::TaskState::paused);
    settle();
    // Once only one try is counted, the paused task's try has ended and its partial file no longer
    // grows.
    ASSERT_TRUE(wait_for([&] { return engine(w).stats().tries == 1; })) << "its try has ended";
    const uint64_t partial = fs::file_size(path);
    EXPECT_EQ(cell(list, 1, Column::kState), "正在下载") << "the other runs on";

    server().clear_faults();
    server().clear_request_log();  // the other's request came before
    command(w, list, "开始任务");
    ASSERT_TRUE(run_ended(w));
    const std::vector<test::LoggedRequest> again = file_requests();
    ASSERT_EQ(again.size(), 1u);
    // With resume on, the single new request asks from the partial size onward, for example 400000
    // bytes on disk gives "bytes=400000-". With resume off, no Range header is sent.
    if (resume) EXPECT_EQ(again[0].header("Range"), "bytes=" + std::to_string(partial) + "-");
    else EXPECT_FALSE(again[0].header("Range").has_value());
    EXPECT_EQ(file_sha256(path), sha256_hex(one.bytes));
    EXPECT_EQ(file_sha256(save_dir_ / two.file.name), sha256_hex(two.bytes));
    app_.reset();
  }
}

// "启用断点续载" starts ticked in a fresh configuration, so a paused download
// resumes; a configuration that holds the key keeps its value.
TEST_F(DownloadUiTest, AFreshConfigurationResumes) {
  for (const char* saved : {"", "假"}) {
    SCOPED_TRACE(*saved ? "the configuration says 假" : "a fresh configuration");
    // The value is written before the window opens, so the settings page reads it at start.
    if (*saved) config::config_write("下载设置"_t, "选择框_启动断点续载"_t, Text::from_utf8(saved));
    Shared s = share(*saved ? "kept-off.bin" : "fresh.bin", 3 << 20);
    gui::MainWindow* w = open_main();
    ASSERT_NE(w, nullptr);
    // The box is ticked only in the fresh configuration.
    EXPECT_EQ(w->settings_page()->resume_box->isChecked(), !*saved);
    server().add_fault({"rate", "1000000", "share", "/dl/", 1});
    queue(w, s);
    fs::path path = save_dir_ / s.file.name;
    ASSERT_TRUE(wait_for([&] { return fs::exists(path) && fs::file_size(path) > 300000; }, 20000));
    select_rows(w->download_list(), {0});
    command(w, w->download_list(), "暂停任务");
    // Only one task exists here, so zero tries means the paused download's try has ended.
    ASSERT_TRUE(wait_for([&] { return engine(w).stats().tries == 0; }));
    const uint64_t partial = fs::file_size(path);
    server().clear_request_log();
    command(w, w->download_list(), "开始任务");
    ASSERT_TRUE(run_ended(w));
    auto requests = file_requests();
    ASSERT_EQ(requests.size(), 1u);
    // value_or("") makes a missing Range header compare equal to "", which is what the kept-off
    // case expects.
    EXPECT_EQ(requests[0].header("Range").value_or(""), *saved ? "" : "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(file_sha256(path), sha256_hex(s.bytes));
    app_.reset();
  }
}

// A file that arrived in an earlier run is not fetched again: its row goes to
// the completed list saying so, and no "(1)" is left.
TEST_F(DownloadUiTest, AFileThatArrivedIsSkipped) {
  Shared s = share("arrived.bin", 200000);
  // The same bytes as the server's file are already in the save folder before the window opens.
  write_file(save_dir_ / "arrived.bin", s.bytes);
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  // The stats are reset so that only the bytes sent for this task count toward file_bytes_sent.
  server().reset_stats();
  queue(w, s);
  ASSERT_TRUE(run_ended(w));
  QTreeView* completed = w->completed_list();
  ASSERT_TRUE(wait_for([&] { return row_count(completed) == 1; }));
  EXPECT_EQ(cell(completed, 0, Column::kName), "arrived.bin");
  EXPECT_EQ(cell(completed, 0, Column::kDone), "已存在，跳过");
  EXPECT_EQ(row_count(w->download_list()), 0);
  EXPECT_LE(server().stats().file_bytes_sent, 1u);
  EXPECT_FALSE(fs::exists(save_dir_ / "arrived (1).bin"));
  EXPECT_EQ(file_sha256(save_dir_ / "arrived.bin"), sha256_hex(s.bytes));
}

TEST_F(DownloadUiTest, ADeadLinkFailsOnItsRowAndTheOthersArrive) {
  Shared a = share("first.bin", 1000), c = share("third.bin", 2000);
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  MessageAnswerer answerer;
  queue(w, a);
  // The task is added with a link that no shared file answers to, so it fails while the two tasks
  // on either side of it run.
  engine(w).add(task("dead.bin", as_text(share_url() + "/inowhere"), "pw9"));
  queue(w, c);
  ASSERT_TRUE(run_ended(w));
  drain();
  EXPECT_TRUE(answerer.seen().empty()) << "a failure asks nothing";
  QTreeView* list = w->download_list();
  ASSERT_EQ(row_count(list), 1) << "a failed task keeps its row";
  EXPECT_EQ(cell(list, 0, Column::kName), "dead.bin");
  EXPECT_EQ(cell(list, 0, Column::kState).rfind("失败：链接已失效", 0), 0u) << cell(list, 0, Column::kState);
  EXPECT_EQ(row_count(w->completed_list()), 2);
  EXPECT_EQ(status(w, 0), "1 个任务失败") << "not 下载完成 beside a failure";
  EXPECT_TRUE(enabled(w, "重试失败的任务"));
  EXPECT_EQ(file_sha256(save_dir_ / "third.bin"), sha256_hex(c.bytes));
}

TEST_F(DownloadUiTest, ABusyServerIsTriedAgainAndTheRowSaysSo) {
  Shared s = share("busy.bin", 5000);
  server().add_fault({"busy", "2", "share", "/dl/", 1});
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  queue(w, s);
  // The row's state begins with the retry number out of 5 while the busy fault holds.
  ASSERT_TRUE(wait_for([&] { return cell(w->download_list(), 0, Column::kState).rfind("重试 2/5，", 0) == 0; }))
      << cell(w->download_list(), 0, Column::kState);
  ASSERT_TRUE(run_ended(w));
  EXPECT_EQ(row_count(w->completed_list()), 1);
  EXPECT_EQ(file_sha256(save_dir_ / "busy.bin"), sha256_hex(s.bytes));
}

// Moves and deletions act on every selected task at once, also from the keys;
// the order is kept across a restart.
TEST_F(DownloadUiTest, SelectedTasksMoveAndGoTogether) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  hold_new_tasks(w);
  // Each link points to a key that is never fetched, since the tasks are held.
  for (const char* name : {"a", "b", "c", "d", "e"}) engine(w).add(task(name, as_text(share_url() + "/i" + name)));
  QTreeView* list = w->download_list();
  ASSERT_EQ(row_count(list), 5);
  auto order = [&] {
    std::string names;
    for (int row = 0; row < row_count(list); ++row) names += cell(list, row, Column::kName);
    return names;
  };
  select_rows(list, {2, 4});
  press(list, QKeySequence(Qt::CTRL | Qt::Key_Home));
  // Rows 2 and 4 are c and e; Ctrl+Home moves both to the top in their own order, which turns
  // "abcde" into "ceabd".
  ASSERT_TRUE(wait_for([&] { return order() == "ceabd"; })) << order();
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2) << "the selection follows its tasks";
  press(list, QKeySequence(Qt::CTRL | Qt::Key_Down));
  // Ctrl+Down moves c and e down one row each, and a moves up above them, which gives "acebd".
  ASSERT_TRUE(wait_for([&] { return order() == "acebd"; })) << order();
  command(w, list, "移到底部");
  // "移到底部" moves c and e to the end, which gives "abdce".
  ASSERT_TRUE(wait_for([&] { return order() == "abdce"; })) << order();

  // The order and the tasks come back at the next start.
  w->exit_save();
  app_.reset();
  start();
  w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  list = w->download_list();
  ASSERT_TRUE(wait_for([&] { return order() == "abdce"; })) << order();

  list->selectAll();
  press(list, QKeySequence::Delete);
  ASSERT_TRUE(wait_for([&] { return row_count(list) == 0; })) << "one command for every selected task";
  EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(1).toStdString(), "下载列表0");
}

// A thousand selected tasks go with one press of Delete, in one change of the list.
TEST_F(DownloadUiTest, AThousandSelectedTasksGoInOneChange) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  hold_new_tasks(w);
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "t" + std::to_string(i);
    engine(w).add(task(name, as_text(share_url() + "/i" + name)));
  }
  QTreeView* list = w->download_list();
  ASSERT_EQ(row_count(list), 1000);
  // A removal and a reset are both counted, since either one counts as a single change of the
  // list.
  QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
  // Focus is set so the key presses reach the list.
  list->setFocus();
  press(list, QKeySequence::SelectAll);
  EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1000);
  press(list, QKeySequence::Delete);
  ASSERT_TRUE(wait_for([&] { return row_count(list) == 0; }));
  EXPECT_EQ(removed.count() + reset.count(), 1) << "one change for every selected task";
  EXPECT_EQ(engine(w).count(download::TaskList::download), 0);
}

TEST_F(DownloadUiTest, CopyingLinks) {
  Shared s = share("copy.bin", 10, "pw");
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  hold_new_tasks(w);
  queue(w, s, "pw");
  engine(w).add(task("dead.bin", as_text(share_url()) + "/inowhere"));
  QTreeView* list = w->download_list();
  // The balloon is looked up again on each call and its text read at that moment.
  auto balloon = [&] { return w->findChild<gui::BalloonTip*>("气球提示框1")->text().toStdString(); };

  select_row(list, 0);
  command(w, list, "复制文件外链");
  // The clipboard holds the share link with "密码:" and the password appended straight after it.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), as_utf8(s.link) + "密码:pw");
  EXPECT_EQ(balloon(), "复制外链成功");

  command(w, list, "复制文件直链");
  // The direct link is resolved before its message shows, so the test waits for the balloon text.
  ASSERT_TRUE(wait_for([&] { return balloon() == "复制直链成功，请尽快使用!"; }));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().rfind(share_url() + "/dl/", 0), 0u);

  // A link that cannot be resolved leaves the clipboard as it was.
  QGuiApplication::clipboard()->setText("kept");
  list->clearSelection();
  select_row(list, 1);
  command(w, list, "复制文件直链");
  ASSERT_TRUE(wait_for([&] { return balloon().rfind("获取直链失败", 0) == 0; }));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
}

// Answers the message boxes that appear while it lives with `answer`, but only
// once `until` holds; keeps their texts.
class HeldAnswerer {
 public:
  HeldAnswerer(QMessageBox::StandardButton answer, std::function<bool()> until)
      : answer_(answer), until_(std::move(until)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible() || box->property("answered").toBool() || !until_()) continue;
        // The property marks the box, so later ticks skip it while its queued click is pending.
        box->setProperty("answered", true);
        seen_.push_back(box->text().toStdString());
        // The click is posted with a zero-delay single shot, so it runs after this timer slot has
        // returned rather than inside the loop over the top-level widgets.
        QTimer::singleShot(0, box->button(answer_), &QAbstractButton::click);
      }
    });
    timer_.start(20);
  }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  QMessageBox::StandardButton answer_;
  std::function<bool()> until_;
  QTimer timer_;
  std::vector<std::string> seen_;
};

// While "删除文件" or "清空文件" waits for its answer, a file arrives and its
// row goes to the top: the commands still act on the rows they were given.
TEST_F(DownloadUiTest, CompletedRowCommandsKeepTheirRowsWhileAFileArrives) {
  // first.bin is small and ends in its own run, while the two larger files arrive only under the
  // rate fault, so they land in the completed list while a message box waits.
  Shared first = share("first.bin", 100), second = share("second.bin", 1500000), third = share("third.bin", 1500000);
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  QTreeView* completed = w->completed_list();
  queue(w, first);
  ASSERT_TRUE(run_ended(w));
  ASSERT_EQ(row_count(completed), 1);

  // "删除文件" of first.bin, answered No once second.bin has arrived above it.
  server().add_fault({"rate", "1000000", "share", "/dl/", 1});
  queue(w, second);
  select_row(completed, 0);
  {
    // No is given only once second.bin's row has arrived above first.bin's, so the command is
    // still waiting when the list changes under it.
    HeldAnswerer no(QMessageBox::No, [&] { return row_count(completed) == 2; });
    command(w, completed, "删除文件");
    ASSERT_EQ(no.seen().size(), 1u);
    EXPECT_EQ(no.seen()[0], "是否删除本地缓存文件？\r\n" + (save_dir_ / "first.bin").string());
  }
  ASSERT_TRUE(run_ended(w));
  // first.bin's row went even though the answer was No; only its file was kept.
  ASSERT_EQ(row_count(completed), 1);
  EXPECT_EQ(cell(completed, 0, Column::kName), "second.bin") << "the row that arrived meanwhile stays";
  EXPECT_TRUE(fs::exists(save_dir_ / "first.bin")) << "answered No";
  EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(2).toStdString(), "下载完成1");

  // "清空文件" answered Yes once third.bin has arrived: second.bin's row and
  // file go, third.bin's stay.
  server().add_fault({"rate", "1000000", "share", "/dl/", 1});
  queue(w, third);
  {
    // Yes is held until third.bin has arrived, so the clear must act only on the row it was given,
    // which is second.bin's.
    HeldAnswerer yes(QMessageBox::Yes, [&] { return row_count(completed) == 2; });
    command(w, completed, "清空文件");
    ASSERT_EQ(yes.seen().size(), 1u);
  }
  ASSERT_TRUE(run_ended(w));
  ASSERT_TRUE(wait_for([&] { return !fs::exists(save_dir_ / "second.bin"); }));
  ASSERT_EQ(row_count(completed), 1);
  EXPECT_EQ(cell(completed, 0, Column::kName), "third.bin");
  EXPECT_EQ(file_sha256(save_dir_ / "third.bin"), sha256_hex(third.bytes));
  EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(2).toStdString(), "下载完成1");
}

// "删除任务" offers to delete only the task's own partial file.
TEST_F(DownloadUiTest, DeletingATaskAsksOnlyAboutItsOwnPartialFile) {
  struct Case {
    const char* name;
    // A null pointer means no record is written for the file, and an empty string means the record
    // carries the task's own link.
    const char* record_link;  // nullptr: no record; "" : the task's own link
    QMessageBox::StandardButton answer;
    bool asked;
    bool file_stays;
  };
  const Case cases[] = {
      {"the user's own file of that name", nullptr, QMessageBox::Yes, false, true},
      {"another task's partial file", "http://elsewhere/iother", QMessageBox::Yes, false, true},
      {"its own partial file, Yes", "", QMessageBox::Yes, true, false},
      {"its own partial file, No", "", QMessageBox::No, true, true},
  };
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  hold_new_tasks(w);
  QTreeView* list = w->download_list();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // n is read before it is increased here and after it is increased on the next line, so the
    // first case pairs task0.bin with the link ending in ikey1.
    const std::string name = "task" + std::to_string(n++) + ".bin";
    const Text link = as_text(share_url() + "/ikey" + std::to_string(n));
    const std::string bytes = "bytes already on the disk";
    const fs::path path = save_dir_ / name;
    write_file(path, bytes);
    const Text target = save_dir_.text() + as_text(name);
    if (c.record_link) {
      // The record names a link and the number 1000, and deletion matches it against the task's
      // own link.
      ASSERT_TRUE(download::write_record(target, {*c.record_link ? as_text(c.record_link) : link, 1000}));
    }
    engine(w).add(task(name, link));
    settle(list);
    list->clearSelection();
    select_row(list, 0);

    MessageAnswerer answerer(c.answer);
    command(w, list, "删除任务");
    drain();
    ASSERT_EQ(answerer.seen().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(answerer.seen()[0].title, "删除提示");
      EXPECT_EQ(answerer.seen()[0].text, "是否删除本地缓存文件？\r\n" + path.string());
    }
    ASSERT_TRUE(wait_for([&] { return row_count(list) == 0; })) << "the row goes either way";
    EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(1).toStdString(), "下载列表0");
    ASSERT_TRUE(wait_for([&] { return fs::exists(path) == c.file_stays; }));
    if (c.file_stays) {
      EXPECT_EQ(file_sha256(path), sha256_hex(bytes));
    }
    // The file goes first, then its record.
    const bool record_stays = c.record_link != nullptr && c.file_stays;
    EXPECT_TRUE(wait_for([&] { return download::read_record(target).has_value() == record_stays; }))
        << "the record goes with its file";
  }
}

// "下载完成" is a history: the same link saved into two folders gives two rows,
// and each row's "删除文件" offers the file that row saved.
TEST_F(DownloadUiTest, TheCompletedListIsAHistory) {
  Shared s = share("twice.bin", 5000);
  TempDir other;
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  // With one job at a time the two tasks finish in turn, and the later one is shown at the top.
  change(w, [](config::Settings& st) { st.jobs = 1; });
  queue(w, s);
  download::Task elsewhere = task(s.file.name, s.link);
  elsewhere.folder = other.text();
  engine(w).add(elsewhere);
  ASSERT_TRUE(run_ended(w));
  QTreeView* completed = w->completed_list();
  ASSERT_EQ(row_count(completed), 2);
  EXPECT_EQ(cell(completed, 0, Column::kFolder), as_utf8(other.text())) << "the newest first";
  EXPECT_EQ(cell(completed, 1, Column::kFolder), as_utf8(save_dir_.text()));
  EXPECT_EQ(file_sha256(other / "twice.bin"), sha256_hex(s.bytes));
  EXPECT_EQ(file_sha256(save_dir_ / "twice.bin"), sha256_hex(s.bytes));

  for (const fs::path& saved : {other / "twice.bin", save_dir_ / "twice.bin"}) {
    SCOPED_TRACE(saved.string());
    // Row 0 is deleted on each pass: first the newest, the other folder's copy, then the save
    // folder's copy, which has moved up into row 0.
    select_row(completed, 0);
    MessageAnswerer answerer(QMessageBox::Yes);
    command(w, completed, "删除文件");
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_EQ(answerer.seen()[0].text, "是否删除本地缓存文件？\r\n" + saved.string());
    ASSERT_TRUE(wait_for([&] { return !fs::exists(saved); }));
  }
  EXPECT_EQ(row_count(completed), 0);
}

TEST_F(DownloadUiTest, CompletedRowsDeletedQueuedAgainAndCleared) {
  Shared s = share("done.bin", 100);
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  queue(w, s);
  ASSERT_TRUE(run_ended(w));
  // Tasks are held only after the first run has ended, so the task added again from the completed
  // list waits as 已暂停.
  hold_new_tasks(w);
  QTreeView* completed = w->completed_list();
  select_row(completed, 0);
  command(w, completed, "下载文件");
  ASSERT_EQ(row_count(w->download_list()), 1);
  EXPECT_EQ(cell(w->download_list(), 0, Column::kState), "已暂停");
  EXPECT_EQ(tasks(w).at(0).link, s.link);

  MessageAnswerer answerer(QMessageBox::Yes);
  command(w, completed, "清空文件");
  ASSERT_TRUE(answerer.wait_for_message());
  EXPECT_EQ(answerer.seen()[0].text, "本地存在缓存文件，是否删除本地缓存文件？");
  EXPECT_EQ(row_count(completed), 0);
  ASSERT_TRUE(wait_for([&] { return !fs::exists(save_dir_ / "done.bin"); }));
  EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(2).toStdString(), "下载完成0");
}

TEST_F(DownloadUiTest, NewTaskFromTheMenuAndTheTray) {
  Shared s = share("pasted.bin", 300);
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  hold_new_tasks(w);
  // A task is queued first, so the pasted one becomes row 1 and is numbered 2.
  queue(w, share("already.bin", 10));
  QGuiApplication::clipboard()->setText(QString::fromStdString(as_utf8(s.link)));
  command(w, w->download_list(), "新建任务");
  QWidget* window = nullptr;
  ASSERT_TRUE(wait_for([&] { return (window = find_widget<QWidget>("NewTaskWindow")) && window->isVisible(); }));
  // Nothing is typed into the window before 解析 is clicked, so the link it resolves comes from the
  // clipboard.
  window->findChild<QPushButton*>("按钮_解析")->click();
  auto* found = window->findChild<QTreeWidget*>("超级列表框1");
  // Waits for the found file to be listed and for the list to be enabled again before adding it.
  ASSERT_TRUE(wait_for([&] { return found->topLevelItemCount() == 1 && found->isEnabled(); }));
  window->findChild<QPushButton*>("按钮_加入下载列表")->click();
  QTreeView* list = w->download_list();
  ASSERT_EQ(row_count(list), 2);
  EXPECT_EQ(cell(list, 1, Column::kNumber), "2");
  EXPECT_EQ(cell(list, 1, Column::kName), "pasted.bin");
  EXPECT_EQ(tasks(w).at(1).link, s.link);
  EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(1).toStdString(), "下载列表2");

  // The tray's item brings the hidden window back first.
  w->close();
  ASSERT_FALSE(w->isVisible());
  // The tray item is triggered while the main window is hidden, and the window must be visible
  // again afterwards.
  w->tray_menu().new_task->trigger();
  EXPECT_TRUE(w->isVisible());
  ASSERT_TRUE(wait_for([&] { return find_widget<QWidget>("NewTaskWindow") != nullptr; }));
  find_widget<QWidget>("NewTaskWindow")->close();
}

}  // namespace
}  // namespace quarrow::testing
