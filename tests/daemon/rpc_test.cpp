// The JSON-RPC dispatcher with the engine's methods: every malformed request,
// unknown method and wrong type answered with its error object, never a
// crash; the methods acting on the engine.
#include <gtest/gtest.h>

#include <atomic>

#include "daemon/engine_methods.h"
#include "daemon/json_rpc.h"
#include "holding_engine.h"
#include "temp_dir.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using daemon::Json;

// Each test starts from three paused tasks from holding_engine, so any state change comes from a
// method call. The api holds pointers into this fixture, as stopping_ later shows. Being declared
// last, rpc_ is destroyed first, before the members it refers to.
class RpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = holding_engine(3, dir_.text());
    daemon::EngineApi api;
    api.engine = engine_.get();
    api.defaults = [this] { return daemon::AddDefaults{dir_.text(), false}; };
    api.stopping = &stopping_;
    api.download_limit = &limit_;
    daemon::add_engine_methods(rpc_, api);
  }
  // Parsing without exceptions yields a discarded value on bad text. A notification's empty reply
  // would fail here, so those calls use rpc_.handle directly.
  Json answer(const std::string& body) {
    const std::string text = rpc_.handle(body);
    Json parsed = Json::parse(text, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    return parsed;
  }
  // Every call uses id 7 and named params.
  Json call(const std::string& method, const Json& params = Json::object()) {
    return answer(daemon::json_text({{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}}));
  }
  download::TaskState state_of(download::TaskId id) { return engine_->find(id)->state; }

  TempDir dir_;
  std::atomic<bool> stopping_{false};
  net::RateLimiter limit_;
  std::unique_ptr<download::DownloadEngine> engine_;
  daemon::RpcDispatcher rpc_;
};

// The codes are those of JSON-RPC 2.0: -32700 parse error, -32600 invalid request, -32601 unknown
// method, -32602 bad params. 200000 open brackets must give a parse error rather than a crash. A
// balanced deep array inside ids parses and is refused as bad ids. A byte that is not valid UTF-8
// fails parsing, and a body over 1 MiB is too large.
TEST_F(RpcTest, EveryBadRequestGetsItsErrorObject) {
  const std::string deep(200000, '[');
  std::string too_large = R"({"jsonrpc":"2.0","id":1,"method":"tasks","params":{"pad":")";
  too_large += std::string(1 << 20, 'x') + "\"}}";
  const struct {
    std::string body;
    int code;
    std::string words;
  } cases[] = {
      {"{", -32700, "parse error"},
      {"", -32700, "parse error"},
      {deep, -32700, "parse error"},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":{"ids":)" + deep + std::string(200000, ']') + "}}", -32602,
       "\"ids\""},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tasks\",\"params\":{\"list\":\"\xff\"}}", -32700, "parse error"},
      {"42", -32600, "not an object"},
      {"[]", -32600, "empty batch"},
      {R"({"id":1,"method":"tasks"})", -32600, "\"jsonrpc\""},
      {R"({"jsonrpc":"1.0","id":1,"method":"tasks"})", -32600, "\"jsonrpc\""},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"tasks"})", -32600, "id"},
      {R"({"jsonrpc":"2.0","id":1,"method":5})", -32600, "\"method\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"tasks","params":"all"})", -32600, "\"params\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"reboot"})", -32601, "method not found: reboot"},
      {R"({"jsonrpc":"2.0","id":1,"method":"limits","params":{"download":"2M"}})", -32602, "whole number"},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":[1]})", -32602, "by name"},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":{"ids":"1"}})", -32602, "\"ids\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":{"ids":[0]}})", -32602, "\"ids\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":{"ids":[-2]}})", -32602, "\"ids\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":{"ids":[1.5]}})", -32602, "\"ids\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":{"ids":[[1]]}})", -32602, "\"ids\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"resume","params":{"ids":[999]}})", -32602, "no such task: 999"},
      {R"({"jsonrpc":"2.0","id":1,"method":"remove"})", -32602, "\"ids\" is missing"},
      {R"({"jsonrpc":"2.0","id":1,"method":"remove","params":{"ids":[1],"delete_files":"yes"}})", -32602, "true or false"},
      {R"({"jsonrpc":"2.0","id":1,"method":"move","params":{"ids":[1],"to":"sideways"}})", -32602, "\"to\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"move","params":{"ids":[1]}})", -32602, "\"to\" is missing"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tasks","params":{"list":"all"}})", -32602, "\"list\""},
      {R"({"jsonrpc":"2.0","id":1,"method":"add"})", -32602, "\"text\" is missing"},
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":{"text":5}})", -32602, "\"text\" must be a string"},
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":{"text":"x","folder":"down/here"}})", -32602, "absolute"},
      {too_large, -32600, "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 120));
    const Json a = answer(c.body);
    ASSERT_TRUE(a.is_object()) << a.dump().substr(0, 200);
    EXPECT_EQ(a.value("jsonrpc", ""), "2.0");
    ASSERT_TRUE(a.contains("error"));
    EXPECT_EQ(a["error"]["code"], c.code);
    // Only the key words must appear in the message.
    EXPECT_NE(a["error"]["message"].get<std::string>().find(c.words), std::string::npos) << a["error"]["message"];
    EXPECT_FALSE(a.contains("result"));
  }
  // Nothing of it touched the tasks.
  for (download::TaskId id : {1, 2, 3}) EXPECT_EQ(state_of(id), download::TaskState::paused);
}

