// Tasks in the saved rows: what a newer list keeps, what an older list gives,
// and what an older reader of a newer list still finds in its eight cells.
#include <gtest/gtest.h>

#include "core/download/list_format.h"
#include "core/download/task_rows.h"

namespace quarrow::download {
namespace {

// Every field gets a value that differs from a fresh Task, with non-ASCII name and folder and a
// password holding a vertical bar, so a field lost in the saved form shows up as a mismatch.
Task full_task() {
  Task t;
  t.number = 7;
  t.name = "报告.zip"_t;
  t.link = "https://s/iabc";
  t.password = "a|b";
  t.folder = "/home/u/下载/"_t;
  t.direct = "";
  t.size_text = "3.0 M";
  t.size = 3145728;
  t.done = 1048576;
  t.state = TaskState::failed;
  t.reason = "链接已失效"_t;
  t.limit = 512000;
  return t;
}

TEST(TaskRows, ANewerListKeepsEveryFieldThroughItsSavedForm) {
  const Task t = full_task();
  // The task goes out through saved_cells and encode_list and back through decode_list and
  // task_from_cells, the path a saved list takes.
  const ListRows rows = decode_list(encode_list({saved_cells(t, TaskList::download)}));
  ASSERT_EQ(rows.size(), 1u);
  const Task back = task_from_cells(rows[0], TaskList::download);
  EXPECT_EQ(back.number, 7);
  EXPECT_EQ(back.name, t.name);
  EXPECT_EQ(back.password, "a|b");
  EXPECT_EQ(back.folder, t.folder);
  EXPECT_EQ(back.size_text, "3.0 M");
  EXPECT_EQ(back.size, t.size);
  EXPECT_EQ(back.done, t.done);
  EXPECT_EQ(back.state, TaskState::failed);
  EXPECT_EQ(back.reason, t.reason);
  EXPECT_EQ(back.limit, 512000);

  // What an older reader takes: the eight cells it knows, as it always wrote them.
  const std::vector<Text>& cells = rows[0];
  // More than eight cells means the fields an older reader lacks are stored after the eight it
  // knows.
  ASSERT_GT(cells.size(), 8u);
  EXPECT_EQ(cells[0], "7");
  EXPECT_EQ(cells[2], "3.0 MB") << "the total, as the transfer shows it";
  // Progress is done over size: 1048576 / 3145728 is one third, written as 33.33%.
  EXPECT_EQ(cells[3], "33.33%");
  EXPECT_EQ(cells[4], t.link);
  EXPECT_EQ(cells[6], t.folder);
}

// Rows that have only the visible cells yield paused tasks on the download list and finished ones
// on the completed list, with sizes read from the size text.
TEST(TaskRows, AnOlderListStartsNothingAndKeepsItsTexts) {
  struct Case {
    const char* what;
    std::vector<Text> cells;
    TaskList list;
    TaskState state;
    int64_t size, done;
  };
  // Traced: 10 MB gives 10485760 and 25% of it 2621440; 1.2 K gives 1.2 × 1024 = 1228.8, rounded
  // to 1229; a size cell that is not a size gives -1; a finished 2 KB row counts all 2048 bytes as
  // done.
  const Case cases[] = {
      {"waiting", {"1", "a.zip", "等待计算"_t, "等待下载"_t, "https://s/ia", "", "/d/", ""}, TaskList::download,
       TaskState::paused, -1, 0},
      {"stopped part-way", {"2", "b.zip", "10 MB", "25%", "https://s/ib", "", "/d/", ""}, TaskList::download,
       TaskState::paused, 10485760, 2621440},
      {"five cells only", {"3", "c.zip", "1.2 K", "等待下载"_t, "https://s/ic"}, TaskList::download,
       TaskState::paused, 1229, 0},
      {"finished", {"1", "d.zip", "2 KB", "100%", "https://s/id", "", "/d/", ""}, TaskList::completed,
       TaskState::done, 2048, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Task t = task_from_cells(c.cells, c.list);
    EXPECT_EQ(t.state, c.state);
    EXPECT_EQ(t.size, c.size);
    EXPECT_EQ(t.done, c.done);
    // Name and size text come back exactly as the row held them.
    EXPECT_EQ(t.name, c.cells[1]);
    EXPECT_EQ(t.size_text, c.cells[2]);
  }
}

// Cells past the eighth are key=value pairs: a known state is applied, while a size that does not
// parse and a negative done leave the fields at -1 and 0, and unknown keys or cells without a key
// are passed over.
TEST(TaskRows, UnknownOrBrokenExtraCellsAreLeftAlone) {
  const std::vector<Text> cells = {"1", "a", "", "", "https://s/ia", "", "/d/", "",
                                   "state=downloading", "size=oops", "future=1", "nonsense", "done=-5"};
  const Task t = task_from_cells(cells, TaskList::download);
  EXPECT_EQ(t.state, TaskState::downloading) << "what was running runs again";
  EXPECT_EQ(t.size, -1);
  EXPECT_EQ(t.done, 0);
}

}  // namespace
}  // namespace quarrow::download
