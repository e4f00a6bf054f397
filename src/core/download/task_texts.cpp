/*
 * Turns a task's numbers into the short texts a list shows: its size, percent done, speed, time
 * left and finishing time. Each function reads only the Task it is given and returns an empty text
 * when the value is not known, so a caller can show a blank cell without checks of its own.
 */
#include "core/download/task_texts.h"

#include <cstdio>
#include <ctime>

#include "core/download/progress.h"
#include "core/text/size_text.h"

namespace quarrow::download {

Text task_size_text(const Task& task) {
  if (task.size >= 0) return util::size_text(task.size);
  // The service's text ("1.2 K") in the program's one format; other words as they are.
  const int64_t announced = util::parse_size_text(task.size_text);
  return announced >= 0 ? util::size_text(announced) : task.size_text;
}

Text task_percent_text(const Task& task) {
  if (task.state == TaskState::done) return "100%";
  // A done task reads 100% even if its size was never learned; a size of 0 falls through to the
  // empty text and never reaches percent_text.
  if (task.size > 0) return percent_text(task.done, task.size);
  return {};
}

Text task_speed_text(const Task& task) {
  if (task.state != TaskState::downloading) return {};
  return util::size_text(task.speed) + "/s";
}

Text task_remaining_text(const Task& task) {
  if (task.state != TaskState::downloading || task.speed <= 0 || task.size < 0 || task.done > task.size) return {};
  // Rounded up, so a last partial second still shows: 1000 bytes left at 300 B/s gives (1000 +
  // 299) / 300 = 4, shown as 0:04.
  const int64_t seconds = (task.size - task.done + task.speed - 1) / task.speed;
  char buffer[48];
  // From an hour on, hours get a field of their own: 3730 s reads 1:02:10.
  if (seconds >= 3600)
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return Text::from_bytes(buffer);
}

Text task_finished_text(const Task& task) {
  if (task.finished_at <= 0) return {};
  const std::time_t when = static_cast<std::time_t>(task.finished_at);
  std::tm local{};
  if (!::localtime_r(&when, &local)) return {};
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
  return Text::from_bytes(buffer);
}

}  // namespace quarrow::download
