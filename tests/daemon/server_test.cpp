// The server in the program's process, over an engine whose tries hold: who
// is let in, what the page and the API answer, the event stream, and clients
// that hang or do not read, which hold neither the engine nor the other calls.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "daemon/json_rpc.h"
#include "daemon/remote_server.h"
#include "holding_engine.h"
#include "http_client.h"
#include "raw_connection.h"
#include "temp_dir.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using daemon::Json;

// One fixed token both configures the server and builds every Authorization header, and page_url()
// carries it after the '#'.
constexpr char kToken[] = "5eb63bbbe01eeed093cb22bb8f5acdc35eb63bbbe01eeed093cb22bb8f5acdc3";

class ServerTest : public ::testing::Test {
 protected:
  // Every test begins with no extra origins; a test can call start() again to run the server with
  // others.
  void SetUp() override { start({}); }
  void start(const std::vector<std::string>& origins) {
    // The server is destroyed first because it holds a raw pointer to the engine, and the next
    // line replaces, and so destroys, that engine.
    server_.reset();
    // Judging by the final count of 3 + 40 * 20 downloads in the hanging-clients test, this engine
    // starts with three tasks in its download list.
    engine_ = holding_engine(3, dir_.text());
    daemon::EngineApi api;
    api.engine = engine_.get();
    api.defaults = [this] { return daemon::AddDefaults{dir_.text(), false}; };
    daemon::ServerOptions options;
    options.token = kToken;
    options.origins = origins;
    server_ = std::make_unique<daemon::RemoteServer>(api, options);
    std::string error;
    ASSERT_TRUE(server_->start(&error)) << error;
    // host_ is the literal address and port the server listens on, the Host a local client sends
    // and the Origin its own page would send.
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }
  void TearDown() override { server_.reset(); }

  // Caller headers go first, then Content-Type, then the bearer token only when token is true, so
  // a test passes false to send no token or a wrong one of its own.
  test::HttpReply rpc(const std::string& body, std::vector<std::string> headers = {}, bool token = true) {
    test::HttpCall call;
    call.method = "POST";
    call.body = body;
    call.headers = std::move(headers);
    call.headers.push_back("Content-Type: application/json");
    if (token) call.headers.push_back(std::string("Authorization: Bearer ") + kToken);
    return test::http(server_->base_url() + "rpc", call);
  }
  static Json json(const std::string& text) { return Json::parse(text, nullptr, false); }
  // The stream request is written by hand so a test can keep the socket open and choose never to
  // read it; it carries the token and no Origin.
  std::string events_request() const {
    return "GET /events HTTP/1.1\r\nHost: " + host_ + "\r\nAuthorization: Bearer " + kToken + "\r\n\r\n";
  }

  TempDir dir_;
  std::unique_ptr<download::DownloadEngine> engine_;
  std::unique_ptr<daemon::RemoteServer> server_;
  std::string host_;
};

// The request has an id, so it is a call that gets an answer, not a notification.
const char kStats[] = R"({"jsonrpc":"2.0","id":1,"method":"stats"})";

TEST_F(ServerTest, OnlyTheTokenAndThePagesOwnOriginGetIn) {
  EXPECT_EQ(server_->page_url(), server_->base_url() + "#" + kToken);
  // Without the token the answer is 401 with a Bearer challenge, and the body is still a JSON-RPC
  // error with code -32600.
  test::HttpReply r = rpc(kStats, {}, false);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.header("WWW-Authenticate").value_or(""), "Bearer");
  EXPECT_EQ(json(r.body)["error"]["code"], -32600);
  EXPECT_EQ(rpc(kStats, {"Authorization: Bearer wrong"}, false).status, 401);

  // The token is valid here, so the 403 comes from the Origin check alone.
  r = rpc(kStats, {"Origin: http://evil.example"});
  EXPECT_EQ(r.status, 403) << "a foreign page, even with the token";
  EXPECT_NE(r.body.find("another origin"), std::string::npos) << r.body;
  // A name rebound to 127.0.0.1: Host and Origin agree, but the Host is not this server's address.
  EXPECT_EQ(rpc(kStats, {"Host: rebound.example:" + std::to_string(server_->port()),
                         "Origin: http://rebound.example:" + std::to_string(server_->port())})
                .status,
            403);

  // An Origin naming host_ itself is the server's own page and passes.
  r = rpc(kStats, {"Origin: http://" + host_});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json(r.body)["result"]["active"], 0);
  r = rpc(kStats);  // a client that is no browser sends no Origin
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type").value_or(""), "application/json");
  // The event stream sits behind the same token check as the API.
  EXPECT_EQ(test::http(server_->base_url() + "events").status, 401);
}

