/*
 * Builds new tasks, maps each task state to the word kept in saved lists and to the text the lists
 * show, and derives a task's local path and its key on the service. state_word and
 * parse_state_word both walk the one kStateNames table, so a state added to the enum needs a row
 * there to round-trip through a saved list.
 */
#include "core/download/task.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/text/file_ops.h"

namespace quarrow::download {
namespace {

struct StateName {
  TaskState state;
  const char* word;
};
// Each state paired with its saved word; both lookups scan it in order.
constexpr StateName kStateNames[] = {
    {TaskState::waiting, "waiting"}, {TaskState::resolving, "resolving"}, {TaskState::downloading, "downloading"},
    {TaskState::paused, "paused"},   {TaskState::retrying, "retrying"},   {TaskState::failed, "failed"},
    {TaskState::done, "done"},
};

}  // namespace

Task new_task(const Text& name, const Text& size_text, const Text& link, const Text& password, const Text& folder,
              const Text& direct) {
  Task t;
  t.name = name;
  t.size_text = size_text;
  t.link = link;
  t.password = password;
  t.folder = folder;
  t.direct = direct;
  // Stamped only when a share link comes with a direct URL, so that URL's age can be measured
  // later; a bare direct URL keeps 0.
  if (!link.empty() && !direct.empty()) t.direct_at = static_cast<int64_t>(std::time(nullptr));
  return t;
}

bool is_active(TaskState state) {
  return state == TaskState::waiting || state == TaskState::resolving || state == TaskState::downloading ||
         state == TaskState::retrying;
}

const char* state_word(TaskState state) {
  for (const StateName& n : kStateNames)
    if (n.state == state) return n.word;
  // A state with no row in the table is saved as "paused".
  return "paused";
}

bool parse_state_word(const Text& word, TaskState& state) {
  for (const StateName& n : kStateNames) {
    // Exact, case-sensitive match; on no match `state` is left untouched and false is returned.
    if (word.view() != n.word) continue;
    state = n.state;
    return true;
  }
  return false;
}

Text state_text(const Task& task, int max_tries) {
  switch (task.state) {
    case TaskState::waiting: return "等待下载"_t;
    case TaskState::resolving: return "正在解析"_t;
    case TaskState::downloading: return "正在下载"_t;
    case TaskState::paused: return "已暂停"_t;
    case TaskState::retrying:
      // The try shown is tries + 1 capped at max_tries: tries 3, max 5 gives "重试 4/5"; tries 5
      // still shows 5/5.
      return "重试 "_t + Text::number(std::min(task.tries + 1, max_tries)) + "/" + Text::number(max_tries) + "，"_t +
             Text::number(task.retry_in) + " 秒后"_t;
    case TaskState::failed: return "失败："_t + (task.reason.empty() ? "未知原因"_t : task.reason);
    // A done task shows its reason in place of the default text when it has one.
    case TaskState::done: return task.reason.empty() ? "已完成"_t : task.reason;
  }
  // Reached only for a value outside the enum.
  return {};
}

// The folder gets a trailing slash before the name is appended.
Text local_path_of(const Task& task) { return util::with_trailing_slash(task.folder) + task.name; }

// The share link wins; the direct URL identifies only tasks without one.
Text task_key(const Task& task) { return task.link.empty() ? task.direct : task.link; }

}  // namespace quarrow::download
