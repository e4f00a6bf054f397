// The disk and share hosts over HTTPS: a client that trusts the test CA gets
// every answer, file bodies included; a client that refuses the certificate
// only loses its own connection.
#include "server_fixture.h"
#include "test_helpers.h"

namespace quarrow::test {
namespace {

// A function-local static, so the certificates are created on first use and shared by every test
// in this file.
const TestCertificates& certificates() {
  static const TestCertificates certs;
  return certs;
}

// Without trust_ca, `ca_file` keeps its default, so the test CA is not among the trusted roots.
HttpCall trusting(bool trust_ca) {
  HttpCall call;
  if (trust_ca) call.ca_file = certificates().ca_file();
  return call;
}

TEST(Tls, BothHostsAnswerHttpsToAClientThatTrustsTheCa) {
  ASSERT_TRUE(certificates().ok()) << certificates().error();
  Emulator server(Emulator::Options::with_tls(certificates().leaf(Leaf::good)));
  ASSERT_TRUE(server.running());
  // rfind with position 0 is a prefix test. The disk and share hosts use https, while the admin
  // host stays plain http.
  EXPECT_EQ(server.disk_url().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(server.share_url().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(server.admin_url().rfind("http://127.0.0.1:", 0), 0u);

  const HttpCall call = trusting(true);
  server.create_account("tls", "secret123");
  HttpCall login = call;
  login.method = "POST";
  login.body = login_body("tls", "secret123");
  login.headers = {"Content-Type: application/x-www-form-urlencoded"};
  HttpReply logged_in = http(server.disk_url() + "/account.php", login);
  EXPECT_TRUE(logged_in.error.empty()) << logged_in.error;
  EXPECT_NE(logged_in.body.find("登录成功"), std::string::npos);

  const uint64_t size = 700000;
  const FileInfo file = server.create_generated_file("tls", "s.zip", size);
  Resolved r = resolve_share_link(server.share_url(), server.share_url() + "/" + file.key, "", call);
  ASSERT_EQ(r.direct.rfind(server.share_url() + "/dl/", 0), 0u) << r.direct;
  // Stats are cleared so the count below covers only the two downloads.
  server.reset_stats();
  HttpReply whole = http(r.direct, call);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(sha256_hex(whole.body), sha256_hex(generated_bytes(Pattern::dense, 0, size)));
  HttpCall ranged = call;
  ranged.headers = {"Range: bytes=123456-"};
  HttpReply part = http(r.direct, ranged);
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(sha256_hex(part.body), sha256_hex(generated_bytes(Pattern::dense, 123456, size - 123456)));
  // 700000 + 576544 = 1276544: the whole file plus the remainder from offset 123456.
  EXPECT_EQ(server.stats().file_bytes_sent, size + size - 123456);
  EXPECT_EQ(server.stop(), 0);
}

TEST(Tls, ARefusedCertificateEndsOnlyThatConnection) {
  ASSERT_TRUE(certificates().ok()) << certificates().error();
  struct Case {
    Leaf leaf;
    bool trust_ca;
    bool accepted;
  };
  // Only a good leaf with the CA trusted is accepted. A good leaf with the CA untrusted is
  // refused, and so are the expired, wrong-name and self-signed leaves even with the CA trusted.
  const Case cases[] = {
      {Leaf::good, true, true},
      {Leaf::good, false, false},
      {Leaf::expired, true, false},
      {Leaf::wrong_name, true, false},
      {Leaf::self_signed, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(leaf_name(c.leaf)) + (c.trust_ca ? ", CA trusted" : ", CA not trusted"));
    Emulator server(Emulator::Options::with_tls(certificates().leaf(c.leaf)));
    ASSERT_TRUE(server.running());
    HttpReply r = http(server.disk_url() + "/mydisk.php", trusting(c.trust_ca));
    EXPECT_EQ(r.error.empty(), c.accepted) << r.error;
    // Status 0 means no HTTP answer came back.
    EXPECT_EQ(r.status, c.accepted ? 200 : 0);
    // The refused handshake never became a request, and the host carries on.
    EXPECT_EQ(server.request_log().size(), c.accepted ? 1u : 0u);
    HttpCall any_certificate;
    // Turning verification off reaches the host whatever its leaf, so this shows the server still
    // answers after a refused handshake.
    any_certificate.verify_peer = false;
    HttpReply after = http(server.share_url() + "/bquarrow", any_certificate);
    EXPECT_EQ(after.status, 200) << after.error;
    EXPECT_EQ(server.stop(), 0);
  }
}

TEST(Tls, PlainHttpToAnHttpsHostIsDroppedQuietly) {
  ASSERT_TRUE(certificates().ok()) << certificates().error();
  Emulator server(Emulator::Options::with_tls(certificates().leaf(Leaf::good)));
  ASSERT_TRUE(server.running());
  const std::string answer =
      raw_exchange(port_of(server.disk_url()), "GET /mydisk.php HTTP/1.1\r\nHost: x\r\n\r\n", 5000);
  // No HTTP status line may come back in plain text.
  EXPECT_EQ(answer.find("HTTP/1.1"), std::string::npos);
  // The same host still serves a TLS client afterwards.
  EXPECT_EQ(http(server.disk_url() + "/mydisk.php", trusting(true)).status, 200);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace quarrow::test
