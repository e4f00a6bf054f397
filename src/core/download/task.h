// A download task as the engine keeps it: typed fields, sizes in bytes, a
// state with its reason. Lists and windows format these for display only.
#pragma once

#include <cstdint>

#include "core/download/failure_kind.h"
#include "core/text/text.h"

namespace quarrow::download {

using TaskId = std::uint64_t;

enum class TaskList { download, completed };

enum class TaskState : std::uint8_t {
  waiting,      // queued; starts when a place is free
  resolving,    // its share link is being turned into a direct URL
  downloading,  // bytes are arriving
  paused,       // held by the user (or restored from an older list)
  retrying,     // a transient failure; tried again at `retry_at_ms`
  failed,       // a permanent failure, or the last try failed
  done,         // in the completed list
};

struct Task {
  TaskId id = 0;
  int number = 0;  // 序号: the place it was added at, never renumbered
  Text name;       // the local file name, without folder
  Text link;       // share link; "" for a bare direct URL
  Text password;
  Text folder;     // save folder, ending with "/"
  // The bare direct URL of a task without a share link; for a share link, the
  // direct URL found while it was listed, tried first while it is young.
  Text direct;
  int64_t direct_at = 0;  // seconds since the epoch when `direct` was found for `link`; 0 unknown
  // The size as the service announced it ("3.0 M"), or "等待计算" / "未知"
  // until the transfer knows it.
  Text size_text;
  int64_t size = -1;  // bytes; -1 while unknown
  int64_t done = 0;   // bytes in the local file
  TaskState state = TaskState::waiting;
  Text reason;        // why it failed (failed), or the last failure (retrying)
  FailureKind failure = FailureKind::none;
  int tries = 0;      // tries of the current start: 1 during the first
  int64_t speed = 0;  // bytes per second while downloading
  int retry_in = 0;   // seconds until the next try (retrying)
  int64_t finished_at = 0;  // seconds since the epoch (completed list)
  int64_t limit = 0;        // bytes per second for this task alone; 0: none
  uint64_t revision = 0;    // the engine's revision when it last changed
};

// A new task for the download list: a file of a share link (and its
// password), or of a bare direct URL, to be saved into `folder`.
Task new_task(const Text& name, const Text& size_text, const Text& link, const Text& password, const Text& folder,
              const Text& direct = {});

// Running in the sense of the run: queued, resolving, downloading or retrying.
bool is_active(TaskState state);

// The state word kept in the saved lists ("waiting", "paused", ...), and back;
// an unknown word reads as nothing.
const char* state_word(TaskState state);
bool parse_state_word(const Text& word, TaskState& state);

// The state as the lists show it: "等待下载", "下载中", "重试 2/5，4 秒后",
// "失败：链接已失效" …
Text state_text(const Task& task, int max_tries);

// folder + name.
Text local_path_of(const Task& task);
// What identifies a task's file on the service: its share link, or its direct
// URL when it has none.
Text task_key(const Task& task);

}  // namespace quarrow::download
