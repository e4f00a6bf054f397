// How a task's numbers read, wherever a list shows them (the windows, the
// terminal, the web page).
#pragma once

#include "core/download/task.h"
#include "core/text/text.h"

namespace quarrow::download {

// The total once known, else the size the service announced ("等待计算" before).
Text task_size_text(const Task& task);
// "30.95%"; "" while nothing is known.
Text task_percent_text(const Task& task);
// Bytes per second: "512 KB/s"; "" when not downloading.
Text task_speed_text(const Task& task);
// "0:42", "12:05", "3:02:10" until the end at the present speed; "" unknown.
Text task_remaining_text(const Task& task);
// "2026-12-13 08:05" of a finished task, local time.
Text task_finished_text(const Task& task);

}  // namespace quarrow::download