TEST_F(ServerTest, ThePagesOfAProxyInFrontGetInWhenNamed) {
  // Host and Origin agree with each other but not with the server's address, so they are refused
  // until that origin is listed.
  const std::vector<std::string> proxied = {"Host: nas.example:8443", "Origin: https://nas.example:8443"};
  EXPECT_EQ(rpc(kStats, proxied).status, 403);
  // start() builds a new engine and server, so this test's earlier state is gone.
  start({"https://nas.example:8443"});
  EXPECT_EQ(rpc(kStats, proxied).status, 200);
  test::HttpCall page;
  page.headers = {"Host: nas.example:8443"};
  EXPECT_EQ(test::http(server_->base_url(), page).status, 200) << "the page too";
  // The listed Origin is enough even when Host is the server's own address.
  EXPECT_EQ(rpc(kStats, {"Origin: https://nas.example:8443"}).status, 200) << "a proxy that keeps its own Host";
  EXPECT_EQ(rpc(kStats, {"Host: nas.example:8443", "Origin: https://evil.example"}).status, 403);
  EXPECT_EQ(rpc(kStats, {"Host: evil.example", "Origin: http://evil.example"}).status, 403);
  EXPECT_EQ(rpc(kStats, {"Origin: https://nas.example:8443"}, false).status, 401) << "and the token still";
}

TEST_F(ServerTest, ThePageLoadsOnlyFromItself) {
  const test::HttpReply page = test::http(server_->base_url());
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type").value_or(""), "text/html; charset=utf-8");
  const std::string policy = page.header("Content-Security-Policy").value_or("");
  // rfind with position 0 only matches at the start, so this checks that the policy begins with
  // the default-src directive.
  EXPECT_EQ(policy.rfind("default-src 'self';", 0), 0u) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_NE(page.body.find("<script src=\"app.js\""), std::string::npos);
  EXPECT_EQ(page.body.find("http"), std::string::npos) << "no address of elsewhere in the page";
  for (const char* asset : {"app.js", "app.css", "quarrow.svg"}) {
    const test::HttpReply r = test::http(server_->base_url() + asset);
    EXPECT_EQ(r.status, 200) << asset;
    EXPECT_EQ(r.header("X-Content-Type-Options").value_or(""), "nosniff") << asset;
  }
  EXPECT_EQ(test::http(server_->base_url() + "app.json").status, 404);
  // A relative path reaching out of the asset set gets 404, so the token file beside the server
  // cannot be fetched.
  EXPECT_EQ(test::http(server_->base_url() + "../rpc-token").status, 404);
}

TEST_F(ServerTest, BodiesOverOneMebibyteAreRefusedWithAnError) {
  std::string body = R"({"jsonrpc":"2.0","id":1,"method":"stats","params":{"pad":")";
  // The padding alone is kMaxRequestBytes long, so with the JSON around it the body is over the
  // limit.
  body += std::string(daemon::kMaxRequestBytes, 'x') + "\"}}";
  const test::HttpReply r = rpc(body);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(json(r.body)["error"]["code"], -32600) << r.body;
  EXPECT_NE(r.body.find("too large"), std::string::npos);
  // A later call on a fresh connection still gets an HTTP answer after the refusal.
  EXPECT_EQ(rpc(R"({"jsonrpc":"2.0","id":1,"method":"nope"})").status, 200) << "the server goes on";
  // Without an id the call is a notification, which gets 204 and no body.
  const test::HttpReply note = rpc(R"({"jsonrpc":"2.0","method":"stats"})");
  EXPECT_EQ(note.status, 204) << "a notification has no answer";
}

