// The download engine's scheduling, with tries the test scripts: how many run
// at once, per-task control while others run, retries and their waits, order,
// removal, the connections to one host, and what a shutdown leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "core/download/engine.h"
#include "wait.h"

namespace quarrow::download {
namespace {

using test::wait_until;
using Kind = TryOutcome::Kind;

// Each try of a task named N takes the next outcome scripted for N (arrived
// when none is left), and holds until the test opens N's gate or the try is
// cancelled.
class ScriptedWork {
 public:
  // The callable keeps a pointer to this object, so each test declares its ScriptedWork before the
  // engine; it is then destroyed after the engine and outlives every try.
  TaskWork work() {
    return [this](TaskContext& c) { return run(c); };
  }
  // Appends to the name's queue rather than replacing it; each try that is not cancelled pops one
  // outcome from the front.
  void script(const Text& name, std::vector<TryOutcome> outcomes) {
    std::lock_guard lock(mutex_);
    for (auto& o : outcomes) scripts_[name].push_back(std::move(o));
  }
  // Called before the task is added, so the first try already blocks; the hold stays until open,
  // across retries and restarts.
  void hold(const Text& name) {
    std::lock_guard lock(mutex_);
    held_.insert(name);
  }
  // The erase is done under the lock and the notify after it, so a woken try that rechecks held_
  // finds the name gone.
  void open(const Text& name) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(name);
    }
    changed_.notify_all();
  }
  // These read the atomics without the mutex, so tests can poll them while tries hold the lock.
  int running() const { return running_; }
  int most_at_once() const { return most_; }
  int tries(const Text& name) {
    std::lock_guard lock(mutex_);
    return tries_[name];
  }
  std::vector<Text> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }
  int connections_granted(const Text& name) {
    std::lock_guard lock(mutex_);
    return granted_[name];
  }
  // Read by run without the lock, so it is set before any engine is built on this object.
  int wanted_connections = 0;  // > 0: each try takes this many to host "h"

 private:
  // A try is recorded, optionally asks for connections, reports half its bytes, blocks while held,
  // then takes the cancel, scripted or default outcome.
  TryOutcome run(TaskContext& c) {
    const Text name = c.task().name;
    const int now = ++running_;
    // Raises most_ to now only when now is larger: compare_exchange_weak reloads most on failure,
    // so with most 2 and now 3 the loop stores 3, and with most 3 it exits at once.
    int most = most_.load();
    while (now > most && !most_.compare_exchange_weak(most, now)) {
    }
    {
      // Counted before any blocking, so a test can see that a try began while it is still held.
      std::lock_guard lock(mutex_);
      ++tries_[name];
      order_.push_back(name);
    }
    // granted_ stays 0 for this name until acquire_connections returns, which is how the host test
    // sees a try still waiting for its share.
    if (wanted_connections > 0) {
      const int n = c.acquire_connections("h", wanted_connections);
      std::lock_guard lock(mutex_);
      granted_[name] = n;
    }
    // Half progress with the downloading state lets tests check a held task's state while its try
    // is blocked.
    c.set_state(TaskState::downloading);
    c.progress(100, 50);
    // With no outcome left in the script, the try arrives.
    TryOutcome outcome{Kind::arrived, {}};
    {
      std::unique_lock lock(mutex_);
      // The cancel flag has no wait of its own: look at it now and then.
      while (held_.count(name) && !c.cancel()) changed_.wait_for(lock, std::chrono::milliseconds(5));
      // Cancel is looked at before the script, so a cancelled try returns stopped and leaves its
      // scripted outcome for the next try.
      if (c.cancel()) {
        outcome = {Kind::stopped, {}};
      } else if (!scripts_[name].empty()) {
        outcome = scripts_[name].front();
        scripts_[name].pop_front();
      }
    }
    // Only an arrived try reports all 100 bytes, which is what a completed task's done value is
    // checked against.
    if (outcome.kind == Kind::arrived) c.progress(100, 100);
    // Decremented before returning, so running() may fall before the engine has handled the
    // outcome.
    --running_;
    return outcome;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Text, std::deque<TryOutcome>> scripts_;
  std::set<Text> held_;
  std::map<Text, int> tries_;
  std::map<Text, int> granted_;
  std::vector<Text> order_;
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};

 public:
  // Cancelled tries are woken by a poll: the cancel flag has no wait of its own.
  void poke() { changed_.notify_all(); }
};

// Four short delays: the test that fails at every try expects five tries, the first plus one per
// delay.
EngineOptions quick(int jobs) {
  EngineOptions o;
  o.jobs = jobs;
  o.retry_delays_ms = {10, 20, 40, 80};
  o.default_folder = "/tmp/";
  return o;
}

