// Moves the bytes of one file: a direct URL into a local file, from the start
// or from a byte offset, streaming each chunk to the file as it arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/download/answer_checks.h"
#include "core/download/byte_ranges.h"
#include "core/download/failure_kind.h"
#include "core/download/http_answer.h"
#include "core/download/write_behind.h"
#include "core/net/http_client.h"
#include "core/net/rate_limiter.h"
#include "core/text/text.h"

namespace quarrow::download {

// Results besides "ok": what went wrong, in words, each of one FailureKind.
namespace failure {
Text no_connection();       // "Internet连接错误!"
Text cannot_open_url();     // "不能打开该URL!": no answer at all
Text cannot_open_file();    // "不能打开本地的文件!"
Text read_error();          // "连接中断": the answer ended early or the connection broke
Text timed_out();           // "连接超时": no answer in time, or under 1 KB/s for 30 s
Text certificate(const Text& host);  // "服务器 HOST 的证书被拒绝"
Text too_many_redirects();  // "跳转过多"
// What the transport's failure of a request for url means for the file: no
// answer at all, or an answer that broke off.
Text no_answer(net::Failure failure, const Text& url);
Text cut_short(net::Failure failure, const Text& url);
Text write_error();         // "写入本地文件出错!"
Text server_error(long status);  // "服务器返回错误(404)"
Text range_mismatch();      // "服务器返回的数据位置不对"
// The answer is no file: a web page (named by its title when it has one), or
// of a size far from the one the share page announced.
Text web_page(const Text& title);
Text other_size(int64_t bytes, const Text& announced);
// The save folder cannot hold the file: too little free space, or a file
// larger than it may hold.
Text no_room(const RoomShortage& shortage);
}  // namespace failure

// The kind of failure a result text is of.
FailureKind failure_kind(const Text& result);

// Called after every chunk written: total (-1 … 0 when unknown), bytes now in
// the file, milliseconds since the answer began (10 instead of 0), bytes
// written by this call.
using ProgressRoutine = std::function<void(int64_t total, int64_t position, int64_t elapsed, int64_t new_bytes)>;

// What a failed transfer met, for whoever decides whether to try again.
struct TransferReport {
  long http_status = 0;    // the status of an answer refused for it (4xx, 5xx)
  int retry_after_s = -1;  // that answer's Retry-After in seconds
  net::Failure network = net::Failure::none;
  bool disk_full = false;     // a write found no room
  bool local_file = false;    // the local file could not be opened or written
  bool changed_file = false;  // the server's file changed and could not start again
  bool not_understood = false;  // the answer was not the file (an error page)
};

struct TransferOptions {
  // The server's file as the partial file's record knows it: its size (-1
  // unknown) and validators. A resume asks for the rest only while the server
  // has that file (If-Range with the strong ETag, else the Last-Modified
  // date); an answer naming another size, ETag or date starts the file again
  // from byte 0, a whole-file answer of the same file goes on from the offset
  // (the bytes before it passed over), and a 416 at exactly this size means
  // the file is complete.
  FileIdentity known;
  // The size the share page shows for the file ("3.0 M"; ""
  // or any text that names no size: none). An answer whose size lies beyond
  // that text's rounding is no file but an error page, and without a size a
  // text/html answer is, for a name that is not a web page's: nothing is
  // written. A matching size is taken whatever the Content-Type.
  Text announced;
  // Called once the answer has been accepted, before the local file is opened
  // or anything written, with the file the answer is of (size -1 when
  // unknown). Returning false gives "不能打开本地的文件!" and leaves the file
  // untouched.
  std::function<bool(const FileIdentity& answer)> on_accepted;
  // Read after every chunk; clear means stop. Null: only `cancel` stops it.
  const std::atomic<int>* busy = nullptr;
  // Ends the request at once, also while it waits for the network.
  const std::atomic<bool>* cancel = nullptr;
  // curl's buffer for what it receives: as large as the writer's buffers,
  // each callback's piece filling at most one.
  size_t receive_buffer = WriteBehind::kBuffer;
  // Every byte received is taken from each of these rates (see pace_request).
  std::vector<net::RateLimiter*> limits;
  // Filled in when the transfer fails (may be null).
  TransferReport* report = nullptr;
  // A busy server's 503 is asked again after its Retry-After, a few times, by
  // the transfer itself; false leaves that to the caller (the engine tries
  // again with waits of its own, and says so on the task's row).
  bool retry_busy = true;

  // The rest is read by segmented_download (whose one-connection fallback is
  // ranged_download). Connections at once, 1 to 8.
  int connections = 1;
  // The ranges the local file already holds (of the server file `known`).
  // A resume by ranged_download with on_ranges keeps those past its offset
  // in the file and the record.
  std::vector<ByteRange> done;
  // The record of the ranges in the file: called before the file is created
  // or emptied (false: "不能打开本地的文件!", the file untouched), and again
  // whenever more of it is there, at a stop and at a failure. Calls are
  // serialized; `done` never names a byte that is not in the file, `durable`
  // (a part of it) none that is not on the disk (the file synced since).
  std::function<bool(const FileIdentity& answer, const std::vector<ByteRange>& done,
                     const std::vector<ByteRange>& durable)>
      on_ranges;
};

// Fetches url into local_path. resume: asks for the bytes from `offset` on and
// writes them at that offset of the existing file; otherwise the file is
// created or emptied. Nothing reaches the file before the answer's status is
// judged: an error answer is a failure, a 200, or a 206 of another file, starts
// the file again from byte 0, and a 206 must start at the offset. Bytes reach
// the file in large page-aligned blocks. Returns "ok" when the whole file is
// there (an answer without Content-Length counts only when the server confirms
// its size) or the busy flag was found clear (the chunk read last is then
// dropped, every byte before it is in the file), otherwise a failure text; the
// file keeps every byte received.
Text ranged_download(const Text& url, const Text& local_path, const ProgressRoutine& progress, int64_t offset,
                     bool resume, const TransferOptions& options = {});

// The size of the server's file at url, asked without taking its bytes (one
// byte at most); nothing when no answer names it.
std::optional<int64_t> server_file_size(const Text& url, const std::atomic<bool>* cancel = nullptr);

}  // namespace quarrow::download
