/*
 * Turns a Task into the text cells of a saved list row and back. The first eight cells are
 * positional, the columns the list shows; after them come key=value cells holding the exact state,
 * sizes, times and limit. task_from_cells reads the positional cells, lets the pairs override
 * them, and for a row without a state pair estimates sizes from the displayed texts. It then makes
 * the state agree with the list and clamps done into 0..size.
 */
#include "core/download/task_rows.h"

#include <cstdlib>

#include "core/download/progress.h"
#include "core/text/size_text.h"
#include "core/text/text_search.h"

namespace quarrow::download {
namespace {

// A missing column reads as empty, so short rows still load.
Text cell(const std::vector<Text>& cells, size_t i) { return i < cells.size() ? cells[i] : Text(); }

int64_t number_of(const Text& text, int64_t fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be a number: "12kb" gives the fallback.
  return end && *end == '\0' ? value : fallback;
}

}  // namespace

Text progress_cell_text(const Task& task, TaskList list) {
  if (list == TaskList::completed) return "100%";
  // A percentage only when both the size and the bytes held are positive.
  if (task.size > 0 && task.done > 0) return percent_text(task.done, task.size);
  return "等待下载"_t;
}

std::vector<Text> saved_cells(const Task& task, TaskList list) {
  // The size column shows exact bytes once known, otherwise the announced text.
  std::vector<Text> cells = {Text::number(task.number),
                             task.name,
                             task.size >= 0 ? util::size_text(task.size) : task.size_text,
                             progress_cell_text(task, list),
                             task.link,
                             task.password,
                             task.folder,
                             task.direct};
  // Only values that differ from a fresh Task's defaults are written; a missing key reads back as
  // that default.
  cells.push_back("state=" + Text::from_bytes(state_word(task.state)));
  if (!task.reason.empty()) cells.push_back("reason=" + task.reason);
  if (!task.size_text.empty()) cells.push_back("announced=" + task.size_text);
  if (task.size >= 0) cells.push_back("size=" + Text::number(task.size));
  if (task.done > 0) cells.push_back("done=" + Text::number(task.done));
  if (task.finished_at > 0) cells.push_back("finished=" + Text::number(task.finished_at));
  if (task.limit > 0) cells.push_back("limit=" + Text::number(task.limit));
  if (task.direct_at > 0) cells.push_back("direct_at=" + Text::number(task.direct_at));
  return cells;
}

Task task_from_cells(const std::vector<Text>& cells, TaskList list) {
  Task t;
  t.number = static_cast<int>(number_of(cell(cells, 0), 0));
  t.name = cell(cells, 1);
  t.size_text = cell(cells, 2);
  t.link = cell(cells, 4);
  t.password = cell(cells, 5);
  t.folder = cell(cells, 6);
  t.direct = cell(cells, 7);
  bool has_state = false;
  for (size_t i = 8; i < cells.size(); ++i) {
    const size_t eq = cells[i].find('=');
    // Cells without '=' are skipped; splitting at the first '=' lets a reason contain '='.
    if (eq == Text::npos) continue;
    const Text key = cells[i].substr(0, eq), value = cells[i].substr(eq + 1);
    // An unknown state word leaves has_state false, so the older-list path below runs.
    if (key == "state") has_state = parse_state_word(value, t.state);
    else if (key == "reason") t.reason = value;
    else if (key == "announced") t.size_text = value;
    else if (key == "size") t.size = number_of(value, -1);
    else if (key == "done") t.done = number_of(value, 0);
    else if (key == "direct_at") t.direct_at = number_of(value, 0);
    else if (key == "finished") t.finished_at = number_of(value, 0);
    else if (key == "limit") t.limit = number_of(value, 0);
  }
  if (!has_state) {
    // An older list: its texts are all there is. The sizes are read back from
    // them for the display; the transfer learns the exact ones.
    t.state = list == TaskList::completed ? TaskState::done : TaskState::paused;
    // The size text is used only when it parses to a non-negative size.
    const int64_t size = util::parse_size_text(t.size_text);
    const Text progress = cell(cells, 3);
    t.size = size;
    if (size >= 0 && progress.ends_with('%')) {
      const double percent = std::strtod(progress.substr(0, progress.size() - 1).c_str(), nullptr);
      // Size 1000 with "42.5%" gives done 425; a percentage outside (0, 100] leaves done at 0.
      if (percent > 0 && percent <= 100) t.done = static_cast<int64_t>(static_cast<double>(size) * percent / 100.0);
    }
  }
  // A row in the completed list is always done; a done row found in the download list becomes
  // paused.
  if (list == TaskList::completed) t.state = TaskState::done;
  else if (t.state == TaskState::done) t.state = TaskState::paused;
  // Keeps done within 0..size whatever the saved cells said.
  if (t.size >= 0 && t.done > t.size) t.done = t.size;
  if (t.done < 0) t.done = 0;
  return t;
}

}  // namespace quarrow::download
