// The download queue's worker: resolves each waiting task's link, transfers the
// file, moves the task to the completed list, and goes on until no task waits
// or a stop is requested.
#pragma once

#include <vector>

#include "core/download/ranged_download.h"
#include "core/download/run_host.h"
#include "core/download/run_status.h"
#include "core/download/task_queue.h"
#include "core/text/text.h"

namespace quarrow::download {

// The start command ("开始任务"): when the download list has rows and no run is
// on, claims the run and shows it as running; the caller then runs
// download_runner on its worker thread. False: nothing happened.
bool begin_download_run(const TaskQueue& queue, RunStatus& status);

// The stop command ("停止任务"): false (nothing happens) when the list is empty
// or no run is on. Otherwise the transfer ends after its current chunk, a link
// being resolved ends the run before its transfer, and a question the run
// waits on is given up.
bool stop_download_run(const TaskQueue& queue);

// A run is on, from the start command until the runner returns. While it is,
// download rows may only be appended: the delete-task command refuses
// ("正在下载任务中，请先停止！").
bool download_run_active();

struct RunOutcome {
  int completed = 0;            // finished transfers; their rows left the download list
  std::vector<Text> skipped;    // names of files already there whole ("已存在，跳过"); their rows left too
  int dead_links = 0;           // rows deleted because no direct URL was found
  std::vector<Text> failures;   // status texts of failed transfers; those rows stay
  std::vector<FailureKind> failure_kinds;  // the kind of each of them
  bool stopped = false;         // a stop was requested
  bool unreachable = false;     // the share host did not answer; the run ended there
};

// The worker routine, after begin_download_run returned true. A transfer that
// fails keeps its row and partial file, is named in the status bar, and is not
// tried again in this run; rows appended during the run are downloaded in it
// once a transfer has begun. A file already in the folder whole (its name or a
// numbered one, no partial record, exactly the server's size) is not fetched
// again: its row moves to the completed list reading "已存在，跳过". A dead
// link's message waits for the user; a stop then ends the run and the row
// stays. The status reads "下载完成" at the end of a run that transferred (or
// skipped) and was not stopped, "已停止" otherwise.
RunOutcome download_runner(TaskQueue& queue, RunStatus& status, RunHost& host);

}  // namespace quarrow::download
