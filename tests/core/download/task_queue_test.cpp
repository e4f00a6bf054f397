// The download queue shared by the runner thread and the UI thread: rows keep
// their ids whatever happens around them, and watchers hear of every change.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/download/task_queue.h"
#include "core/download/task_records.h"
#include "text_testing.h"

namespace quarrow::download {
namespace {

TaskRow named(const Text& name) { return new_download_task(0, name, "1 KB", "http://s/i" + name, "", "/d/"); }

// Rows a, b, c sit at 0, 1, 2; removing a moves b to index 0, while find and index_of still locate
// b and c by id, so callers keep ids rather than indexes.
TEST(TaskQueue, IdsStayWithTheirRowsWhileOthersComeAndGo) {
  TaskQueue q;
  const TaskId a = q.append(TaskList::download, named("a"));
  const TaskId b = q.append(TaskList::download, named("b"));
  const TaskId c = q.append(TaskList::download, named("c"));
  EXPECT_EQ(q.index_of(TaskList::download, b), 1);
  ASSERT_TRUE(q.remove(TaskList::download, a));
  EXPECT_EQ(q.index_of(TaskList::download, b), 0) << "the row moved up, its id with it";
  EXPECT_EQ((*q.find(TaskList::download, c))[kNameColumn], "c");
  // A stale id fails both remove and set_cell instead of reaching whatever row now sits where it
  // was.
  EXPECT_FALSE(q.remove(TaskList::download, a)) << "a removed row is gone for good";
  EXPECT_FALSE(q.set_cell(TaskList::download, a, kNameColumn, "x"));
  EXPECT_EQ(q.index_of(TaskList::completed, b), -1) << "ids belong to one list";

  // The list is now b, c, d, so d lands at index 2 and is numbered 2 + 1 = 3.
  const TaskId d = q.append(TaskList::download, named("d"));
  EXPECT_NE(d, a) << "ids are never reused";
  EXPECT_EQ((*q.find(TaskList::download, d))[kNumberColumn], "3") << "numbered index + 1 when appended";

  // Insertion at the top numbers a row by the list's count after inserting, so done1 gets "1" and
  // done2, above it, gets "2" until renumber_completed rewrites them top to bottom as 1 and 2.
  const TaskId top = q.insert_completed_at_top(named("done1"));
  const TaskId newer = q.insert_completed_at_top(named("done2"));
  EXPECT_EQ(q.at(TaskList::completed, 0)->id, newer);
  EXPECT_EQ(q.at(TaskList::completed, 0)->cells[kNumberColumn], "2") << "the count after the insertion";
  q.renumber_completed();
  EXPECT_EQ((*q.find(TaskList::completed, newer))[kNumberColumn], "1");
  EXPECT_EQ((*q.find(TaskList::completed, top))[kNumberColumn], "2");

  // Removing several ids skips the unknown 999 and returns only how many rows went, here b and d.
  EXPECT_EQ(q.remove(TaskList::download, std::vector<TaskId>{b, 999, d}), 2);
  ASSERT_EQ(q.count(TaskList::download), 1);
  EXPECT_EQ(q.at(TaskList::download, 0)->id, c);
}

// A watcher hears the list and whether rows came or went (true) or only a cell changed (false);
// the repeated 50% is not heard, and after unwatch the append of c is not heard either.
TEST(TaskQueue, WatchersHearRowsAndCellsApart) {
  TaskQueue q;
  std::vector<std::pair<TaskList, bool>> heard;
  const int w = q.watch([&](TaskList list, bool rows) { heard.emplace_back(list, rows); });
  const TaskId id = q.append(TaskList::download, named("a"));
  q.set_cell(TaskList::download, id, kProgressColumn, "50%");
  q.set_cell(TaskList::download, id, kProgressColumn, "50%");  // no change, nothing heard
  q.insert_completed_at_top(named("b"));
  q.remove(TaskList::download, id);
  q.unwatch(w);
  q.append(TaskList::download, named("c"));
  EXPECT_EQ(heard, (std::vector<std::pair<TaskList, bool>>{{TaskList::download, true},
                                                           {TaskList::download, false},
                                                           {TaskList::completed, true},
                                                           {TaskList::download, true}}));
}

// One thread works through the rows as a run does while another appends and
// reads, as the UI does; every appended row is seen exactly once.
TEST(TaskQueue, ARunnerAndTheUiShareIt) {
  TaskQueue q;
  constexpr int kRows = 2000;
  std::atomic<bool> appended{false};
  // This thread plays the UI: it appends rows and takes a full snapshot after each one, racing
  // with the runner loop below.
  std::thread ui([&] {
    for (int i = 0; i < kRows; ++i) {
      q.append(TaskList::download, new_download_task(i, Text::number(i), "", "l", "", "/d/"));
      (void)q.tasks(TaskList::download);
    }
    appended = true;
  });
  int moved = 0;
  // The flag is set only after the last append, so once it reads true every row is already counted
  // and the loop runs until all of them have moved.
  while (!appended || q.count(TaskList::download) > 0) {
    std::optional<QueuedTask> top = q.at(TaskList::download, 0);
    // The list can be empty for a moment while the UI thread has yet to append, so the runner just
    // tries again.
    if (!top) continue;
    q.set_cell(TaskList::download, top->id, kProgressColumn, "100%");
    // The row is read again after set_cell so the copy placed in the completed list carries the
    // 100% progress.
    q.insert_completed_at_top(*q.find(TaskList::download, top->id));
    // Only this thread removes rows, so the id taken from the top must still be there.
    ASSERT_TRUE(q.remove(TaskList::download, top->id));
    ++moved;
  }
  ui.join();
  EXPECT_EQ(moved, kRows);
  const std::vector<QueuedTask> done = q.tasks(TaskList::completed);
  ASSERT_EQ(done.size(), static_cast<size_t>(kRows));
  // Each moved row goes on top and rows leave in the order they were appended, so the last
  // appended name comes first and "0" comes last.
  EXPECT_EQ(done.front().cells[kNameColumn], Text::number(kRows - 1)) << "newest on top, in order";
  EXPECT_EQ(done.back().cells[kNameColumn], "0");
}

}  // namespace
}  // namespace quarrow::download
