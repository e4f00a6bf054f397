#include "core/download/segmented_download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "core/download/file_request.h"
#include "core/download/range_fetch.h"
#include "core/download/range_record.h"
#include "core/download/segment_board.h"
#include "core/text/codepage.h"

namespace quarrow::download {
namespace {

// Without a busy flag of the caller's, only the cancel flag stops a transfer.
const std::atomic<int> kAlwaysBusy{1};

using Clock = std::chrono::steady_clock;

// The first answer is one block: enough to learn the size and to be worth
// the request when the file turns out to be small.
constexpr int64_t kFirstRequest = BlockWriter::kBlock;
constexpr int64_t kMinPiece = BlockWriter::kBlock;
constexpr int kMaxConnections = 8;
// Times a piece may fail (break off, be refused with nobody else to take it)
// before the transfer fails.
constexpr int kMaxRetries = 3;
// How often what the connections received reaches the file, the record and
// the progress routine: little is fetched twice after a crash.
constexpr auto kTick = std::chrono::milliseconds(20);

int64_t file_size_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

enum class Outcome { ok, failed, changed, one_connection, all_there };

// One go at the file with the ranges held and the server file known so far.
class Attempt {
 public:
  Attempt(const Text& url, const std::string& path, const ProgressRoutine& progress, const TransferOptions& options,
          const std::vector<ByteRange>& done, const FileIdentity& known)
      : url_(url), path_(path), progress_(progress), options_(options), done_(done), known_(known),
        connections_(std::clamp(options.connections, 1, kMaxConnections)), board_(done, connections_),
        busy_(options.busy ? options.busy : &kAlwaysBusy), record_(options.on_ranges) {}
  ~Attempt() {
    if (fd_ >= 0) ::close(fd_);
  }

  Outcome run() {
    // The first block from the first missing byte, up to the next range held.
    const bool from_start = !done_.empty() && done_[0].first == 0;
    const int64_t first_missing = from_start ? done_[0].end : 0;
    int64_t first_end = first_missing + kFirstRequest;
    if (done_.size() > (from_start ? 1u : 0u)) first_end = std::min(first_end, done_[from_start ? 1 : 0].first);
    if (known_.size >= 0 && missing_ranges(done_, known_.size).empty()) return Outcome::all_there;
    {
      std::lock_guard lock(mutex_);
      running_ = 1;
    }
    threads_.emplace_back([this, first = ByteRange{first_missing, first_end}] { lead(first); });
    coordinate();
    for (auto& t : threads_) t.join();
    return conclude();
  }

  Text failure() const { return failure_; }
  // After it: the ranges in the file, of the server file now known.
  std::vector<ByteRange> held() { return accepted_ ? board_.done() : done_; }
  FileIdentity identity() const { return accepted_ ? identity_ : known_; }
  int retry_after_ms() const { return retry_after_ms_; }

 private:
  bool stop_asked() const { return busy_->load() == 0 || (options_.cancel && options_.cancel->load()); }

  RangeFetch fetch_of(ByteRange wanted) {
    RangeFetch f;
    f.url = url_;
    f.wanted = wanted;
    f.identity = accepted_ ? identity_ : known_;
    f.receive_buffer = options_.receive_buffer;
    f.limits = options_.limits;
    f.busy = busy_;
    f.cancel = &board_.ending();
    f.fd = fd_;
    return f;
  }

  // The first connection: the first block, then pieces from the front.
  void lead(ByteRange first) {
    RangeFetch f = fetch_of(first);
    f.accept = [this](const FileIdentity& answer, ByteRange answered) { return accept(answer, answered); };
    RangeResult r = fetch_range(f, board_.slot(0));
    if (accepted_) work(0, true, Piece{answered_}, r);
    else first_result_ = r;
    worker_done();
  }

  // The first answer is a usable 206: the record goes down before the file is
  // created or emptied (a partial file's bytes, perhaps in the kernel's cache
  // only, are synced first), then the missing bytes are shared out.
  int accept(const FileIdentity& answer, ByteRange answered) {
    identity_ = answer;
    answered_ = answered;
    // Of a size far from the one announced, it is not the file; one the folder cannot hold is not written.
    const std::optional<SizeBounds> bounds = announced_size(options_.announced);
    if (bounds && !bounds->contains(answer.size)) {
      refusal_ = failure::other_size(answer.size, options_.announced);
      return -1;
    }
    if (auto shortage = room_shortage(path_, answer.size, byte_count(done_))) {
      refusal_ = failure::no_room(*shortage);
      return -1;
    }
    const bool fresh = done_.empty();
    if (fresh && !record_.start(answer, done_)) return -1;
    fd_ = open_file(fresh);
    if (fd_ < 0) return -1;
    if (!fresh && (::fdatasync(fd_) != 0 || !record_.start(answer, done_))) return -1;
    const std::vector<ByteRange> missing = without(missing_ranges(done_, answer.size), answered);
    const std::vector<ByteRange> pieces = split_evenly(missing, connections_, kMinPiece, answered.size());
    board_.plan(pieces);
    initial_bytes_ = reported_ = byte_count(done_);
    t0_ = Clock::now();
    accepted_ = true;
    std::lock_guard lock(mutex_);
    helpers_wanted_ = std::min<int>(connections_ - 1, static_cast<int>(pieces.size()));
    wake_.notify_all();
    return fd_;
  }