// The link is built from the name, so each task in a test gets its own.
Task named(const Text& name) {
  Task t;
  t.name = name;
  t.link = "http://s/i" + name;
  t.folder = "/tmp/";
  return t;
}

// A task find does not return is taken as done.
TaskState state_of(DownloadEngine& e, TaskId id) {
  std::optional<Task> t = e.find(id);
  return t ? t->state : TaskState::done;
}

// Pokes the scripted tries while waiting, so cancelled ones notice.
bool settle(ScriptedWork& w, const std::function<bool()>& condition) {
  // Each poll wakes held tries so a cancelled one notices within a poll instead of waiting out its
  // 5 ms timeout.
  return wait_until([&] {
    w.poke();
    return condition();
  });
}

// With two places and all five held, a and b take them; opening a gives its place to c while d
// still has no try.
TEST(DownloadEngine, RunsAsManyAtOnceAsItMayAndFinishesEveryTask) {
  ScriptedWork w;
  for (const Text& n : {Text("a"), Text("b"), Text("c"), Text("d"), Text("e")}) w.hold(n);
  DownloadEngine e(w.work(), quick(2));
  std::vector<TaskId> ids;
  for (const Text& n : {Text("a"), Text("b"), Text("c"), Text("d"), Text("e")}) ids.push_back(e.add(named(n)));
  ASSERT_TRUE(wait_until([&] { return w.running() == 2; }));
  EXPECT_EQ(state_of(e, ids[2]), TaskState::waiting) << "the third waits for a place";
  EXPECT_EQ(w.tries("a") + w.tries("b"), 2) << "the first two in the list go first";
  w.open("a");
  ASSERT_TRUE(wait_until([&] { return w.tries("c") == 1; })) << "the next one takes the place";
  EXPECT_EQ(w.tries("d"), 0);
  for (const Text& n : {Text("a"), Text("b"), Text("c"), Text("d"), Text("e")}) w.open(n);
  ASSERT_TRUE(e.wait_idle(std::chrono::seconds(10)));
  EXPECT_EQ(w.most_at_once(), 2);
  EXPECT_EQ(e.count(TaskList::download), 0);
  const std::vector<Task> done = e.tasks(TaskList::completed);
  ASSERT_EQ(done.size(), 5u);
  EXPECT_EQ(done.front().number, 1) << "the newest at the top, numbered from 1";
  for (const Task& t : done) {
    EXPECT_EQ(t.state, TaskState::done);
    EXPECT_EQ(t.done, 100);
    EXPECT_GT(t.finished_at, 0);
  }
}

// A task added while the engine's own thread is busy outside its lock (here
// from the end of a run, as a folder's walk adds them at any moment) still
// starts: the wake is not lost when nothing else is running to tick the engine.
TEST(DownloadEngine, ATaskAddedAsARunEndsStillStarts) {
  // Nothing is held, so first arrives at once and its run ends; the callback then adds a task
  // while no other task is running.
  ScriptedWork w;
  DownloadEngine e(w.work(), quick(2));
  std::atomic<int> runs{0};
  e.on_run_finished([&](const RunSummary&) {
    if (runs++ == 0) e.add(named("late"));
  });
  e.add(named("first"));
  ASSERT_TRUE(wait_until([&] { return runs >= 2; })) << "the late task ran in a run of its own";
  EXPECT_EQ(w.tries("late"), 1);
  EXPECT_EQ(e.count(TaskList::completed), 2);
}

// Three places but two tasks, so after the pause only b's try keeps running; a's hold is never
// lifted, so its second try blocks too until opened.
TEST(DownloadEngine, APausedTaskLeavesTheOthersRunningAndStartsAgainByItself) {
  ScriptedWork w;
  w.hold("a");
  w.hold("b");
  DownloadEngine e(w.work(), quick(3));
  const TaskId a = e.add(named("a"));
  const TaskId b = e.add(named("b"));
  ASSERT_TRUE(wait_until([&] { return w.running() == 2; }));
  e.pause({a});
  EXPECT_EQ(state_of(e, a), TaskState::paused) << "at once, not when the try has ended";
  ASSERT_TRUE(settle(w, [&] { return w.running() == 1; }));
  EXPECT_EQ(state_of(e, b), TaskState::downloading);
  EXPECT_EQ(e.find(a)->reason, "") << "a pause is no failure";

  e.start({a});
  ASSERT_TRUE(wait_until([&] { return w.tries("a") == 2; }));
  w.open("a");
  w.open("b");
  ASSERT_TRUE(e.wait_idle(std::chrono::seconds(10)));
  EXPECT_EQ(e.count(TaskList::completed), 2);
}

