// The download lists through the configuration file and a new start: every
// byte of every cell, with the thousand rows after a hostile one.
#include <gtest/gtest.h>

#include "core/config/run_dir.h"
#include "core/download/list_store.h"
#include "core/download/task_records.h"
#include "temp_dir.h"

namespace quarrow::download {
namespace {

TEST(ListStore, HostileCellsAndTheRowsAfterThemSurviveARestart) {
  testing::TempDir run_dir;
  config::set_run_dir(run_dir.text());
  const Text hostile[] = {Text::from_bytes("nul\0name.zip", 12), Text::from_bytes("\x1B" "esc"), "p|pe", "c\rr",
                          "l\nf", "中文\r\n名"_t};
  std::vector<TaskRow> rows;
  for (int k = 0; k < 6; ++k) {
    TaskRow row;
    for (size_t c = 0; c < row.size(); ++c) row[c] = hostile[(k + c) % 6];
    rows.push_back(row);
  }
  for (int i = 0; i < 1000; ++i)
    rows.push_back(new_download_task(i, "file"_t + Text::number(i), "1 KB", "http://s/i" + Text::number(i), "",
                                     "/d/"));
  {
    TaskQueue before;
    before.replace(TaskList::download, rows);
    before.replace(TaskList::completed, {rows.front(), rows.back()});
    ASSERT_TRUE(save_lists(before));
  }
  TaskQueue after;  // the next start
  load_lists(after);
  const std::vector<QueuedTask> downloads = after.tasks(TaskList::download);
  ASSERT_EQ(downloads.size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) ASSERT_EQ(downloads[r].cells, rows[r]) << "row " << r;
  ASSERT_EQ(after.count(TaskList::completed), 2);
  EXPECT_EQ(after.at(TaskList::completed, 0)->cells, rows.front());
}

}  // namespace
}  // namespace quarrow::download
