#include "core/download/ranged_download.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/download/file_request.h"
#include "core/download/range_record.h"
#include "core/download/write_behind.h"
#include "core/net/failure_text.h"
#include "core/net/http_client.h"
#include "core/text/codepage.h"

namespace quarrow::download {

namespace failure {
Text no_connection() { return "Internet连接错误!"_t; }
Text cannot_open_url() { return "不能打开该URL!"_t; }
Text cannot_open_file() { return "不能打开本地的文件!"_t; }
Text read_error() { return "连接中断"_t; }
Text timed_out() { return "连接超时"_t; }
Text certificate(const Text& host) { return "服务器 "_t + host + " 的证书被拒绝"_t; }
Text too_many_redirects() { return "跳转过多"_t; }
Text no_answer(net::Failure failure, const Text& url) {
  switch (failure) {
    case net::Failure::timed_out: return timed_out();
    case net::Failure::certificate: return certificate(net::host_of(url));
    case net::Failure::too_many_redirects: return too_many_redirects();
    case net::Failure::broken: return read_error();
    default: return cannot_open_url();
  }
}
Text cut_short(net::Failure failure, const Text& url) {
  if (failure == net::Failure::timed_out) return timed_out();
  if (failure == net::Failure::certificate) return certificate(net::host_of(url));
  return read_error();
}
Text write_error() { return "写入本地文件出错!"_t; }
Text server_error(long status) { return "服务器返回错误("_t + Text::number(status) + ")"; }
Text range_mismatch() { return "服务器返回的数据位置不对"_t; }
Text web_page(const Text& title) {
  return title.empty() ? "服务器返回的是网页，不是文件"_t : "服务器返回的是网页「"_t + title + "」，不是文件"_t;
}
Text other_size(int64_t bytes, const Text& announced) {
  return "服务器返回的内容有 "_t + bytes_text(bytes) + "，与分享页上的大小 "_t + announced + " 不符，不是这个文件"_t;
}
Text no_room(const RoomShortage& s) {
  if (s.file_limit) return "文件有 "_t + bytes_text(s.needed) + "，超过了保存位置能存放的最大文件 "_t + bytes_text(s.available);
  return "磁盘空间不足：文件还需 "_t + bytes_text(s.needed) + "，保存位置只剩 "_t + bytes_text(s.available);
}
}  // namespace failure

FailureKind failure_kind(const Text& result) {
  auto starts = [&](const Text& prefix) { return result.bytes().rfind(prefix.bytes(), 0) == 0; };
  if (result == "ok") return FailureKind::none;
  if (result == failure::no_connection() || result == failure::cannot_open_url() || result == failure::read_error())
    return FailureKind::unreachable;
  if (result == failure::timed_out()) return FailureKind::timed_out;
  if (starts("服务器 "_t) && result.bytes().find(" 的证书被拒绝"_t.bytes()) != std::string::npos)
    return FailureKind::certificate;
  if (result == failure::too_many_redirects()) return FailureKind::refused;
  if (starts("服务器返回的是网页"_t) || starts("服务器返回的内容有 "_t) || result == failure::range_mismatch())
    return FailureKind::not_understood;
  return FailureKind::other;
}

namespace {

// Times a server that is busy (503) is asked again before the transfer fails.
constexpr int kMaxRefusals = 3;

// Without a busy flag of the caller's, only the cancel flag stops a transfer.
const std::atomic<int> kAlwaysBusy{1};

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

net::HttpRequest file_request(const Text& url, const TransferOptions& options) {
  net::HttpRequest request = download::file_request(url, options.receive_buffer, options.cancel);
  pace_request(request, options.limits, options.busy);
  return request;
}

// The size the server gives for the file, asked without taking its bytes: a
// range from `from` on, of one byte at most (a 416 names the size; a 206 or a
// 200 does too).
std::optional<int64_t> server_size(const Text& url, int64_t from, const TransferOptions& options) {
  net::HttpRequest request = file_request(url, options);
  request.header_lines.push_back(range_line(from, from + 1));
  std::optional<int64_t> size;
  request.on_headers = [&](long status, const std::vector<std::string>& lines) {
    std::optional<ContentRange> range;
    if (auto v = header_value(lines, "Content-Range")) range = parse_content_range(*v);
    if ((status == 206 || status == 416) && range && range->size >= 0) size = range->size;
    if (status == 200)
      if (auto v = header_value(lines, "Content-Length"); v && parse_count(*v) >= 0) size = parse_count(*v);
    return false;  // the headers were all that was wanted
  };
  net::http_perform(request);
  return size;
}

// The ranges a resume holds besides those from byte 0 to the offset: a
// transfer in pieces that goes on over one connection keeps them.
std::vector<ByteRange> held_beyond(const TransferOptions& options, int64_t offset, bool resume) {
  if (!resume || !options.on_ranges) return {};
  const std::vector<ByteRange> held = normalized(options.done);
  return without(held, {0, offset}).empty() ? std::vector<ByteRange>{} : held;
}

class Transfer {
 public:
  Transfer(const std::string& path, const ProgressRoutine& progress, int64_t offset, bool resume,
           const TransferOptions& options)
      : path_(path), progress_(progress), offset_(offset), resume_(resume), options_(options),
        busy_(options.busy ? options.busy : &kAlwaysBusy),
        held_(held_beyond(options, offset, resume)), record_(options.on_ranges) {}
  ~Transfer() {
    writer_.reset();  // its thread writes to fd_ until it ends
    if (fd_ >= 0) ::close(fd_);
  }

