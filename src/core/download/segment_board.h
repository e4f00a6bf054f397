// What the connections of a transfer in pieces share: the pieces still to be
// fetched, each connection's answer under way, and the ranges already in the
// file. Every member may be called from any of the transfer's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/download/block_writer.h"
#include "core/download/byte_ranges.h"
#include "core/text/text.h"

namespace quarrow::download {

// One connection's answer being written: the bytes received from `start` on,
// in large blocks, the last ones buffered until the next block or flush.
class Slot {
 public:
  void begin(int fd, int64_t start);
  // False when a write failed.
  bool append(const char* data, size_t size);
  bool flush();

 private:
  friend class SegmentBoard;
  std::mutex mutex_;
  std::optional<BlockWriter> writer_;
  int64_t start_ = 0;
};

// A range still to be fetched, and how often fetching it has failed.
struct Piece {
  ByteRange range;
  int failures = 0;
};

// How a transfer in pieces ended early: a stop, a failure, the server's file
// changed, or the server gives no more ranges (one connection goes on).
enum class BoardEnd { none, stopped, failed, changed, one_connection };

class SegmentBoard {
 public:
  // `done`: the ranges in the file before this transfer; `slots`: one per connection.
  SegmentBoard(std::vector<ByteRange> done, int slots);

  Slot& slot(int i) { return *slots_[static_cast<size_t>(i)]; }

  // The pieces to fetch, in file order. The caller of plan() counts as
  // working on a piece of its own (the answer the plan came from).
  void plan(const std::vector<ByteRange>& pieces);

  // The next piece for a connection that holds none, the first in file order
  // (`front`, the connection whose answers run on from the first missing
  // byte) or the last. While another connection still works on a piece it
  // could give back, waits. Nothing when no piece is left or the transfer ends.
  std::optional<Piece> take(bool front);
  // The caller is done with its piece (fetched, or the transfer ended).
  void put_down();
  // A connection that the server refused gives its piece back, unless it is
  // the only one still working: then it keeps it (false) and tries again.
  bool give_back(const Piece& piece);

  // What the slot's answer wrote joins the done ranges; the slot is free again.
  void retire(Slot& slot);
  // Writes out what every slot buffers; false when a write failed.
  bool flush_all();
  // The ranges in the file now.
  std::vector<ByteRange> done();
  // Bytes in the file or received and buffered: the progress position.
  int64_t bytes();

  // Ends the transfer: every connection stops at its next chunk, or within
  // the tenth of a second a request looks at `ending()`. The first end stays.
  void end(BoardEnd why, const Text& failure = {});
  BoardEnd ended_by();
  Text failure();
  const std::atomic<bool>& ending() const { return ending_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<ByteRange> done_;
  int64_t done_bytes_ = 0;
  std::deque<Piece> queue_;
  int working_ = 0;  // connections holding a piece
  std::atomic<bool> ending_{false};
  BoardEnd end_ = BoardEnd::none;
  Text failure_;
};

}  // namespace quarrow::download
