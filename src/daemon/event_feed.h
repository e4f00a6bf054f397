// Live news of a download engine for the event stream. Each reader keeps its
// revision and is handed what changed after it as one JSON message: the whole
// lists at first and when rows came, went or moved, else the tasks that
// changed, always with the totals. The engine only ever bumps a counter here,
// so a reader that is slow to take its messages never holds the engine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/download/engine.h"

namespace quarrow::daemon {

class EventFeed {
 public:
  explicit EventFeed(download::DownloadEngine& engine);
  ~EventFeed();
  EventFeed(const EventFeed&) = delete;
  EventFeed& operator=(const EventFeed&) = delete;

  struct Reader {
    uint64_t revision = 0;
    bool started = false;
    std::chrono::steady_clock::time_point last_sent{};
  };

  // The reader's next message (JSON): the first at once, the next ones when
  // something changed, no sooner than `spacing` after the one before. "" when
  // `wait` passed with nothing new; nothing once the feed is closed.
  std::optional<std::string> next(Reader& reader, std::chrono::milliseconds wait,
                                  std::chrono::milliseconds spacing = std::chrono::milliseconds(250));
  // Ends every wait at once, for good.
  void close();

 private:
  std::string snapshot(Reader& reader) const;
  std::string changes(Reader& reader) const;

  // What the engine's callback touches. It is shared: the engine may still be
  // calling a copy of the callback when the feed has gone.
  struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
    bool closed = false;
  };

  download::DownloadEngine& engine_;
  std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
  int watcher_ = 0;
};

}  // namespace quarrow::daemon
