// Tasks in the saved form of the lists (list_format.h): the eight cells every
// reader knows (序号, 文件名, 文件大小, 下载进度, 文件外链, 文件密码, 保存位置,
// 文件直链), then cells of the form "key=value" for what an older reader does
// not know (state, reason, sizes in bytes, tries, finishing time, limit). An
// older reader keeps the first eight cells and leaves the rest.
#pragma once

#include <vector>

#include "core/download/task.h"
#include "core/text/text.h"

namespace quarrow::download {

std::vector<Text> saved_cells(const Task& task, TaskList list);
// A saved row as a task. A row without a state (an older list) is paused in
// the download list: nothing starts by itself.
Task task_from_cells(const std::vector<Text>& cells, TaskList list);

// The progress text of the 下载进度 cell: "等待下载", or "30.95%" once bytes are known.
Text progress_cell_text(const Task& task, TaskList list);

}  // namespace quarrow::download
