// A task made from a share text keeps the direct URL found while the text was
// listed and fetches it without asking the share host again while it is
// young; a URL the host has aged, or one too old to trust, sends the task back
// to the share link. Every file ends with its hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "core/download/direct_link.h"
#include "core/download/task_rows.h"
#include "download_support.h"
#include "engine_run.h"
#include "http_client.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using namespace download;

class DirectFirstTest : public DownloadTest {
 protected:
  void TearDown() override {
    server().admin("POST", "/config", "direct_link_lifetime_ms=0");
    DownloadTest::TearDown();
  }
  // The task NewTaskWindow makes: the share link with the URL its listing found.
  Task listed_task(const Text& name, const Shared& s) {
    Text found_name, found_size, error;
    const Text direct = resolve_direct_link(s.link, {}, found_name, found_size, error);
    EXPECT_FALSE(direct.empty()) << error.to_utf8();
    return new_task(name, found_size, s.link, {}, dir_.text(), direct);
  }
  // The share host's requests of the run, in order, as "/fn", "/ajaxm.php",
  // "/file/", or "/dl/ 403" (each with the status it was answered with when
  // that is not a success).
  static std::vector<std::string> share_steps() {
    std::vector<std::string> steps;
    for (const test::LoggedRequest& r : server().request_log(test::Host::share)) {
      std::string step = r.target.substr(0, r.target.find_first_of("?", 1));
      for (const char* kind : {"/dl/", "/file/"})
        if (step.rfind(kind, 0) == 0) step = kind;
      steps.push_back(step);
    }
    return steps;
  }
  static size_t resolutions() {
    size_t n = 0;
    for (const std::string& step : share_steps()) n += step == "/file/";
    return n;
  }
};

TEST_F(DirectFirstTest, AYoungUrlIsFetchedWithoutTheSharePage) {
  const Shared s = share_generated("young.bin", 200000);
  const Task task = listed_task("young.bin"_t, s);
  EXPECT_GT(task.direct_at, 0);
  server().clear_request_log();
  EngineRun run;
  ASSERT_TRUE(run.run({task}));
  ASSERT_EQ(run.completed().size(), 1u);
  EXPECT_EQ(share_steps(), std::vector<std::string>{"/dl/"}) << "one request, no resolution";
  EXPECT_EQ(sha256_file(dir_ / "young.bin"), s.sha256);
}

TEST_F(DirectFirstTest, AnAgedOrOldUrlSendsTheTaskBackToItsLink) {
  struct Case {
    const char* name;
    bool aged_by_the_host;  // the host answers 403 for it
    int64_t age_s;          // how long ago the task found it
    size_t direct_tries;    // /dl/ requests of the run
  };
  const Case cases[] = {
      {"aged by the host while young to the task", true, 0, 2},
      {"older than the task trusts", false, 3600, 1},
      {"older than the task trusts, aged too", true, 3600, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "aged" + std::to_string(&c - cases) + ".bin";
    const Shared s = share_generated(name, 150000);
    Task task = listed_task(Text::from_bytes(name), s);
    task.direct_at -= c.age_s;
    if (c.aged_by_the_host) server().admin("POST", "/direct-links/expire");
    server().clear_request_log();
    EngineRun run;
    ASSERT_TRUE(run.run({task}));
    ASSERT_EQ(run.completed().size(), 1u) << (run.downloads().empty() ? "" : run.downloads()[0].reason.to_utf8());
    const std::vector<std::string> steps = share_steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "/dl/"), static_cast<long>(c.direct_tries));
    EXPECT_EQ(resolutions(), 1u) << "resolved once";
    if (c.age_s > 0) EXPECT_NE(steps.front(), "/dl/") << "the old URL is not asked";
    EXPECT_EQ(sha256_file(dir_ / name), s.sha256);
  }
}

TEST_F(DirectFirstTest, TheUrlAndItsAgeSurviveTheSavedList) {
  const Shared s = share_generated("kept.bin", 1000);
  const Task task = listed_task("kept.bin"_t, s);
  const Task back = task_from_cells(saved_cells(task, TaskList::download), TaskList::download);
  EXPECT_EQ(back.direct, task.direct);
  EXPECT_EQ(back.direct_at, task.direct_at);
  Task older = task;
  older.direct_at = 0;  // a list saved before ages were kept: the link is resolved first
  EXPECT_EQ(task_from_cells(saved_cells(older, TaskList::download), TaskList::download).direct_at, 0);
}

// The emulator's lifetime: a URL lives that long after the share host last
// handed it out, and a new hand-out revives it.
TEST_F(DirectFirstTest, TheHostsUrlsAgeAfterTheirLifetime) {
  const Shared s = share_generated("life.bin", 1000);
  Text found_name, found_size, error;
  const Text direct = resolve_direct_link(s.link, {}, found_name, found_size, error);
  server().admin("POST", "/config", "direct_link_lifetime_ms=300");
  auto status = [&] { return test::http(direct.to_utf8(), {.method = "HEAD"}).status; };
  EXPECT_EQ(status(), 200);
  ASSERT_TRUE(test::wait_until([&] { return status() == 403; }));
  EXPECT_FALSE(resolve_direct_link(s.link, {}, found_name, found_size, error).empty());
  EXPECT_EQ(status(), 200) << "handed out again";
}

}  // namespace
}  // namespace quarrow::testing
