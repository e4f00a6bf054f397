// The local files of a task the user removes with its files.
#pragma once

#include "core/download/task.h"

namespace quarrow::download {

// A download's partial file, only when its record names the task (a file of
// that name without one is someone else's), with the record; a completed
// task's file.
void delete_task_files(const Task& task, TaskList list);
// The task's own partial file is at its path.
bool owns_partial_file(const Task& task);

}  // namespace quarrow::download