// A string id is echoed unchanged.
TEST_F(RpcTest, IdsBatchesAndNotifications) {
  Json a = answer(R"({"jsonrpc":"2.0","id":"abc","method":"stats"})");
  EXPECT_EQ(a["id"], "abc");
  EXPECT_EQ(a["result"]["failed"], 0);
  // A bad call of a batch fails alone; a notification gets no answer but is carried out.
  a = answer(R"([{"jsonrpc":"2.0","id":1,"method":"stats"},{"jsonrpc":"2.0","id":2,"method":"nope"},
                 {"jsonrpc":"2.0","method":"resume","params":{"ids":[2]}}, 17])");
  // Four entries give three answers: the notification gets none, the unknown method its own error,
  // and the bare 17 an invalid-request error with a null id.
  ASSERT_TRUE(a.is_array());
  ASSERT_EQ(a.size(), 3u);
  EXPECT_TRUE(a[0].contains("result"));
  EXPECT_EQ(a[1]["error"]["code"], -32601);
  EXPECT_EQ(a[1]["id"], 2);
  EXPECT_EQ(a[2]["error"]["code"], -32600);
  EXPECT_TRUE(a[2]["id"].is_null());
  EXPECT_TRUE(test::wait_until([&] { return state_of(2) == download::TaskState::downloading; }));
  // A lone notification returns empty text, and the pause is already in force when handle returns.
  EXPECT_EQ(rpc_.handle(R"({"jsonrpc":"2.0","method":"pause","params":{"ids":[2]}})"), "");
  EXPECT_EQ(state_of(2), download::TaskState::paused);
  std::string batch = "[";
  // i runs from 0 to 100, giving 101 calls, one over the limit.
  for (int i = 0; i <= 100; ++i) batch += std::string(i ? "," : "") + R"({"jsonrpc":"2.0","id":1,"method":"stats"})";
  EXPECT_EQ(answer(batch + "]")["error"]["code"], -32600) << "more than 100 calls";
}

