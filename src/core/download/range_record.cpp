#include "core/download/range_record.h"

#include <unistd.h>

namespace quarrow::download {
namespace {

// How often the file is synced while it comes in: what a power loss may cost
// again. Syncing more often writes the file out while it arrives, which on a
// fast link costs the transfer a fifth of its speed (download_bench); the
// kernel writes dirty pages out within half a minute anyway.
constexpr auto kSyncEvery = std::chrono::seconds(5);

}  // namespace

std::vector<ByteRange> record_form(const std::vector<ByteRange>& done) {
  return done.empty() ? std::vector<ByteRange>{{0, 0}} : done;
}

RangeRecord::RangeRecord(Writer writer) : writer_(std::move(writer)) {}

bool RangeRecord::start(const FileIdentity& answer, const std::vector<ByteRange>& done) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
  durable_ = normalized(done);
  synced_at_ = std::chrono::steady_clock::now();
  return write(durable_);
}

bool RangeRecord::keep(int fd, const std::vector<ByteRange>& ranges, Sync sync) {
  const std::vector<ByteRange> done = normalized(ranges);
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  const bool due = sync == Sync::now || (sync == Sync::when_due && now - synced_at_ >= kSyncEvery);
  if (due && done != durable_) {
    if (::fdatasync(fd) != 0) return false;
    synced_at_ = now;
    durable_ = done;
    recorded_.reset();
  }
  // A record that cannot be written now keeps its last claim, which stays true.
  if (done != recorded_) write(done);
  return true;
}

bool RangeRecord::write(const std::vector<ByteRange>& done) {
  recorded_ = done;
  return !writer_ || writer_(answer_, record_form(done), record_form(durable_));
}

}  // namespace quarrow::download