// Each case runs one task alone: two transient outcomes then the default arrived make three tries,
// a permanent one ends after one, and five transient ones use up every retry.
TEST(DownloadEngine, TransientFailuresAreTriedAgainAndPermanentOnesFailAtOnce) {
  struct Case {
    const char* what;
    std::vector<TryOutcome> outcomes;
    TaskState end;
    int tries;
    Text reason;
  };
  const Case cases[] = {
      {"two busy answers, then the file",
       {{Kind::transient, "服务器繁忙"_t}, {Kind::transient, "服务器繁忙"_t}},
       TaskState::done, 3, ""},
      {"a dead link", {{Kind::permanent, "链接已失效"_t}}, TaskState::failed, 1, "链接已失效"_t},
      {"busy at every try",
       std::vector<TryOutcome>(5, {Kind::transient, "连接中断"_t}),
       TaskState::failed, 5, "连接中断"_t},
  };
  // A fresh ScriptedWork and engine per case, so try counts and scripts don't carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedWork w;
    w.script("f", c.outcomes);
    DownloadEngine e(w.work(), quick(1));
    const TaskId id = e.add(named("f"));
    ASSERT_TRUE(e.wait_idle(std::chrono::seconds(10)));
    EXPECT_EQ(w.tries("f"), c.tries);
    if (c.end == TaskState::done) {
      EXPECT_EQ(e.count(TaskList::completed), 1);
      continue;
    }
    const Task t = *e.find(id);
    EXPECT_EQ(t.state, TaskState::failed);
    EXPECT_EQ(t.reason, c.reason);
    EXPECT_EQ(state_text(t, 5), "失败："_t + c.reason);
  }
}

// retry_after_s of 2 seconds outlasts the 10 ms of the first delay, which keeps the task in
// retrying long enough to read its row and pause it.
TEST(DownloadEngine, ARetryWaitsAndSaysSoOnItsRow) {
  ScriptedWork w;
  TryOutcome busy{Kind::transient, "服务器繁忙"_t};
  busy.retry_after_s = 2;
  w.script("f", {busy});
  DownloadEngine e(w.work(), quick(1));
  const TaskId id = e.add(named("f"));
  ASSERT_TRUE(wait_until([&] { return state_of(e, id) == TaskState::retrying; }));
  const Task t = *e.find(id);
  EXPECT_EQ(state_text(t, 5), "重试 2/5，2 秒后"_t) << "the server's Retry-After over the engine's own wait";
  EXPECT_EQ(w.tries("f"), 1);
  e.pause({id});
  EXPECT_EQ(state_of(e, id), TaskState::paused) << "a waiting retry can be paused";
  // The script is now empty, so the second try arrives.
  e.start({id});
  ASSERT_TRUE(e.wait_idle(std::chrono::seconds(10)));
  EXPECT_EQ(e.count(TaskList::completed), 1);
}

// Traces: up with a and d leaves a at the top and swaps d with c; down with d and e leaves both,
// as e is already last; down with a and c swaps each with the row below it.
TEST(DownloadEngine, TasksMoveAsTheUserSays) {
  struct Case {
    Move where;
    std::vector<Text> chosen;
    std::vector<Text> order;
  };
  const Case cases[] = {
      {Move::top, {"c", "e"}, {"c", "e", "a", "b", "d"}},
      {Move::bottom, {"a", "c"}, {"b", "d", "e", "a", "c"}},
      {Move::up, {"b", "c"}, {"b", "c", "a", "d", "e"}},
      {Move::up, {"a", "d"}, {"a", "b", "d", "c", "e"}},
      {Move::down, {"d", "e"}, {"a", "b", "c", "d", "e"}},
      {Move::down, {"a", "c"}, {"b", "a", "d", "c", "e"}},
  };
  for (const Case& c : cases) {
    ScriptedWork w;
    EngineOptions o = quick(1);
    // Nothing starts, so the order checked is only the move's.
    o.start_when_added = false;
    DownloadEngine e(w.work(), o);
    std::map<Text, TaskId> ids;
    for (const Text& n : {Text("a"), Text("b"), Text("c"), Text("d"), Text("e")}) ids[n] = e.add(named(n));
    std::vector<TaskId> chosen;
    for (const Text& n : c.chosen) chosen.push_back(ids[n]);
    e.move(chosen, c.where);
    std::vector<Text> order;
    for (const Task& t : e.tasks(TaskList::download)) order.push_back(t.name);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(e.tasks(TaskList::download)[0].state, TaskState::paused) << "nothing starts while added paused";
  }
}

