/*
 * Turns the engine's change notifications into JSON messages for each reader. The constructor
 * registers a watcher that only bumps a counter in the shared Signal and wakes waiters. next()
 * sleeps on that condition variable, then compares the engine's revision with the reader's to
 * build either a full snapshot or a set of changes. The caller owns each Reader, and snapshot()
 * and changes() advance it. close() sets the shared closed flag, which ends every wait.
 */
#include "daemon/event_feed.h"

#include "daemon/json_rpc.h"
#include "daemon/task_json.h"

namespace quarrow::daemon {

using Clock = std::chrono::steady_clock;

EventFeed::EventFeed(download::DownloadEngine& engine) : engine_(engine) {
  // The lambda holds its own copy of the shared_ptr, so the Signal outlives the feed for as long
  // as the engine keeps the callback.
  watcher_ = engine_.watch([signal = signal_] {
    {
      std::lock_guard lock(signal->mutex);
      ++signal->count;
    }
    signal->changed.notify_all();
  });
}

EventFeed::~EventFeed() {
  // The watcher is removed before close(), so after this only copies already running can still
  // bump the counter.
  engine_.unwatch(watcher_);
  close();
}

void EventFeed::close() {
  {
    std::lock_guard lock(signal_->mutex);
    signal_->closed = true;
  }
  signal_->changed.notify_all();
}

std::optional<std::string> EventFeed::next(Reader& reader, std::chrono::milliseconds wait,
                                           std::chrono::milliseconds spacing) {
  Signal& s = *signal_;
  std::unique_lock lock(s.mutex);
  if (s.closed) return std::nullopt;
  // A reader's first call gets the full lists at once, with no spacing and no wait.
  if (!reader.started) {
    lock.unlock();
    return snapshot(reader);
  }
  // A pause after each message, so a stream of progress stays a few messages a second.
  s.changed.wait_until(lock, reader.last_sent + spacing, [&s] { return s.closed; });
  const Clock::time_point deadline = Clock::now() + wait;
  while (!s.closed) {
    // The count is taken before the lock is dropped, so a bump during the revision check still
    // makes the wait below return at once.
    const uint64_t seen = s.count;
    lock.unlock();
    // The engine is asked with this feed's lock released: its callback takes that lock.
    if (engine_.revision() > reader.revision) return changes(reader);
    lock.lock();
    // The deadline is fixed before the loop, so a bump with no newer revision waits again only for
    // the rest of `wait`.
    if (!s.changed.wait_until(lock, deadline, [&] { return s.closed || s.count != seen; })) return std::string();
  }
  return std::nullopt;
}

std::string EventFeed::snapshot(Reader& reader) const {
  reader.started = true;
  reader.last_sent = Clock::now();
  reader.revision = engine_.revision();
  const int tries = engine_.options().max_tries;
  Json message = {{"downloads", tasks_json(engine_.tasks(download::TaskList::download), tries)},
                  {"completed", tasks_json(engine_.tasks(download::TaskList::completed), tries)},
                  {"stats", stats_json(engine_.stats())}};
  return json_text(message);
}

std::string EventFeed::changes(Reader& reader) const {
  const download::EngineChanges changes = engine_.changes_since(reader.revision);
  const int tries = engine_.options().max_tries;
  Json message;
  // The whole lists are resent only when the engine reports that rows of that list (0 downloads, 1
  // completed) changed.
  if (changes.rows_changed[0]) message["downloads"] = tasks_json(engine_.tasks(download::TaskList::download), tries);
  if (changes.rows_changed[1]) message["completed"] = tasks_json(engine_.tasks(download::TaskList::completed), tries);
  message["tasks"] = tasks_json(changes.tasks, tries);
  message["stats"] = stats_json(engine_.stats());
  // The revision comes from the changes result, so the next comparison starts from what this
  // message covered.
  reader.revision = changes.revision;
  reader.last_sent = Clock::now();
  return json_text(message);
}

}  // namespace quarrow::daemon
