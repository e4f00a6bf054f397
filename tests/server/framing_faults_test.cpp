// Body framing faults on direct file bodies: no Content-Length (the body ends
// with the connection) and chunked, each whole or cut short.
#include "raw_connection.h"
#include "server_fixture.h"
#include "test_helpers.h"

namespace quarrow::test {
namespace {

// Fixture whose helper returns a direct download path without its host, ready to write into raw
// requests.
class FramingFaults : public ServerFixture {
 protected:
  static std::string direct_path(uint64_t size) {
    std::string user;
    new_user("frame", &user);
    const FileInfo file = server().create_generated_file(user, "f.zip", size);
    const std::string direct = resolve_share_link(share_url(), share_url() + "/" + file.key, "").direct;
    // The direct URL begins with share_url(), so cutting off that prefix leaves the path. An empty
    // result shows the share link did not resolve.
    return direct.substr(share_url().size());
  }
};

TEST_F(FramingFaults, BodiesWithoutLengthOrChunkedCarryTheBytesAsAsked) {
  const uint64_t size = 3 * 1024 * 1024 + 11;  // more than one chunk
  const std::string path = direct_path(size);
  ASSERT_FALSE(path.empty());
  struct Case {
    std::vector<Fault> faults;
    std::string method, range;
    std::string status;
    uint64_t offset, length;  // the payload expected
    bool complete;            // chunked: the zero-size chunk came
  };
  // A cut after 1000 bytes leaves 1000 payload bytes, and a chunked body then lacks its end
  // marker. bytes=-5000 is a suffix range, so the payload starts at size - 5000. HEAD expects no
  // payload, so length is 0.
  const Case cases[] = {
      {{{"no_length"}}, "GET", "", "200", 0, size, true},
      {{{"no_length"}, {"cut", "1000"}}, "GET", "", "200", 0, 1000, false},
      {{{"no_length"}}, "GET", "bytes=100-199", "206", 100, 100, true},
      {{{"no_length"}}, "HEAD", "", "200", 0, 0, true},
      {{{"chunked"}}, "GET", "", "200", 0, size, true},
      {{{"chunked"}, {"cut", "1000"}}, "GET", "", "200", 0, 1000, false},
      {{{"chunked"}, {"cut", "0"}}, "GET", "", "200", 0, 0, false},
      {{{"chunked"}}, "GET", "bytes=-5000", "206", size - 5000, 5000, true},
      {{{"chunked"}}, "HEAD", "", "200", 0, 0, true},
  };
  for (const auto& c : cases) {
    std::string name = c.method + " " + c.range;
    for (const auto& f : c.faults) name += " " + f.kind + " " + f.value;
    SCOPED_TRACE(name);
    server().clear_faults();
    // Stats are reset so that file_bytes_sent counts only this case's bytes.
    server().reset_stats();
    for (Fault f : c.faults) {
      f.times = 1;
      server().add_fault(f);
    }
    // In every case the framing fault comes first in the list.
    const bool no_length = c.faults[0].kind == "no_length";
    RawConnection conn(port_of(share_url()));
    std::string request = c.method + " " + path + " HTTP/1.1\r\nHost: x\r\n";
    if (!c.range.empty()) request += "Range: " + c.range + "\r\n";
    // A body without length ends the connection by itself; a chunked one is asked to.
    if (!no_length) request += "Connection: close\r\n";
    ASSERT_TRUE(conn.send(request + "\r\n"));
    // Reading until the peer closes is the only way to find the end of a body without length.
    // reset() being false means the close was orderly, even after a cut.
    ASSERT_TRUE(conn.read_to_close());
    EXPECT_FALSE(conn.reset());
    const RawAnswer a = split_answer(conn.received());
    // The status code is the three characters after "HTTP/1.1 ".
    EXPECT_EQ(a.head.substr(9, 3), c.status);
    // Neither framing may send Content-Length; a missing header reads as an empty string here.
    EXPECT_EQ(a.header("Content-Length"), "");
    std::string payload = a.body;
    if (no_length) {
      EXPECT_EQ(a.header("Connection"), "close");
      EXPECT_EQ(a.header("Transfer-Encoding"), "");
    } else {
      EXPECT_EQ(a.header("Transfer-Encoding"), "chunked");
      if (c.method == "GET") {
        bool complete = false;
        // Only GET bodies are dechunked; a HEAD answer's empty body stays the payload.
        payload = dechunk(a.body, complete);
        EXPECT_EQ(complete, c.complete);
      }
      if (!c.complete && c.length > 0) {
        // A cut chunked body stops after a whole chunk: only the end marker is missing.
        EXPECT_EQ(a.body.substr(a.body.size() - 2), "\r\n");
      }
    }
    EXPECT_EQ(sha256_hex(payload), sha256_hex(generated_bytes(Pattern::dense, c.offset, c.length)));
    // The server counts payload bytes only, so the count equals the expected length whatever the
    // framing.
    EXPECT_EQ(server().stats().file_bytes_sent, c.length);
  }
}

TEST_F(FramingFaults, ACutWithoutLengthLooksCompleteToTheClientAndAChunkedOneDoesNot) {
  const std::string direct = share_url() + direct_path(50000);
  struct Case {
    std::string framing;
    bool error;
  };
  // Without a length, a cut closes the connection just as a normal end does, so the client sees no
  // error. A chunked body missing its zero-size chunk is reported as broken.
  const Case cases[] = {{"no_length", false}, {"chunked", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.framing);
    // Both rules are single-use on the share host's /dl/ path, so each case uses up its own pair.
    server().add_fault({c.framing, "", "share", "/dl/", 1});
    server().add_fault({"cut", "20000", "share", "/dl/", 1});
    HttpReply r = http(direct);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(!r.error.empty(), c.error) << r.error;
    EXPECT_EQ(r.body, generated_bytes(Pattern::dense, 0, 20000));
  }
}

}  // namespace
}  // namespace quarrow::test
