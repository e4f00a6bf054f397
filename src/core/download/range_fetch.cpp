/*
 * Judges the answer to one range request before writing any byte of it. fetch_range adds the Range
 * and If-Range lines, routes the header and body callbacks to an Answer, and turns the finished
 * response into a RangeResult. Inside Answer, the first verdict or failure recorded sticks, and a
 * callback returning false stops the transfer. When `accept` is set, this is the transfer's first
 * request, and a usable 206 lets accept choose the file to write; otherwise fetch.fd is used.
 */
#include "core/download/range_fetch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/download/file_request.h"
#include "core/download/ranged_download.h"

namespace quarrow::download {
namespace {

// The retry delay given when no answer came at all.
constexpr int kDefaultRetryMs = 500;

class Answer {
 public:
  Answer(const RangeFetch& fetch, Slot& slot) : fetch_(fetch), slot_(slot) {}

  bool on_headers(long status, const std::vector<std::string>& lines) {
    if (stop_wanted()) return verdict(RangeResult::stopped);
    const bool first = static_cast<bool>(fetch_.accept);
    const FileIdentity& known = fetch_.identity;
    FileIdentity answer = validators_of(lines);
    // -1 when there is no Content-Length header.
    const int64_t length = [&] {
      auto v = header_value(lines, "Content-Length");
      return v ? parse_count(*v) : -1;
    }();
    if (status == 206) {
      std::optional<ContentRange> range;
      if (auto v = header_value(lines, "Content-Range")) range = parse_content_range(*v);
      // The answer must start exactly at wanted.first and may end early. For example, with wanted
      // {100,200}, "100-149/1000" with length 50 is taken, and end_ becomes 150.
      if (!range || range->first != fetch_.wanted.first || range->last >= fetch_.wanted.end ||
          (length >= 0 && length != range->last - range->first + 1))
        return fail(failure::range_mismatch());
      // A range without a total size is unusable for sharing a file out among connections.
      if (range->size < 0) return first ? verdict(RangeResult::no_ranges) : fail(failure::range_mismatch());
      answer.size = range->size;
      if (!known.same_file(answer)) return verdict(RangeResult::changed);
      int fd = fetch_.fd;
      // Only the first request calls accept. A negative descriptor refuses the answer before
      // anything is written.
      if (first && (fd = fetch_.accept(answer, {range->first, range->last + 1})) < 0)
        return fail(failure::cannot_open_file());
      slot_.begin(fd, fetch_.wanted.first);
      end_ = range->last + 1;
      accepted_ = true;
      return true;
    }
    if (status == 200) {
      // The whole file for a range: of another file everything starts again;
      // of this one the server gives no ranges (now), and one connection goes on.
      answer.size = length;
      if (!known.same_file(answer)) return verdict(RangeResult::changed);
      return verdict(first ? RangeResult::no_ranges : RangeResult::whole);
    }
    if (first && status == 416) return verdict(RangeResult::no_ranges);
    if (status == 416) return verdict(RangeResult::changed);  // the file is shorter now
    if (status == 503) {
      // The delay comes from the answer's headers, and the failure text is kept in case the range
      // cannot be tried again.
      retry_after_ms_ = retry_delay_ms(lines);
      failure_ = failure::server_error(status);
      return verdict(RangeResult::refused);
    }
    return fail(failure::server_error(status));
  }

  bool on_body(const char* data, size_t size) {
    // Body bytes that arrive without an accepted 206 stop the transfer.
    if (!accepted_) return false;
    if (stop_wanted()) return verdict(RangeResult::stopped);
    const int64_t room = end_ - fetch_.wanted.first - received_;
    const bool too_long = static_cast<int64_t>(size) > room;
    // Bytes past end_ are cut off; what fits is still written, and then the answer fails. For
    // example, with end_ 150, first 100 and 40 received, room is 10, so only 10 of a 30-byte chunk
    // are written.
    if (too_long) size = static_cast<size_t>(room);
    if (!slot_.append(data, size)) return fail(failure::write_error());
    received_ += static_cast<int64_t>(size);
    return too_long ? fail(failure::range_mismatch()) : true;
  }

  RangeResult finish(const net::HttpResponse& response) {
    RangeResult r;
    r.reached = fetch_.wanted.first + received_;
    // What came in stays, whatever ended the answer.
    if (accepted_ && !slot_.flush()) {
      kind_ = RangeResult::failed;
      failure_ = failure::write_error();
    }
    // A verdict made in a callback wins over how the transport ended.
    if (kind_) {
      r.kind = *kind_;
      r.failure = failure_;
      r.retry_after_ms = retry_after_ms_;
      return r;
    }
    if (response.cancelled) {
      r.kind = RangeResult::stopped;
    } else if (response.malformed_url) {
      r.kind = RangeResult::failed;
      r.failure = response.error.empty() ? failure::no_connection() : failure::cannot_open_url();
    } else if (!accepted_) {
      // No answer at all: for the first request the URL cannot be opened; for
      // another, the server would not take one more connection.
      r.kind = fetch_.accept ? RangeResult::failed : RangeResult::refused;
      r.failure = failure::no_answer(response.failure, fetch_.url);
      r.retry_after_ms = kDefaultRetryMs;
    } else {
      // The answer counts as complete only when the transport finished and every byte up to end_
      // arrived; otherwise it is cut, along with the transport's reason.
      r.kind = response.completed && r.reached == end_ ? RangeResult::complete : RangeResult::cut;
      r.transport = response.failure;
    }
    return r;
  }

 private:
  bool stop_wanted() const {
    // A stop is wanted when busy reads 0 or cancel is set.
    return (fetch_.busy && fetch_.busy->load() == 0) || (fetch_.cancel && fetch_.cancel->load());
  }
  bool verdict(RangeResult::Kind kind) {
    // Only the first verdict is kept. Returning false makes the calling callback abort the
    // transfer.
    if (!kind_) kind_ = kind;
    return false;
  }
  bool fail(const Text& why) {
    if (!kind_) {
      kind_ = RangeResult::failed;
      failure_ = why;
    }
    return false;
  }

  const RangeFetch& fetch_;
  Slot& slot_;
  std::optional<RangeResult::Kind> kind_;
  Text failure_;
  int retry_after_ms_ = 0;
  bool accepted_ = false;
  int64_t end_ = 0;
  int64_t received_ = 0;
};

}  // namespace

RangeResult fetch_range(const RangeFetch& fetch, Slot& slot) {
  net::HttpRequest request = file_request(fetch.url, fetch.receive_buffer, fetch.cancel);
  pace_request(request, fetch.limits, fetch.busy);
  request.header_lines.push_back(range_line(fetch.wanted.first, fetch.wanted.end));
  // Only bytes of the file the others are fetching.
  if (const std::string validator = fetch.identity.if_range(); !validator.empty())
    request.header_lines.push_back("If-Range: " + validator);
  Answer answer(fetch, slot);
  request.on_headers = [&](long status, const std::vector<std::string>& lines) {
    return answer.on_headers(status, lines);
  };
  request.body_sink = [&](long, const char* data, size_t size) { return answer.on_body(data, size); };
  return answer.finish(net::http_perform(request));
}

}  // namespace quarrow::download