  // The answer was of another file than the partial one: it starts again.
  bool restart_wanted() const { return restart_; }
  // The server would not send the file now (503): ask again after this wait.
  std::optional<int> refused_for() const { return refused_for_; }

  bool on_headers(long status, const std::vector<std::string>& lines) {
    if (busy_->load() == 0) return stop();
    int64_t length = -1;
    if (auto v = header_value(lines, "Content-Length")) length = parse_count(*v);
    std::optional<ContentRange> range;
    if (auto v = header_value(lines, "Content-Range")) range = parse_content_range(*v);
    if (auto v = header_value(lines, "Transfer-Encoding")) chunked_ = strncasecmp(v->data(), "chunked", 7) == 0;
    length_known_ = length >= 0;
    answer_ = validators_of(lines);
    const FileIdentity& known = options_.known;

    if (status == 200) {
      // The whole file: also the answer to a range request from a server that
      // ignores ranges, or whose file changed (If-Range). Of the file the
      // partial one is of, the bytes before the offset are passed over; of
      // another, or of one the record cannot tell, the file starts again.
      answer_.size = length;
      const bool same = resume_ && offset_ > 0 && length >= offset_ && known.size >= 0 && known.same_file(answer_);
      start_ = skip_ = same ? offset_ : 0;
      if (!same) held_.clear();
      total_ = length;
    } else if (status == 206) {
      const int64_t wanted = resume_ ? offset_ : 0;
      if (!range || range->first != wanted) return fail(failure::range_mismatch());
      // The rest of another file must not be joined to this one's head.
      answer_.size = range->size;
      if (resume_ && !known.same_file(answer_)) {
        restart_ = true;
        return false;
      }
      start_ = wanted;
      total_ = range->size;
      if (total_ < 0 && length >= 0) {
        const std::optional<int64_t> sum = checked_sum(wanted, length);
        if (!sum) return fail(failure::range_mismatch());  // a length no file has
        total_ = *sum;
      }
    } else if (status == 416 && resume_ && offset_ > 0) {
      // Nothing past the offset: complete when the server's size is the offset.
      const int64_t size = range ? range->size : -1;
      if (size == offset_ || (size < 0 && known.size == offset_)) {
        already_complete_ = true;
        return false;
      }
      note_refusal(status, lines);
      return fail(failure::server_error(status));
    } else if (status == 503) {
      refused_for_ = retry_delay_ms(lines);
      note_refusal(status, lines);
      return fail(failure::server_error(status));
    } else {
      note_refusal(status, lines);
      return fail(failure::server_error(status));
    }

    answer_.size = total_;
    // No error page becomes the file, and nothing is written that cannot fit.
    const std::optional<SizeBounds> bounds = announced_size(options_.announced);
    if (bounds && total_ >= 0 ? !bounds->contains(total_) : status == 200 && is_html(lines) && !names_web_page(name()))
      return read_page(is_html(lines));
    if (auto shortage = room_shortage(path_, total_, held_bytes())) return fail(local(failure::no_room(*shortage)));
    if (!keeps_ranges() && options_.on_accepted && !options_.on_accepted(answer_))
      return fail(local(failure::cannot_open_file()));
    if (!open_file()) return fail(local(failure::cannot_open_file()));
    // Ranges held are claimed as on the disk: they are synced first.
    if (keeps_ranges() && (::fdatasync(fd_) != 0 || !record_.start(answer_, held_)))
      return fail(failure::cannot_open_file());
    writer_.emplace(fd_, start_);
    t0_ = now_ms();
    accepted_ = true;
    return true;
  }

