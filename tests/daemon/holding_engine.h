// A download engine for tests of the remote API that never touches the
// network: each try holds its task "downloading" until it is cancelled.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/download/engine.h"

namespace quarrow::testing {

inline download::TryOutcome hold_until_cancelled(download::TaskContext& c) {
  c.set_state(download::TaskState::downloading);
  c.progress(1000, 250);
  while (!c.cancel()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  download::TryOutcome out;
  out.kind = download::TryOutcome::Kind::stopped;
  return out;
}

// Tasks restored paused: named a.bin, b.bin, c.bin … in `folder`.
inline std::unique_ptr<download::DownloadEngine> holding_engine(int tasks, const Text& folder = "/tmp/") {
  download::EngineOptions options;
  options.jobs = 8;
  auto engine = std::make_unique<download::DownloadEngine>(hold_until_cancelled, options);
  std::vector<download::Task> list;
  for (int i = 0; i < tasks; ++i) {
    download::Task t;
    t.name = Text::from_bytes(std::string(1, static_cast<char>('a' + i)) + ".bin");
    t.link = "http://share.invalid/i" + t.name;
    t.folder = folder;
    t.size_text = "1.0 K";
    t.state = download::TaskState::paused;
    t.number = i + 1;
    list.push_back(t);
  }
  engine->restore(list, {});
  return engine;
}

}  // namespace quarrow::testing
