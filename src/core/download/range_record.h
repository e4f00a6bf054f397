// The record of the ranges a partial file holds while a transfer writes them:
// it follows the file, and claims ranges as on the disk only once the file
// has been synced after they were written. The kernel writes a file's pages
// and the record's rename in any order: after a power loss a claim ahead of
// its data would keep zeros as the file's bytes.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/download/byte_ranges.h"
#include "core/download/http_answer.h"

namespace quarrow::download {

class RangeRecord {
 public:
  using Writer = std::function<bool(const FileIdentity& answer, const std::vector<ByteRange>& done,
                                    const std::vector<ByteRange>& durable)>;
  enum class Sync {
    now,       // a stop, a failure: what is there is claimed as on the disk
    when_due,  // while the file comes in: a sync every five seconds at most
    never,     // the file is whole: its record goes, no need to wait for the disk
  };

  // `writer`: TransferOptions::on_ranges; null keeps nothing.
  explicit RangeRecord(Writer writer);

  // The ranges the file held before this transfer, on the disk by now (the
  // caller synced them), with the file the answer is of. False: the record
  // could not be written.
  bool start(const FileIdentity& answer, const std::vector<ByteRange>& done);
  // The ranges in the file `fd` now. False when the sync failed.
  bool keep(int fd, const std::vector<ByteRange>& done, Sync sync);

 private:
  bool write(const std::vector<ByteRange>& done);

  const Writer writer_;
  std::mutex mutex_;
  FileIdentity answer_;
  std::optional<std::vector<ByteRange>> recorded_;  // the ranges of the last record
  std::vector<ByteRange> durable_;                  // the ranges known on the disk
  std::chrono::steady_clock::time_point synced_at_;
};

// A transfer in pieces that has no range yet still says it holds none ("0-0"):
// an empty list would claim the whole file.
std::vector<ByteRange> record_form(const std::vector<ByteRange>& done);

}  // namespace quarrow::download
