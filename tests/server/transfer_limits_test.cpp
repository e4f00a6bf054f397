// Per-connection pace, the cap on simultaneous transfers of a link, the byte
// counters that tell how much of each file was sent, and the send buffer that
// keeps those counters close to what a reader took.
#include <chrono>
#include <map>
#include <thread>

#include "raw_connection.h"
#include "server_fixture.h"
#include "test_helpers.h"
#include "wait.h"

namespace quarrow::test {
namespace {

class TransferLimits : public ServerFixture {
 protected:
  struct Shared {
    FileInfo file;
    std::string direct;
  };
  static Shared shared_file(uint64_t size) {
    std::string user;
    new_user("limit", &user);
    Shared s;
    s.file = server().create_generated_file(user, "l.zip", size);
    s.direct = resolve_share_link(share_url(), share_url() + "/" + s.file.key, "").direct;
    return s;
  }
  // Fetches the ranges at once, each on its own connection; the bodies in order.
  static std::vector<HttpReply> fetch_at_once(const std::string& url, const std::vector<std::string>& ranges) {
    std::vector<HttpReply> replies(ranges.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ranges.size(); ++i)
      threads.emplace_back([&, i] {
        HttpCall call;
        call.headers = {"Range: bytes=" + ranges[i]};
        replies[i] = http(url, call);
      });
    for (auto& t : threads) t.join();
    return replies;
  }
  static std::vector<std::string> quarters(uint64_t size) {
    const uint64_t q = size / 4;
    return {"0-" + std::to_string(q - 1), std::to_string(q) + "-" + std::to_string(2 * q - 1),
            std::to_string(2 * q) + "-" + std::to_string(3 * q - 1), std::to_string(3 * q) + "-"};
  }
};

double seconds_for(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(TransferLimits, RateHoldsEachConnectionOnItsOwn) {
  const uint64_t size = 400000;
  const std::string direct = shared_file(size).direct;
  ASSERT_FALSE(direct.empty());
  server().add_fault({"rate", "400000", "share", "/dl/"});
  std::string whole;
  const double one = seconds_for([&] { whole = http(direct).body; });
  std::vector<HttpReply> parts;
  const double four = seconds_for([&] { parts = fetch_at_once(direct, quarters(size)); });
  std::string joined;
  for (const auto& p : parts) joined += p.body;
  EXPECT_EQ(sha256_hex(whole), sha256_hex(generated_bytes(Pattern::dense, 0, size)));
  EXPECT_EQ(sha256_hex(joined), sha256_hex(whole));
  // Four connections at the same pace each move the file about four times as fast.
  EXPECT_GT(one / four, 2.5) << "one connection " << one << " s, four " << four << " s";
}

TEST_F(TransferLimits, MaxConnectionsRefusesTransfersBeyondTheLimit) {
  const uint64_t size = 2 * 1024 * 1024;
  const std::string direct = shared_file(size).direct;
  const std::string other_direct = shared_file(1000).direct;
  ASSERT_FALSE(direct.empty());
  server().add_fault({"max_connections", "2", "share", "/dl/"});
  server().add_fault({"rate", "50000", "share", "/dl/", 2});
  const std::string path = direct.substr(share_url().size());
  std::vector<std::unique_ptr<RawConnection>> running;
  for (const char* range : {"0-", "1048576-"}) {
    running.push_back(std::make_unique<RawConnection>(port_of(share_url())));
    ASSERT_TRUE(running.back()->send("GET " + path + " HTTP/1.1\r\nRange: bytes=" + range + "\r\n\r\n"));
    ASSERT_TRUE(running.back()->read_until("\r\n\r\n"));
    EXPECT_EQ(running.back()->received().rfind("HTTP/1.1 206", 0), 0u);
  }
  EXPECT_EQ(server().stats().active_transfers, 2u);

  struct Case {
    std::string name, url, method, range;
    long status;
  };
  const Case cases[] = {
      {"third range", direct, "GET", "bytes=0-99", 503},
      {"whole file", direct, "GET", "", 503},
      {"HEAD sends no body", direct, "HEAD", "bytes=0-99", 206},
      {"another file", other_direct, "GET", "bytes=0-99", 206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpCall call;
    call.method = c.method;
    if (!c.range.empty()) call.headers = {"Range: " + c.range};
    HttpReply r = http(c.url, call);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 503) {
      EXPECT_EQ(r.header("Retry-After"), "1");
    }
  }

  // Once the running transfers end, the link serves again.
  running.clear();
  EXPECT_TRUE(wait_until([] { return server().stats().active_transfers == 0; }));
  HttpCall call;
  call.headers = {"Range: bytes=0-99"};
  HttpReply again = http(direct, call);
  EXPECT_EQ(again.status, 206);
  EXPECT_EQ(again.body, generated_bytes(Pattern::dense, 0, 100));
}

TEST_F(TransferLimits, ByteCountersAddUpEveryBodyByteOnce) {
  const uint64_t size = 3 * 1024 * 1024 + 5;
  const Shared big = shared_file(size), small = shared_file(7000);
  const std::string& direct = big.direct;
  const std::string& small_direct = small.direct;
  ASSERT_FALSE(direct.empty());

  // A transfer cut short, then its missing part fetched as four ranges at once.
  server().add_fault({"cut", "1000000", "share", "/dl/", 1});
  const std::string head_part = http(direct).body;
  ASSERT_EQ(head_part.size(), 1000000u);
  const uint64_t rest = size - 1000000, q = rest / 4;
  std::vector<std::string> ranges;
  for (uint64_t i = 0; i < 4; ++i)
    ranges.push_back(std::to_string(1000000 + i * q) + "-" + (i == 3 ? "" : std::to_string(1000000 + (i + 1) * q - 1)));
  std::string joined = head_part;
  for (const auto& r : fetch_at_once(direct, ranges)) joined += r.body;
  EXPECT_EQ(sha256_hex(joined), sha256_hex(generated_bytes(Pattern::dense, 0, size)));
  server().add_fault({"chunked", "", "share", "/dl/", 1});
  EXPECT_EQ(http(small_direct).body.size(), 7000u);
  HttpCall head;
  head.method = "HEAD";
  http(small_direct, head);

  Stats s = server().stats();
  EXPECT_EQ(s.bytes_of(big.file.id), size);
  EXPECT_EQ(s.bytes_of(small.file.id), 7000u);
  EXPECT_EQ(s.file_bytes_sent, size + 7000);
  EXPECT_EQ(s.file_bytes.size(), 2u);
  server().reset_stats();
  s = server().stats();
  EXPECT_EQ(s.file_bytes_sent, 0u);
  EXPECT_TRUE(s.file_bytes.empty());
}

// With a small send buffer the bytes counted as sent stay close to what a
// reader took: a reader that takes nothing holds a connection's count down,
// where the kernel's own buffer on loopback lets it run megabytes ahead.
TEST_F(TransferLimits, SendBufferBoundsWhatRunsAheadOfAReader) {
  const std::string direct = shared_file(16 * 1024 * 1024).direct;
  ASSERT_FALSE(direct.empty());
  const std::string request = "GET " + direct.substr(direct.find('/', 8)) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  server().admin("POST", "/config", "send_buffer=16384");
  RawConnection held(port_of(share_url()));
  ASSERT_TRUE(held.send(request));
  ASSERT_TRUE(held.read_until("\r\n\r\n"));  // accepted under the small buffer
  server().admin("POST", "/config", "send_buffer=0");
  RawConnection free_running(port_of(share_url()));
  ASSERT_TRUE(free_running.send(request));
  ASSERT_TRUE(free_running.read_until("\r\n\r\n"));

  // Neither reads on; the second runs ahead while the first may not.
  constexpr uint64_t kMiB = 1024 * 1024;
  std::map<uint64_t, uint64_t> counted;
  const bool ran_ahead = wait_until([&] {
    counted = server().stats().connection_bytes;
    return counted.size() == 2 && counted.rbegin()->second >= 2 * kMiB;
  });
  ASSERT_TRUE(ran_ahead) << "the connection with the kernel's buffer did not run 2 MiB ahead";
  EXPECT_GT(counted.begin()->second, 0u);
  EXPECT_LT(counted.begin()->second, kMiB);

  const HttpReply refused = http(server().admin_url() + "/config", HttpCall{"POST", "send_buffer=-1"});
  EXPECT_EQ(refused.status, 400);
}

}  // namespace
}  // namespace quarrow::test
