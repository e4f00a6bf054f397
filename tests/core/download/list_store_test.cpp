// The download lists through the configuration file and a new start: every
// byte of every field, with the thousand tasks after a hostile one, and what
// was under way going on again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/config/run_dir.h"
#include "core/download/list_store.h"
#include "core/text/base64.h"
#include "temp_dir.h"

namespace quarrow::download {
namespace {

// Tries that end only when stopped: the lists alone are tested here.
TryOutcome never_runs(TaskContext& c) {
  while (!c.cancel()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return {TryOutcome::Kind::stopped, {}};
}

EngineOptions held() {
  EngineOptions o;
  o.start_when_added = false;
  return o;
}

TEST(ListStore, HostileFieldsAndTheTasksAfterThemSurviveARestart) {
  testing::TempDir run_dir;
  config::set_run_dir(run_dir.text());
  const Text hostile[] = {Text::from_bytes("nul\0name.zip", 12), Text::from_bytes("\x1B" "esc"), "p|pe", "c\rr",
                          "l\nf", "中文\r\n名"_t, "state=done", "x=y|z"};
  std::vector<Task> tasks;
  for (int k = 0; k < 8; ++k) {
    Task t;
    t.name = hostile[k % 8];
    t.link = hostile[(k + 1) % 8];
    t.password = hostile[(k + 2) % 8];
    t.folder = hostile[(k + 3) % 8];
    t.direct = hostile[(k + 4) % 8];
    t.size_text = hostile[(k + 5) % 8];
    t.reason = hostile[(k + 6) % 8];
    t.state = TaskState::failed;
    t.size = 1000 + k;
    t.done = k;
    tasks.push_back(t);
  }
  for (int i = 0; i < 1000; ++i) {
    Task t;
    t.name = "file"_t + Text::number(i);
    t.size_text = "1 KB";
    t.link = "http://s/i" + Text::number(i);
    t.folder = "/d/";
    t.state = i % 2 ? TaskState::downloading : TaskState::paused;
    tasks.push_back(t);
  }
  {
    DownloadEngine before(never_runs, held());
    before.restore(tasks, {tasks.front(), tasks.back()});
    before.shutdown();
    ASSERT_TRUE(save_lists(before));
  }
  const LoadedLists after = load_lists();  // the next start
  ASSERT_EQ(after.downloads.size(), tasks.size());
  for (size_t r = 0; r < tasks.size(); ++r) {
    SCOPED_TRACE(r);
    const Task& a = after.downloads[r];
    const Task& b = tasks[r];
    ASSERT_EQ(a.name, b.name);
    ASSERT_EQ(a.link, b.link);
    ASSERT_EQ(a.password, b.password);
    ASSERT_EQ(a.folder, b.folder);
    ASSERT_EQ(a.direct, b.direct);
    ASSERT_EQ(a.reason, b.reason);
    ASSERT_EQ(a.size, b.size);
    ASSERT_EQ(a.done, b.done);
  }
  EXPECT_EQ(after.downloads[8].state, TaskState::paused);
  EXPECT_TRUE(is_active(after.downloads[9].state)) << "saved as under way: the next start goes on with it";
  EXPECT_EQ(after.downloads[0].state, TaskState::failed);
  ASSERT_EQ(after.completed.size(), 2u);
  EXPECT_EQ(after.completed[0].name, tasks.front().name);
  EXPECT_EQ(after.completed[0].state, TaskState::done);
}

TEST(ListStore, ARowThatGivesNoTaskIsLeftOutAndCounted) {
  testing::TempDir run_dir;
  config::set_run_dir(run_dir.text());
  auto stored = [](const std::string& text) { return Text::from_bytes(util::base64_encode(text)); };
  // A good row, an empty line, a row with only a name, one with only a direct
  // URL, bytes with no separator (a damaged list), and the last row cut off
  // in its name (a list cut short), which keeps what it has.
  const std::string downloads = "1|a.zip|1 KB|0%|http://s/a||/d/||state=paused\r\n"
                                "\r\n"
                                "2|b.zip|1 KB|0%|||/d/||state=paused\r\n"
                                "3||1 KB|0%|||/d/|http://f/c|state=paused\r\n"
                                "\x01\x7f\x02\r\n"
                                "4|d.z";
  const std::string completed = "1|done.zip|1 KB|100%|http://s/x||/d/|\r\n"
                                "|||100%|||/d/|\r\n";
  ASSERT_TRUE(config::config_write("超级列表框"_t, "超级列表框_下载列表"_t, stored(downloads)));
  ASSERT_TRUE(config::config_write("超级列表框"_t, "超级列表框_下载完成"_t, stored(completed)));
  const LoadedLists lists = load_lists();
  ASSERT_EQ(lists.downloads.size(), 4u);
  EXPECT_EQ(lists.downloads[0].name, "a.zip"_t);
  EXPECT_EQ(lists.downloads[1].name, "b.zip"_t);
  EXPECT_EQ(lists.downloads[2].direct, "http://f/c"_t);
  EXPECT_EQ(lists.downloads[3].name, "d.z"_t);
  ASSERT_EQ(lists.completed.size(), 1u);
  EXPECT_EQ(lists.completed[0].name, "done.zip"_t);
  EXPECT_EQ(lists.unreadable, 3) << "the empty line, the damaged bytes, the finished row that names nothing";
}

}  // namespace
}  // namespace quarrow::download