  bool on_body(const char* data, size_t size) {
    if (page_) {
      page_body_.append(data, std::min(size, kPageBytes - page_body_.size()));
      return page_body_.size() < kPageBytes;
    }
    if (!accepted_) return false;
    if (busy_->load() == 0) return stop();
    const size_t passed = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(size)));
    skip_ -= static_cast<int64_t>(passed);
    if (!writer_->append(data + passed, size - passed)) return fail(local(failure::write_error()));
    if (keeps_ranges() && now_ms() - recorded_at_ >= kRecordEveryMs) {
      recorded_at_ = now_ms();
      if (!writer_->hand_over()) return fail(local(failure::write_error()));
      if (!record_.keep(fd_, ranges_in_file(), RangeRecord::Sync::when_due)) return fail(failure::write_error());
    }
    if (passed < size) report();
    return true;
  }

  Text finish(const net::HttpResponse& response, const Text& url) {
    // Whatever came in before the end, the stop or the failure is kept.
    const bool flushed = !writer_ || writer_->flush();
    if (keeps_ranges() && accepted_) {
      const bool whole = flushed && failure_.empty() && !stopped_ && response.completed && total_ >= 0 &&
                         writer_->position() == total_;
      if (!record_.keep(fd_, ranges_in_file(), whole ? RangeRecord::Sync::never : RangeRecord::Sync::now) &&
          failure_.empty())
        failure_ = failure::write_error();
    }
    if (page_) {
      const Text title = page_title(page_body_);
      const bool page = page_html_ || !title.empty() || !announced_size(options_.announced);
      return page ? failure::web_page(title) : failure::other_size(total_, options_.announced);
    }
    if (!failure_.empty()) {
      close_file();
      return failure_;
    }
    if (already_complete_) {
      if (progress_) progress_(offset_, offset_, 10, 0);
      return "ok";
    }
    if (stopped_ || response.cancelled) return close_file() && flushed ? Text("ok") : local(failure::write_error());
    if (options_.report && response.failure != net::Failure::none) options_.report->network = response.failure;
    if (!accepted_) return failure::no_answer(response.failure, url);
    if (!close_file() || !flushed) return local(failure::write_error());
    if (!response.completed) return failure::cut_short(response.failure, url);
    if (!complete(url)) return failure::read_error();
    // Without a size the last report was of unknown size: one more with the
    // size now known, so the final refresh shows it.
    const int64_t position = writer_->position();
    if (total_ < 0 && position > 0 && progress_) progress_(position, position, elapsed(), position - start_);
    return "ok";
  }

 private:
  static constexpr int64_t kRecordEveryMs = 20;
  static constexpr size_t kPageBytes = 64 * 1024;  // of an error page, read for its title

  // The answer is no file: its first bytes are read for the page's title.
  bool read_page(bool html) {
    page_ = true;
    page_html_ = html;
    return true;
  }
  Text name() const { return util::from_local_path(path_.substr(path_.rfind('/') + 1)); }
  // The bytes the local file holds of the server's file.
  int64_t held_bytes() const {
    std::vector<ByteRange> held = held_;
    held.push_back({0, start_});
    return byte_count(normalized(std::move(held)));
  }

  // The file holds ranges past the stream (a transfer in pieces going on over
  // one connection): the record names them and what the stream added. Without
  // them the record claims the file up to its size, which needs no sync: a
  // file that only grows at its end has its size written out after the data
  // before it (ext4 in its ordered mode, XFS, btrfs).
  bool keeps_ranges() const { return !held_.empty(); }
  std::vector<ByteRange> ranges_in_file() const {
    std::vector<ByteRange> ranges = held_;
    ranges.push_back({start_, writer_->flushed()});
    return normalized(std::move(ranges));
  }

  // The body ended cleanly. With a Content-Length curl has held it to that
  // length; a chunked body ended with its last chunk. A body that simply ended
  // with its connection is the whole file only when its size is the one the
  // record or the server gives.
  bool complete(const Text& url) {
    const int64_t position = writer_->position();
    if (total_ >= 0) return position == total_;
    if (options_.known.size >= 0) return position == options_.known.size;
    if (chunked_ && !length_known_) return true;
    std::optional<int64_t> size = server_size(url, position, options_);
    return size && *size == position;
  }

