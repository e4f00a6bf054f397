// One try of a download task as the engine runs it: its share link resolved
// into a direct URL, the local file chosen (its own partial file resumed),
// the bytes fetched over the connections the host may give, and the ending
// told apart: arrived, stopped, worth another try, or not.
#pragma once

#include "core/download/ranged_download.h"
#include "core/download/task_work.h"

namespace quarrow::download {

TryOutcome fetch_task(TaskContext& context);

// How a transfer's failure is met: a busy or overloaded server, a cut or a
// timeout is tried again (after the server's Retry-After when it gave one); a
// stale direct URL is resolved again; the rest fails the task.
TryOutcome outcome_of_failure(const Text& failure, const TransferReport& report);
FailureKind failure_kind_of(net::Failure failure);

}  // namespace quarrow::download