  int open_file(bool fresh) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return -1;
    struct stat st {};
    // Exclusive: a second program writing the same file would corrupt it.
    // The ranges held were measured against the file before: it must not have shrunk since.
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    (fresh ? (st.st_size == 0 || ::ftruncate(fd, 0) == 0) : done_.back().end <= st.st_size);
    if (ok) return fd;
    ::close(fd);
    return -1;
  }

  // One connection's pieces until none is left or the transfer ends. `first`
  // is the piece of an answer already received (the lead's first block).
  void work(int index, bool front, std::optional<Piece> piece, std::optional<RangeResult> first) {
    Slot& slot = board_.slot(index);
    for (;;) {
      if (!piece && !(piece = board_.take(front))) return;
      const RangeResult r = first ? *first : fetch_range(fetch_of(piece->range), slot);
      first.reset();
      board_.retire(slot);
      piece->range.first = std::max(piece->range.first, r.reached);
      switch (r.kind) {
        case RangeResult::complete:
          if (piece->range.size() > 0) continue;  // the server sent less than asked: the rest
          board_.put_down();
          piece.reset();
          continue;
        case RangeResult::refused:
          if (board_.give_back(*piece)) return;  // the others take it
          if (!retry(*piece, r) || !pause(r.retry_after_ms)) break;
          continue;
        case RangeResult::cut:
          if (!retry(*piece, r)) break;
          continue;
        case RangeResult::stopped:
          board_.end(BoardEnd::stopped);
          break;
        case RangeResult::changed:
        case RangeResult::no_ranges:
          board_.end(BoardEnd::changed);
          break;
        case RangeResult::whole:
          board_.end(BoardEnd::one_connection);
          break;
        case RangeResult::failed:
          board_.end(BoardEnd::failed, r.failure);
          break;
      }
      board_.put_down();
      return;
    }
  }

  // Counts a failure of the piece; false (the transfer failed) past the bound.
  bool retry(Piece& piece, const RangeResult& r) {
    if (++piece.failures <= kMaxRetries) return true;
    board_.end(BoardEnd::failed, r.kind == RangeResult::cut ? failure::cut_short(r.transport, url_) : r.failure);
    return false;
  }