// holding_engine reports 1000 bytes with 250 done, hence "25%". Resuming ids 1 and 3 leaves task 2
// paused and makes two tasks active.
TEST_F(RpcTest, TheMethodsActOnTheEngine) {
  Json r = call("resume", {{"ids", {1, 3}}});
  ASSERT_TRUE(r.contains("result")) << r;
  EXPECT_EQ(r["result"]["tasks"].size(), 2u);
  ASSERT_TRUE(test::wait_until([&] {
    return state_of(1) == download::TaskState::downloading && state_of(3) == download::TaskState::downloading;
  }));
  EXPECT_EQ(state_of(2), download::TaskState::paused);

  r = call("tasks");
  ASSERT_EQ(r["result"]["downloads"].size(), 3u);
  const Json first = r["result"]["downloads"][0];
  EXPECT_EQ(first["name"], "a.bin");
  EXPECT_EQ(first["state"], "downloading");
  EXPECT_EQ(first["state_text"], "正在下载");
  EXPECT_EQ(first["size"], 1000);
  EXPECT_EQ(first["done"], 250);
  EXPECT_EQ(first["percent_text"], "25%");
  EXPECT_FALSE(first.contains("password"));
  EXPECT_EQ(r["result"]["stats"]["active"], 2);
  // The list named "completed" yields no "downloads" key.
  EXPECT_FALSE(call("tasks", {{"list", "completed"}})["result"].contains("downloads"));

  r = call("pause");  // without ids: every task
  EXPECT_EQ(r["result"]["tasks"].size(), 3u);
  for (download::TaskId id : {1, 2, 3}) EXPECT_EQ(state_of(id), download::TaskState::paused);

  // Moving task 3 to the top gives the order 3, 1, 2. Removing 1 leaves two tasks, and with all
  // paused nothing is running.
  r = call("move", {{"ids", {3}}, {"to", "top"}});
  EXPECT_EQ(r["result"]["order"], Json({3, 1, 2}));
  r = call("remove", {{"ids", {1}}});
  EXPECT_EQ(r["result"]["removed"], Json({1}));
  EXPECT_EQ(engine_->count(download::TaskList::download), 2);
  EXPECT_EQ(call("stats")["result"]["running"], false);
}

// With stopping_ set, add is refused with -32000, and neither a task nor the target folder is
// created.
TEST_F(RpcTest, AnAddWhileTheServerEndsAddsNothing) {
  stopping_ = true;
  const Json r = call("add", {{"text", "http://127.0.0.1:9/file.zip"}, {"folder", (dir_.path() / "new").string()}});
  EXPECT_EQ(r["error"]["code"], -32000);
  EXPECT_EQ(engine_->count(download::TaskList::download), 3);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "new")) << "no folder made for nothing";
}

// 2 << 20 is 2097152 bytes per second, applied to the shared limiter. 512 KiB is set on task 2
// alone, and calling without params reports the rate in force.
TEST_F(RpcTest, LimitsForEverythingAndPerTaskWithBadRatesRefused) {
  Json r = call("limits", {{"download", 2 << 20}});
  EXPECT_EQ(r["result"]["download"], 2 << 20) << r;
  EXPECT_EQ(limit_.rate(), 2 << 20);
  r = call("limits", {{"ids", {2}}, {"task", 512 * 1024}});
  ASSERT_EQ(r["result"]["tasks"].size(), 1u) << r;
  EXPECT_EQ(r["result"]["tasks"][0]["limit"], 512 * 1024);
  EXPECT_EQ(engine_->find(2)->limit, 512 * 1024);
  EXPECT_EQ(call("limits")["result"]["download"], 2 << 20) << "without params: what is in force";
  EXPECT_EQ(call("limits", {{"download", 0}})["result"]["download"], 0);
  // Refused: a negative rate, 100, text, a fraction, 2^41, ids without task, task without ids, and
  // an unknown id.
  const Json bad[] = {
      {{"download", -1}},         {{"download", 100}},           {{"download", "2M"}},
      {{"download", 1.5}},        {{"download", int64_t{1} << 41}}, {{"ids", {2}}},
      {{"task", 2048}},           {{"ids", {99}}, {"task", 2048}},
  };
  for (const Json& params : bad) {
    r = call("limits", params);
    EXPECT_EQ(r["error"]["code"], -32602) << params << r;
  }
  // The last accepted rate was 0 and task 2 keeps 512 KiB, so no refused call changed anything.
  EXPECT_EQ(limit_.rate(), 0) << "a refused call changes nothing";
  EXPECT_EQ(engine_->find(2)->limit, 512 * 1024);
}

}  // namespace
}  // namespace quarrow::testing
