#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>

#include <algorithm>
#include <filesystem>

#include "desktop_fixture.h"
#include "gui/download/download_controller.h"
#include "task_views.h"
#include "file_hash.h"
#include "core/download/list_format.h"
#include "core/download/task_rows.h"
#include "core/download/partial_file.h"
#include "exec_environment.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

class KillTest : public DesktopTest {
 protected:
  pid_t launch_child(const char* mode) {
    ExecEnvironment environment({{"QUARROW_TEST_CHILD", mode},
                                 {"QUARROW_DISK_HOST", disk_url()},
                                 {"QUARROW_SHARE_HOST", share_url()},
                                 {"QUARROW_RUN_DIR", run_dir_.path().string()}});
    pid_t child = ::fork();
    if (child == 0) {
      ::execle("/proc/self/exe", "gui_tests", static_cast<char*>(nullptr), environment.envp());
      ::_exit(127);
    }
    return child;
  }
  static void kill_now(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
};

// Rows queued a moment before the program is killed are there at the next start.
TEST_F(KillTest, QueuedRowsSurviveAKill) {
  std::string account;
  std::string cookie = new_user("killrows", &account);
  save_login(account, cookie);
  pid_t child = launch_child("add-rows");
  ASSERT_TRUE(wait_for([&] { return fs::exists(run_dir_.path() / "rows-added"); }, 30000));
  // The rows reach the configuration file on their own, a moment later; the kill comes then.
  ASSERT_TRUE(wait_for([&] {
    return download::decode_list(config::config_read("超级列表框"_t, "超级列表框_下载列表"_t)).size() == 2;
  }, 10000));
  kill_now(child);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(row_count(w->download_list()), 2);
  EXPECT_EQ(cell(w->download_list(), 1, 1), "queued-2.zip");
}

// The program killed outright while four transfers run at once; the next
// start resumes each of them by itself and completes every file byte for byte.
TEST_F(KillTest, FourTransfersKilledResumeAfterARestart) {
  std::string account;
  std::string cookie = new_user("kill", &account);
  save_login(account, cookie);
  config::config_write("下载设置"_t, "编辑框_同时下载"_t, "4");
  TempDir save_dir;
  const size_t size = 4 << 20;
  download::ListRows rows;
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    names.push_back("big" + std::to_string(i) + ".bin");
    auto file = server().create_generated_file(account, names.back(), size);
    download::Task t;
    t.number = i + 1;
    t.name = as_text(names.back());
    t.size_text = "等待计算"_t;
    t.link = as_text(share_url() + "/" + file.key);
    t.folder = save_dir.text();
    t.state = download::TaskState::waiting;
    rows.push_back(download::saved_cells(t, download::TaskList::download));
  }
  config::config_write("超级列表框"_t, "超级列表框_下载列表"_t, download::encode_list(rows));
  server().add_fault({"rate", "1000000", "share", "/dl/"});

  pid_t child = launch_child("add-nothing");
  auto partial = [&](int i) {
    const fs::path path = save_dir.path() / names[i];
    return fs::exists(path) ? fs::file_size(path) : 0;
  };
  ASSERT_TRUE(wait_for([&] {
    for (int i = 0; i < 4; ++i)
      if (partial(i) < 300000) return false;
    return true;
  }, 30000)) << "four at once";
  kill_now(child);
  std::vector<uint64_t> had;
  for (int i = 0; i < 4; ++i) {
    had.push_back(partial(i));
    ASSERT_LT(had.back(), size);
  }

  server().clear_faults();
  server().clear_request_log();
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  // Nothing clicked: what ran when the program ended runs again.
  ASSERT_TRUE(wait_for([&] { return row_count(w->completed_list()) == 4; }, 60000));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(file_sha256(save_dir.path() / names[i]), sha256_hex(test::generated_bytes(test::Pattern::dense, 0, size)));
  std::vector<std::string> ranges;
  for (const auto& r : server().request_log(test::Host::share))
    if (r.target.rfind("/dl/", 0) == 0) ranges.push_back(r.header("Range").value_or(""));
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::string> expected;
  for (uint64_t h : had) expected.push_back("bytes=" + std::to_string(h) + "-");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ranges, expected) << "each resumes from its own partial file";
}

// A list saved by an older version starts nothing by itself.
TEST_F(KillTest, AnOlderListStartsNothing) {
  std::string account;
  std::string cookie = new_user("older", &account);
  save_login(account, cookie);
  TempDir save_dir;
  auto file = server().create_generated_file(account, "old.bin", 1000);
  const Text link = as_text(share_url() + "/" + file.key);
  config::config_write("超级列表框"_t, "超级列表框_下载列表"_t,
                      download::encode_list({{"1", "old.bin", "等待计算"_t, "等待下载"_t, link, "", save_dir.text(), ""}}));
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(row_count(w->download_list()), 1);
  EXPECT_EQ(cell(w->download_list(), 0, gui::TaskListModel::kState), "已暂停");
  EXPECT_TRUE(server().request_log(test::Host::share).empty()) << "nothing was asked of the share host";
  emit w->download_list()->customContextMenuRequested(QPoint(2, 2));
  w->downloading_menu().menu->hide();
  w->downloading_menu().start_all->trigger();
  ASSERT_TRUE(wait_for([&] { return row_count(w->completed_list()) == 1; }, 30000));
  EXPECT_EQ(file_sha256(save_dir.path() / "old.bin"), sha256_hex(test::generated_bytes(test::Pattern::dense, 0, 1000)));
}

// A program killed between writing a task's record and renaming it left the
// temporary beside the partial file: the next start removes it and leaves the
// partial file and its record as they were.
TEST_F(KillTest, ARecordTemporaryOfAKilledProgramGoesAtTheNextStart) {
  std::string account;
  std::string cookie = new_user("killtmp", &account);
  save_login(account, cookie);
  TempDir save_dir;
  const Text link = as_text(share_url() + "/inowhere");
  config::config_write("超级列表框"_t, "超级列表框_下载列表"_t,
                      download::encode_list({{"1", "big.bin", "等待计算"_t, "12.5%", link, "", save_dir.text(), ""}}));
  const std::string partial = test::generated_bytes(test::Pattern::dense, 0, 100000);
  write_file(save_dir / "big.bin", partial);
  ASSERT_TRUE(download::write_record(save_dir.text() + "big.bin", {link, 800000, {}, {}, {}}));
  const std::string record = read_file(save_dir / ".big.bin.quarrow");
  // A process id that no longer runs: a child that has ended.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const fs::path temporary = save_dir / (".big.bin.quarrow." + std::to_string(gone) + "-3.tmp");
  write_file(temporary, "half a record");

  start();
  ASSERT_NE(wait_for_main_window(), nullptr);
  EXPECT_TRUE(wait_for([&] { return !fs::exists(temporary); }));
  EXPECT_EQ(read_file(save_dir / ".big.bin.quarrow"), record);
  EXPECT_EQ(file_sha256(save_dir / "big.bin"), sha256_hex(partial));
}

}  // namespace
}  // namespace quarrow::testing
