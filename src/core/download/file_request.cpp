#include "core/download/file_request.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/text/codepage.h"

namespace quarrow::download {

namespace {

constexpr char kAgentLine[] =
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";

// curl's receive buffer under a limit.
constexpr size_t kPacedBuffer = 16 * 1024;

}  // namespace

net::HttpRequest file_request(const Text& url, size_t receive_buffer, const std::atomic<bool>* cancel) {
  net::HttpRequest request;
  request.url = util::gbk_to_utf8(url);
  // No Accept-Encoding: the bytes written must be the file's own.
  request.header_lines = {"Accept: */*", "Accept-Language: zh-cn", kAgentLine};
  request.receive_buffer = receive_buffer;
  request.cancel = cancel;
  return request;
}

void pace_request(net::HttpRequest& request, const std::vector<net::RateLimiter*>& limits,
                  const std::atomic<int>* busy) {
  if (limits.empty()) return;
  if (const int64_t rate = net::lowest_rate(limits); rate > 0) {
    request.receive_buffer = std::min<size_t>(request.receive_buffer, kPacedBuffer);
    // What the kernel holds of a connection beyond what was taken passes the
    // limit at the start: a sixteenth of a second's worth at most.
    request.socket_receive_buffer = static_cast<int>(std::clamp<int64_t>(rate / 16, 32 << 10, 512 << 10));
  }
  const std::atomic<bool>* cancel = request.cancel;
  auto pacer = std::make_shared<net::Pacer>(limits);
  request.pace = [pacer, busy, cancel](size_t bytes) {
    return pacer->take(static_cast<int64_t>(bytes),
                       [busy, cancel] { return (busy && busy->load() == 0) || (cancel && cancel->load()); });
  };
}

bool wait_to_ask_again(int ms, const std::atomic<int>* busy, const std::atomic<bool>* cancel) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  auto stopped = [&] { return (busy && busy->load() == 0) || (cancel && cancel->load()); };
  while (Clock::now() < until && !stopped())
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
  return !stopped();
}

std::string range_line(int64_t first, int64_t end) {
  std::string line = "Range:bytes=" + std::to_string(first) + "-";
  if (end > first) line += std::to_string(end - 1);
  return line;
}

}  // namespace quarrow::download
