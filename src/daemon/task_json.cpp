/*
 * Turns the download engine's tasks and stats into the JSON the API returns, pairing raw values
 * (bytes, states as words) with the display texts the windows show. tasks_json maps task_json over
 * a list in order, and max_tries only reaches state_text. Every Text field is sent as a UTF-8
 * string.
 */
#include "daemon/task_json.h"

#include "core/download/task_texts.h"
#include "core/text/size_text.h"

namespace quarrow::daemon {

using download::Task;

// FailureKind::refused is sent as "answer_refused"; the return after the switch covers a value
// outside the listed cases.
const char* failure_word(download::FailureKind kind) {
  switch (kind) {
    case download::FailureKind::none: return "none";
    case download::FailureKind::unreachable: return "unreachable";
    case download::FailureKind::timed_out: return "timed_out";
    case download::FailureKind::certificate: return "certificate";
    case download::FailureKind::refused: return "answer_refused";
    case download::FailureKind::not_understood: return "not_understood";
    case download::FailureKind::other: return "other";
  }
  return "none";
}

// A missing value never drops a key: fields that do not apply are sent as empty strings.
Json task_json(const Task& t, int max_tries) {
  // The password stays out: whoever lists the tasks does not need it.
  return {
      {"id", t.id},
      {"number", t.number},
      {"name", t.name.to_utf8()},
      {"link", t.link.to_utf8()},
      {"direct", t.link.empty() ? t.direct.to_utf8() : std::string()},
      {"folder", t.folder.to_utf8()},
      {"path", t.state == download::TaskState::done ? download::local_path_of(t).to_utf8() : std::string()},
      {"state", download::state_word(t.state)},
      {"state_text", download::state_text(t, max_tries).to_utf8()},
      {"reason", t.reason.to_utf8()},
      {"failure", failure_word(t.failure)},
      {"size", t.size},
      {"done", t.done},
      {"size_text", download::task_size_text(t).to_utf8()},
      {"percent_text", download::task_percent_text(t).to_utf8()},
      {"speed", t.speed},
      {"limit", t.limit},
      {"speed_text", download::task_speed_text(t).to_utf8()},
      {"remaining_text", download::task_remaining_text(t).to_utf8()},
      {"tries", t.tries},
      {"retry_in", t.retry_in},
      {"finished_at", t.finished_at},
      {"finished_text", download::task_finished_text(t).to_utf8()},
  };
}

// An empty task list gives an empty JSON array, not null.
Json tasks_json(const std::vector<Task>& tasks, int max_tries) {
  Json list = Json::array();
  for (const Task& t : tasks) list.push_back(task_json(t, max_tries));
  return list;
}

Json stats_json(const download::EngineStats& s) {
  return {
      {"active", s.active},
      {"waiting", s.waiting},
      {"failed", s.failed},
      {"speed", s.speed},
      {"speed_text", (util::size_text(s.speed) + "/s").to_utf8()},
      {"run_done", s.run_done},
      {"run_total", s.run_total},
      {"running", s.running},
  };
}

}  // namespace quarrow::daemon