// One place: a's try holds it until the removal cancels that try, then b starts.
TEST(DownloadEngine, ARemovedTaskEndsItsTryAndTheNextOneStarts) {
  ScriptedWork w;
  w.hold("a");
  w.hold("b");
  DownloadEngine e(w.work(), quick(1));
  const TaskId a = e.add(named("a"));
  e.add(named("b"));
  ASSERT_TRUE(wait_until([&] { return w.tries("a") == 1; }));
  const std::vector<Task> removed = e.remove({a});
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].name, "a");
  // settle pokes so a's cancelled try returns stopped and frees the place.
  ASSERT_TRUE(settle(w, [&] { return w.tries("b") == 1; }));
  w.open("b");
  ASSERT_TRUE(e.wait_idle(std::chrono::seconds(10)));
  EXPECT_EQ(e.count(TaskList::download), 0);
  // Only b is in the completed list, as the removed a never arrived.
  EXPECT_EQ(e.tasks(TaskList::completed).at(0).name, "b");
}

// Each try wants four connections of a host allowing eight: a and b take all eight, so c's try
// starts but blocks in acquire_connections until a ends.
TEST(DownloadEngine, NoHostGetsMoreConnectionsThanItsShare) {
  ScriptedWork w;
  w.wanted_connections = 4;
  for (const Text& n : {Text("a"), Text("b"), Text("c")}) w.hold(n);
  EngineOptions o = quick(3);
  o.host_connections = 8;
  DownloadEngine e(w.work(), o);
  for (const Text& n : {Text("a"), Text("b")}) e.add(named(n));
  ASSERT_TRUE(wait_until([&] { return w.connections_granted("a") == 4 && w.connections_granted("b") == 4; }));
  e.add(named("c"));
  ASSERT_TRUE(wait_until([&] { return w.tries("c") == 1; }));
  EXPECT_EQ(w.connections_granted("c"), 0) << "the third waits while the host has eight";
  w.open("a");
  ASSERT_TRUE(wait_until([&] { return w.connections_granted("c") == 4; }));
  w.open("b");
  w.open("c");
  ASSERT_TRUE(e.wait_idle(std::chrono::seconds(10)));
}

// One place: a runs held, b waits, c is paused; w is declared outside the block so it outlives the
// first engine.
TEST(DownloadEngine, AShutdownKeepsWhatRanForTheNextStart) {
  ScriptedWork w;
  w.hold("a");
  std::vector<Task> downloads;
  {
    EngineOptions o = quick(1);
    DownloadEngine e(w.work(), o);
    e.add(named("a"));
    const TaskId b = e.add(named("b"));
    const TaskId c = e.add(named("c"));
    e.pause({c});
    ASSERT_TRUE(wait_until([&] { return w.tries("a") == 1; }));
    EXPECT_EQ(state_of(e, b), TaskState::waiting);
    e.shutdown();
    downloads = e.tasks(TaskList::download);
  }
  ASSERT_EQ(downloads.size(), 3u);
  // Only checked to be active, since which active state a's row holds at shutdown is not fixed.
  EXPECT_TRUE(is_active(downloads[0].state)) << "a ran: it runs again";
  EXPECT_EQ(downloads[1].state, TaskState::waiting);
  EXPECT_EQ(downloads[2].state, TaskState::paused);

  // The second engine runs on a ScriptedWork with nothing held, so a and b arrive on their first
  // try.
  ScriptedWork again;
  DownloadEngine e(again.work(), quick(2));
  e.restore(downloads, {});
  ASSERT_TRUE(e.wait_idle(std::chrono::seconds(10)));
  EXPECT_EQ(again.tries("a"), 1);
  EXPECT_EQ(again.tries("b"), 1);
  EXPECT_EQ(again.tries("c"), 0) << "paused, it stays so";
  // After a and b complete, only c stays in the download list.
  EXPECT_EQ(e.tasks(TaskList::download).at(0).name, "c");
}

// Two places, so good and bad run in the same run; good arrives by default and bad fails at once
// with its permanent outcome.
TEST(DownloadEngine, ARunEndsWithWhatArrivedAndWhatFailed) {
  ScriptedWork w;
  w.script("bad", {{Kind::permanent, "链接已失效"_t}});
  DownloadEngine e(w.work(), quick(2));
  std::mutex m;
  std::vector<RunSummary> runs;
  e.on_run_finished([&](const RunSummary& s) {
    std::lock_guard lock(m);
    runs.push_back(s);
  });
  e.add(named("good"));
  e.add(named("bad"));
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(m);
    return !runs.empty();
  }));
  // Kept locked while reading, as the callback appends under the same mutex.
  std::lock_guard lock(m);
  ASSERT_EQ(runs.size(), 1u) << "one run, one summary";
  EXPECT_EQ(runs[0].arrived, 1);
  ASSERT_EQ(runs[0].failures.size(), 1u);
  EXPECT_EQ(runs[0].failures[0].name, "bad");
  EXPECT_EQ(runs[0].failures[0].reason, "链接已失效"_t);
  // Totals for the run: two tasks, one of them done.
  EXPECT_EQ(e.stats().run_total, 2);
  EXPECT_EQ(e.stats().run_done, 1);
}

}  // namespace
}  // namespace quarrow::download
