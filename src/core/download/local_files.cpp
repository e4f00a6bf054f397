/*
 * Deletes a task's files: a completed task's path only when it is a file and not a folder, and a
 * download's partial file with its record only when the record's link equals the task's key.
 */
#include "core/download/local_files.h"

#include "core/download/partial_file.h"
#include "core/text/file_ops.h"

namespace quarrow::download {

bool owns_partial_file(const Task& task) {
  const Text key = task_key(task);
  // An empty name or key is never matched against a record.
  if (task.name.empty() || key.empty()) return false;
  std::optional<PartialRecord> record = read_record(local_path_of(task));
  return record && record->link == key;
}

void delete_task_files(const Task& task, TaskList list) {
  if (task.name.empty()) return;
  const Text path = local_path_of(task);
  if (list == TaskList::completed) {
    if (util::file_exists(path) && !util::is_folder(path)) util::remove_local_file(path);
    return;
  }
  if (!owns_partial_file(task)) return;
  util::remove_local_file(path);
  remove_record(path);
}

}  // namespace quarrow::download