  bool stop() {
    stopped_ = true;
    return false;
  }
  bool fail(const Text& text) {
    failure_ = text;
    return false;
  }

  // What the failure met, for whoever decides on another try.
  Text local(const Text& text) {
    if (TransferReport* r = options_.report) {
      r->local_file = true;
      r->disk_full = r->disk_full || errno == ENOSPC || errno == EDQUOT;
    }
    return text;
  }
  void note_refusal(long status, const std::vector<std::string>& lines) {
    if (TransferReport* r = options_.report) {
      r->http_status = status;
      const int ms = retry_delay_ms(lines);
      r->retry_after_s = ms > 0 ? (ms + 999) / 1000 : -1;
    }
  }

  bool open_file() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return false;
    // Exclusive: a second program writing the same file would corrupt it.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (start_ > st.st_size) return false;  // the bytes before the offset are not there
    // Ranges held past the stream stay; otherwise the file ends where the stream goes on.
    return keeps_ranges() || st.st_size == start_ || ::ftruncate(fd_, start_) == 0;
  }

  bool close_file() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

  int64_t elapsed() const {
    int64_t ms = now_ms() - t0_;
    return ms == 0 ? 10 : ms;
  }

  void report() {
    if (progress_) progress_(total_ > 0 ? total_ : 0, writer_->position(), elapsed(), writer_->position() - start_);
  }

  std::string path_;
  const ProgressRoutine& progress_;
  const int64_t offset_;
  const bool resume_;
  const TransferOptions& options_;
  const std::atomic<int>* busy_;
  std::vector<ByteRange> held_;
  RangeRecord record_;

  int fd_ = -1;
  std::optional<WriteBehind> writer_;
  FileIdentity answer_;
  int64_t start_ = 0;
  int64_t skip_ = 0;  // bytes of a whole-file answer that are in the file already
  int64_t total_ = -1;
  int64_t t0_ = 0;
  int64_t recorded_at_ = 0;
  bool chunked_ = false;
  bool length_known_ = false;
  bool accepted_ = false;
  bool already_complete_ = false;
  bool stopped_ = false;
  bool restart_ = false;
  bool page_ = false;  // an error page instead of the file
  bool page_html_ = false;
  std::string page_body_;
  std::optional<int> refused_for_;
  Text failure_;
};

}  // namespace

Text ranged_download(const Text& url, const Text& local_path, const ProgressRoutine& progress, int64_t offset,
                     bool resume, const TransferOptions& options) {
  if (offset < 0) offset = 0;
  TransferOptions current = options;
  bool restarted = false;
  for (int refusals = 0;;) {
    Transfer transfer(util::local_path(local_path), progress, offset, resume, current);
    net::HttpRequest request = file_request(url, current);
    if (resume) {
      request.header_lines.push_back(range_line(offset));
      // The rest only of the file the partial one was started from.
      if (const std::string validator = current.known.if_range(); !validator.empty())
        request.header_lines.push_back("If-Range: " + validator);
    }
    request.on_headers = [&](long status, const std::vector<std::string>& lines) {
      return transfer.on_headers(status, lines);
    };
    request.body_sink = [&](long, const char* data, size_t size) { return transfer.on_body(data, size); };

    net::HttpResponse response = net::http_perform(request);
    // No curl handle at all leaves no error text; a URL curl refuses has one.
    if (response.malformed_url) return response.error.empty() ? failure::no_connection() : failure::cannot_open_url();
    if (transfer.restart_wanted() && !restarted) {
      // The server's file is another one now: all of it, from byte 0.
      restarted = true;
      resume = false;
      offset = 0;
      current.known = {};
      current.done.clear();
      continue;
    }
    const std::optional<int> wait = transfer.refused_for();
    if (wait && current.retry_busy && ++refusals <= kMaxRefusals) {
      if (!wait_to_ask_again(*wait, current.busy ? current.busy : &kAlwaysBusy, current.cancel))
        return "ok";  // stopped while waiting: nothing was written
      continue;
    }
    return transfer.finish(response, url);
  }
}

std::optional<int64_t> server_file_size(const Text& url, const std::atomic<bool>* cancel) {
  TransferOptions options;
  options.cancel = cancel;
  return server_size(url, 0, options);
}

}  // namespace quarrow::download