TEST_F(ServerTest, TheEventStreamSendsTheListsThenWhatChanged) {
  test::RawConnection stream(static_cast<uint16_t>(server_->port()));
  ASSERT_TRUE(stream.send(events_request()));
  // An event ends with a blank line, "\n\n", and the chunked encoding then closes the chunk with
  // "\r\n", so this waits for the whole first event.
  ASSERT_TRUE(stream.read_until("\n\n\r\n")) << stream.received();  // the first event, in its chunk
  EXPECT_NE(stream.received().find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(stream.received().find("event: update\ndata: {\"completed\":[],\"downloads\":[{"), std::string::npos)
      << stream.received();
  // Starting a task must push a change whose state is downloading, beyond the first full lists.
  engine_->start({2});
  ASSERT_TRUE(stream.read_until("\"state\":\"downloading\"")) << stream.received();
  EXPECT_NE(stream.received().find("\"tasks\":[{"), std::string::npos);
  server_->stop();
  // Stopping the server must close open streams rather than leave the client waiting.
  EXPECT_TRUE(stream.read_to_close()) << "the stream ends with the server";
}

TEST_F(ServerTest, ClientsThatHangHoldNeitherTheEngineNorTheOtherCalls) {
  // Requests that never finish, and event streams that are never read.
  std::vector<std::unique_ptr<test::RawConnection>> stuck;
  for (int i = 0; i < 3; ++i) {
    stuck.push_back(std::make_unique<test::RawConnection>(static_cast<uint16_t>(server_->port())));
    // Content-Length promises 100 bytes but only ten are sent, so each of these requests stays
    // unfinished.
    stuck.back()->send("POST /rpc HTTP/1.1\r\nHost: " + host_ + "\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\"");
  }
  for (int i = 0; i < 3; ++i) {
    stuck.push_back(std::make_unique<test::RawConnection>(static_cast<uint16_t>(server_->port())));
    // These streams are opened and never read, so their sends back up.
    stuck.back()->send(events_request());
  }
  // Much news for the streams that nobody reads.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 20; ++i) {
      download::Task t;
      t.name = Text::from_bytes("news-" + std::to_string(round) + "-" + std::to_string(i) + "-" + std::string(200, 'n'));
      t.folder = dir_.text();
      engine_->add(t);
    }
    engine_->pause_all();
  }
  // Answered while the six stuck connections are still open, this call shows they hold no worker
  // the calls need.
  const test::HttpReply r = rpc(R"({"jsonrpc":"2.0","id":1,"method":"tasks","params":{"list":"completed"}})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json(r.body)["result"]["stats"]["failed"], 0);
  server_->stop();  // joins every thread, the stuck ones included
  // No add was lost while streams were blocked: 3 initial tasks plus 40 * 20 = 803.
  EXPECT_EQ(engine_->count(download::TaskList::download), 3 + 40 * 20);
}

TEST_F(ServerTest, AFifthEventStreamAtOnceIsRefused) {
  std::vector<std::unique_ptr<test::RawConnection>> streams;
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<test::RawConnection>(static_cast<uint16_t>(server_->port())));
    streams.back()->send(events_request());
    // Each stream counts as open only once its first update event has arrived.
    ASSERT_TRUE(streams.back()->read_until("event: update")) << i;
  }
  test::RawConnection fifth(static_cast<uint16_t>(server_->port()));
  fifth.send(events_request());
  // Only the status line and headers are read, since a refused stream sends no events.
  ASSERT_TRUE(fifth.read_until("\r\n\r\n"));
  EXPECT_EQ(fifth.received().rfind("HTTP/1.1 503", 0), 0u) << fifth.received();
  // With four streams open and the fifth refused, calls are still served.
  EXPECT_EQ(rpc(kStats).status, 200) << "the calls keep their threads";
}

}  // namespace
}  // namespace quarrow::testing