  // Waits before asking a refusing server again; false when the transfer ends meanwhile.
  bool pause(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      if (board_.ending()) return false;
      std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), kTick));
    }
    return !board_.ending();
  }

  void helper(int index) {
    work(index, false, std::nullopt, std::nullopt);
    worker_done();
  }

  void worker_done() {
    std::lock_guard lock(mutex_);
    --running_;
    wake_.notify_all();
  }

  // The calling thread: starts the helpers once the file is shared out, and
  // every tick passes a stop on, writes out what came in, keeps the record and
  // reports progress.
  void coordinate() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait_for(lock, kTick, [&] { return helpers_wanted_ > 0 || running_ == 0; });
      for (; helpers_wanted_ > 0; --helpers_wanted_) {
        const int index = static_cast<int>(threads_.size());
        ++running_;
        threads_.emplace_back([this, index] { helper(index); });
      }
      if (running_ == 0) return;
      lock.unlock();
      tick();
      lock.lock();
    }
  }

  void tick() {
    if (stop_asked()) board_.end(BoardEnd::stopped);
    if (!accepted_) return;
    if (!board_.flush_all()) board_.end(BoardEnd::failed, failure::write_error());
    report();
    keep_record(RangeRecord::Sync::when_due);
  }

  void keep_record(RangeRecord::Sync sync) {
    if (!record_.keep(fd_, board_.done(), sync)) board_.end(BoardEnd::failed, failure::write_error());
  }

  void report() {
    const int64_t bytes = board_.bytes();
    if (bytes == reported_ || !progress_) return;
    reported_ = bytes;
    int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0_).count();
    progress_(identity_.size, bytes, elapsed == 0 ? 10 : elapsed, bytes - initial_bytes_);
  }

  Outcome conclude() {
    if (!accepted_) {
      const RangeResult& r = *first_result_;
      switch (r.kind) {
        case RangeResult::no_ranges: return Outcome::one_connection;
        case RangeResult::refused:  // a connection the server would not take now: one, after its wait
          retry_after_ms_ = r.retry_after_ms;
          return Outcome::one_connection;
        case RangeResult::changed: return Outcome::changed;
        case RangeResult::stopped: return Outcome::ok;
        default:
          failure_ = !refusal_.empty() ? refusal_ : r.failure.empty() ? failure::cut_short(r.transport, url_) : r.failure;
          return Outcome::failed;
      }
    }
    // Every connection has ended: what came in is in the file; the record says
    // so, and of an unfinished file that it is on the disk (a finished file's
    // record goes: claiming that would wait for all of it to be written out).
    const bool whole = board_.ended_by() == BoardEnd::none && missing_ranges(board_.done(), identity_.size).empty();
    keep_record(whole ? RangeRecord::Sync::never : RangeRecord::Sync::now);
    report();
    if (::close(std::exchange(fd_, -1)) != 0) {
      failure_ = failure::write_error();
      return Outcome::failed;
    }
    switch (board_.ended_by()) {
      case BoardEnd::stopped: return Outcome::ok;
      case BoardEnd::changed: return Outcome::changed;
      case BoardEnd::one_connection: return Outcome::one_connection;
      case BoardEnd::failed:
        failure_ = board_.failure();
        return Outcome::failed;
      case BoardEnd::none: break;
    }
    if (!missing_ranges(board_.done(), identity_.size).empty()) {
      failure_ = failure::read_error();
      return Outcome::failed;
    }
    return Outcome::ok;
  }

  const Text url_;
  const std::string path_;
  const ProgressRoutine& progress_;
  const TransferOptions& options_;
  const std::vector<ByteRange> done_;
  const FileIdentity known_;
  const int connections_;
  SegmentBoard board_;
  const std::atomic<int>* busy_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::thread> threads_;  // touched only by the calling thread
  int running_ = 0;
  int helpers_wanted_ = 0;

  std::atomic<bool> accepted_{false};
  FileIdentity identity_;  // written before accepted_ is set
  ByteRange answered_;     // what the first answer holds
  int fd_ = -1;
  Clock::time_point t0_;
  int64_t initial_bytes_ = 0;
  std::optional<RangeResult> first_result_;
  RangeRecord record_;
  int64_t reported_ = 0;  // reports come with new bytes only
  Text failure_;
  Text refusal_;  // why the first answer was not taken
  int retry_after_ms_ = 0;
};

// One connection from the end of the bytes held at the file's start, through
// the ranges held further on, which stay in the file and its record.
Text one_connection(const Text& url, const Text& local_path, const ProgressRoutine& progress,
                    const TransferOptions& options, const std::vector<ByteRange>& done, const FileIdentity& known) {
  const int64_t prefix = !done.empty() && done[0].first == 0 ? done[0].end : 0;
  TransferOptions one = options;
  one.known = known;
  one.connections = 1;
  one.done = done;
  return ranged_download(url, local_path, progress, prefix, !done.empty(), one);
}

}  // namespace

Text segmented_download(const Text& url, const Text& local_path, const ProgressRoutine& progress,
                        const TransferOptions& options) {
  const std::string path = util::local_path(local_path);
  // Ranges past the file's end cannot be in it.
  std::vector<ByteRange> done = clipped(options.done, file_size_of(path));
  FileIdentity known = options.known;
  for (int attempt = 0;; ++attempt) {
    Attempt go(url, path, progress, options, done, known);
    switch (go.run()) {
      case Outcome::ok: return "ok";
      case Outcome::failed: return go.failure();
      case Outcome::all_there: {
        TransferOptions check = options;  // the server confirms the size with a 416
        check.known = known;
        return ranged_download(url, local_path, progress, known.size, true, check);
      }
      case Outcome::one_connection:
        if (go.retry_after_ms() > 0 && !wait_to_ask_again(go.retry_after_ms(), options.busy ? options.busy : &kAlwaysBusy,
                                                   options.cancel))
          return "ok";  // stopped while waiting
        return one_connection(url, local_path, progress, options, go.held(), go.identity());
      case Outcome::changed:
        if (attempt > 0) return failure::range_mismatch();
        // The server's file is another one now: all of it, from byte 0.
        done.clear();
        known = {};
        continue;
    }
  }
}

}  // namespace quarrow::download
