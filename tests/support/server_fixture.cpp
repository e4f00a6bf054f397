/*
 * Starts quarrow-server as a child process and drives it through its admin HTTP host, so tests can
 * create accounts, folders, files and sessions, add faults, and read back state, the request log
 * and transfer counters. The Emulator constructor spawns the server with a pipe as its stdin and
 * reads the base URLs of its disk, share and admin hosts from the first line it prints. Every
 * helper then goes through admin(), which sends one call and parses the JSON reply, and to_folder
 * or to_file turns replies into structs. ServerFixture keeps one Emulator per test suite and
 * resets its per-test state in SetUp.
 */
#include "server_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>

#ifndef QUARROW_SERVER_BINARY
#error "QUARROW_SERVER_BINARY must name the quarrow-server executable"
#endif

// posix_spawn hands this process's environment to the server.
extern char** environ;

namespace quarrow::test {

namespace {

// Percent-encodes everything but letters, digits and "-._~", byte by byte, so "a b/c" becomes
// "a%20b%2Fc". Every form field and query value sent to the admin host goes through it.
std::string enc(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Decodes base64 six bits at a time, emitting a byte whenever eight bits are pending. Characters
// outside the alphabet, padding included, are skipped, so "TWE=" gives "Ma".
std::string base64_decode(std::string_view in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    int v = val(c);
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

// Appends only the fields that are set, each with a leading "&", so callers put it after "id=N";
// onof goes as 1 or 0.
std::string changes_query(const Changes& c) {
  std::string q;
  if (c.name) q += "&name=" + enc(*c.name);
  if (c.des) q += "&des=" + enc(*c.des);
  if (c.pwd) q += "&pwd=" + enc(*c.pwd);
  if (c.key) q += "&key=" + enc(*c.key);
  if (c.onof) q += std::string("&onof=") + (*c.onof ? "1" : "0");
  return q;
}

// Maps an admin JSON object to a FolderInfo; onof and deleted are true only for the integer 1.
FolderInfo to_folder(const JsonValue& v) {
  FolderInfo f;
  f.id = v["id"].integer();
  f.owner = v["owner"].str();
  f.parent = v["parent"].integer();
  f.name = v["name"].str();
  f.des = v["des"].str();
  f.pwd = v["pwd"].str();
  f.onof = v["onof"].integer() == 1;
  f.key = v["key"].str();
  f.deleted = v["deleted"].integer() == 1;
  return f;
}

FileInfo to_file(const JsonValue& v) {
  FileInfo f;
  f.id = v["id"].integer();
  f.owner = v["owner"].str();
  f.folder = v["folder"].integer();
  f.name = v["name"].str();
  f.des = v["des"].str();
  f.pwd = v["pwd"].str();
  f.onof = v["onof"].integer() == 1;
  f.key = v["key"].str();
  f.size = static_cast<uint64_t>(v["size"].num());
  f.deleted = v["deleted"].integer() == 1;
  f.path = v["path"].str();
  f.generation = static_cast<uint64_t>(v["generation"].num());
  f.modified = v["modified"].integer();
  return f;
}

// Takes the value after "name=" up to the next space. With no space after it, npos - p reaches to
// the end, which is why the constructor strips line breaks from the last field. An absent name
// gives "".
std::string field(const std::string& line, const std::string& name) {
  size_t p = line.find(name + "=");
  if (p == std::string::npos) return {};
  p += name.size() + 1;
  return line.substr(p, line.find(' ', p) - p);
}

}  // namespace

// dense derives each byte from its absolute index, so any slice can be rebuilt from its offset
// alone: index 1 gives 131 and index 256 gives 17. sparse is zeros, except for a 16-digit hex
// marker of each MiB boundary written at that boundary.
std::string generated_bytes(Pattern pattern, uint64_t offset, size_t length) {
  std::string out(length, '\0');
  if (pattern == Pattern::dense) {
    for (size_t j = 0; j < length; ++j) {
      uint64_t i = offset + j;
      out[j] = static_cast<char>((i * 131 + (i >> 8) * 17 + (i >> 16) * 29 + (i >> 24) * 7 + (i >> 32) * 3) & 0xff);
    }
    return out;
  }
  const uint64_t mib = 1024 * 1024;
  // Starts at the boundary at or below offset, so a marker that begins before the range still
  // contributes its tail. For offset 1048570 and length 10, only boundary 1048576 overlaps, and
  // its first four characters "0000" land at out[6..9].
  for (uint64_t k = offset / mib * mib; k < offset + length; k += mib) {
    char marker[17];
    std::snprintf(marker, sizeof marker, "%016llx", static_cast<unsigned long long>(k));
    for (uint64_t i = 0; i < 16; ++i)
      if (k + i >= offset && k + i < offset + length) out[k + i - offset] = marker[i];
  }
  return out;
}

// Matches names like RawAnswer::header does, but trims spaces on both sides and tells an absent
// header (nullopt) from an empty one.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
  for (const auto& line : header_lines) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < colon; ++i)
      if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        same = false;
    if (!same) continue;
    std::string_view v = std::string_view(line).substr(colon + 1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return std::string(v);
  }
  return std::nullopt;
}

Emulator::Emulator(const Options& options) {
  // The server watches its standard input: when this process ends, however it
  // ends, the pipe closes and the server stops instead of lingering.
  std::vector<std::string> args{QUARROW_SERVER_BINARY, "--test", "--watch-stdin"};
  if (!options.data_dir.empty()) args.insert(args.end(), {"--data", options.data_dir});
  if (options.seed_demo) args.emplace_back("--seed-demo");
  if (options.page_size > 0) args.insert(args.end(), {"--page-size", std::to_string(options.page_size)});
  if (!options.tls.cert.empty()) args.insert(args.end(), {"--tls-cert", options.tls.cert, "--tls-key", options.tls.key});
  std::vector<char*> argv;
  // These pointers point into args, which must stay alive through posix_spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2], in[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The dup2 actions give the child these pipe ends as stdout and stdin without their
  // close-on-exec flag. The other pipe ends stay close-on-exec and do not reach the server.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  // This process keeps the write end of the server's stdin; stop() closes it, and so does the end
  // of this process.
  lifeline_ = in[1];
  if (rc != 0) {
    ::close(out[0]);
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(rc);
    return;
  }
  pid_ = pid;

  // The first line names the hosts; it comes at once, so wait only a while.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reads until a chunk holding a newline arrives, the pipe ends or 30 s pass, polling every 200
  // ms.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  // Each URL is read by its field name; if any is missing, the test fails and the server is
  // stopped.
  disk_url_ = field(line, "DISK_HOST");
  share_url_ = field(line, "SHARE_HOST");
  admin_url_ = field(line, "ADMIN");
  while (!admin_url_.empty() && (admin_url_.back() == '\n' || admin_url_.back() == '\r')) admin_url_.pop_back();
  if (disk_url_.empty() || share_url_.empty() || admin_url_.empty()) {
    ADD_FAILURE() << "quarrow-server did not announce its hosts; it printed: " << line;
    stop();
  }
}

Emulator::~Emulator() { stop(); }

// Sends SIGTERM and polls waitpid every 10 ms for up to 30 s, then sends SIGKILL. Returns the exit
// code, or -1 when the server was not running, died by a signal, was killed or could not be waited
// for. pid_ is cleared, so the destructor's call after TearDownTestSuite returns -1 at once.
int Emulator::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0) {
      status = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  ::close(lifeline_);
  lifeline_ = -1;
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Sends one request to the admin host and returns its parsed JSON. Any status other than 200, or a
// body that is not JSON, records a test failure and returns an empty JsonValue.
JsonValue Emulator::admin(const std::string& method, const std::string& path_and_query, const std::string& body) {
  HttpCall call;
  call.method = method;
  call.body = body;
  // rfind(prefix, 0) == 0 tests for a prefix: the two file-upload paths take the body as raw
  // bytes, and every other POST takes it as a form.
  const bool bytes_body = path_and_query.rfind("/files?", 0) == 0 || path_and_query.rfind("/files/replace?", 0) == 0;
  if (method == "POST" && !bytes_body)
    call.headers = {"Content-Type: application/x-www-form-urlencoded"};
  else if (method == "POST")
    call.headers = {"Content-Type: application/octet-stream"};
  HttpReply r = http(admin_url_ + path_and_query, call);
  auto v = JsonValue::parse(r.body);
  if (r.status != 200 || !v) {
    ADD_FAILURE() << "admin " << method << " " << path_and_query << " failed: " << r.status << " " << r.error << " "
                  << r.body;
    return {};
  }
  return *v;
}

int64_t Emulator::create_account(const std::string& name, const std::string& password) {
  return admin("POST", "/accounts", "name=" + enc(name) + "&password=" + enc(password))["uid"].integer();
}

FolderInfo Emulator::create_folder(const std::string& account, const std::string& name, int64_t parent,
                                   const std::string& des) {
  return to_folder(admin("POST", "/folders",
                         "account=" + enc(account) + "&name=" + enc(name) + "&parent=" + std::to_string(parent) +
                             "&des=" + enc(des)));
}

FileInfo Emulator::create_file(const std::string& account, const std::string& name, const std::string& bytes,
                               int64_t folder) {
  return to_file(admin("POST", "/files?account=" + enc(account) + "&name=" + enc(name) +
                                   "&folder=" + std::to_string(folder),
                       bytes));
}

FileInfo Emulator::create_generated_file(const std::string& account, const std::string& name, uint64_t size,
                                         Pattern pattern, int64_t folder) {
  return to_file(admin("POST", "/files?account=" + enc(account) + "&name=" + enc(name) +
                                   "&folder=" + std::to_string(folder) + "&size=" + std::to_string(size) +
                                   "&pattern=" + (pattern == Pattern::sparse ? "sparse" : "dense")));
}

// Returns only the id of the first file made, from the reply's first_id.
int64_t Emulator::create_files(const std::string& account, const std::string& name, int count, int64_t folder,
                               uint64_t size, uint64_t spread) {
  JsonValue made = admin("POST", "/files/bulk", "account=" + enc(account) + "&name=" + enc(name) +
                                                    "&count=" + std::to_string(count) +
                                                    "&folder=" + std::to_string(folder) + "&size=" +
                                                    std::to_string(size) + "&spread=" + std::to_string(spread));
  return made["first_id"].integer();
}

FileInfo Emulator::replace_file(int64_t id, const std::string& bytes) {
  return to_file(admin("POST", "/files/replace?id=" + std::to_string(id), bytes));
}

FileInfo Emulator::replace_generated_file(int64_t id, uint64_t size, Pattern pattern) {
  return to_file(admin("POST", "/files/replace?id=" + std::to_string(id) + "&size=" + std::to_string(size) +
                                   "&pattern=" + (pattern == Pattern::sparse ? "sparse" : "dense")));
}

FolderInfo Emulator::update_folder(int64_t id, const Changes& changes) {
  return to_folder(admin("POST", "/folders/update", "id=" + std::to_string(id) + changes_query(changes)));
}

FileInfo Emulator::update_file(int64_t id, const Changes& changes) {
  return to_file(admin("POST", "/files/update", "id=" + std::to_string(id) + changes_query(changes)));
}

// Sets onof and pwd together in one update.
FolderInfo Emulator::set_folder_password(int64_t id, bool on, const std::string& pwd) {
  Changes c;
  c.onof = on;
  c.pwd = pwd;
  return update_folder(id, c);
}

FileInfo Emulator::set_file_password(int64_t id, bool on, const std::string& pwd) {
  Changes c;
  c.onof = on;
  c.pwd = pwd;
  return update_file(id, c);
}

std::string Emulator::create_session(const std::string& account) {
  return admin("POST", "/sessions", "account=" + enc(account))["cookie"].str();
}

int Emulator::expire_sessions(const std::string& account) {
  return static_cast<int>(admin("POST", "/sessions/expire", "account=" + enc(account))["expired"].integer());
}

JsonValue Emulator::state() { return admin("GET", "/state"); }

std::vector<FolderInfo> Emulator::folders() {
  std::vector<FolderInfo> out;
  const JsonValue all = state();
  for (const auto& v : all["folders"].items()) out.push_back(to_folder(v));
  return out;
}

std::vector<FileInfo> Emulator::files() {
  std::vector<FileInfo> out;
  const JsonValue all = state();
  for (const auto& v : all["files"].items()) out.push_back(to_file(v));
  return out;
}

// Each lookup fetches and converts the whole state, so calls in a loop cost one admin request
// each.
std::optional<FolderInfo> Emulator::folder(int64_t id) {
  for (auto& f : folders())
    if (f.id == id) return f;
  return std::nullopt;
}

std::optional<FileInfo> Emulator::file(int64_t id) {
  for (auto& f : files())
    if (f.id == id) return f;
  return std::nullopt;
}

std::vector<LoggedRequest> Emulator::request_log(std::optional<Host> host) {
  std::string q = host ? std::string("?host=") + (*host == Host::disk ? "disk" : "share") : "";
  std::vector<LoggedRequest> out;
  const JsonValue log = admin("GET", "/log" + q);  // the loop reads into it: keep it alive
  for (const auto& v : log["entries"].items()) {
    LoggedRequest e;
    e.seq = static_cast<uint64_t>(v["seq"].num());
    e.time_ms = static_cast<int64_t>(v["time_ms"].num());
    e.host = v["host"].str();
    e.connection = static_cast<uint64_t>(v["connection"].num());
    e.method = v["method"].str();
    e.target = v["target"].str();
    e.version = v["version"].str();
    for (const auto& h : v["headers"].items()) e.header_lines.push_back(h.str());
    // The body arrives base64-encoded in body_b64; body_size is read separately from its own
    // field.
    e.body = base64_decode(v["body_b64"].str());
    e.body_size = static_cast<uint64_t>(v["body_size"].num());
    out.push_back(std::move(e));
  }
  return out;
}

void Emulator::clear_request_log() { admin("POST", "/log/clear"); }

// times is sent only when positive; host and path are always sent, empty ones included.
void Emulator::add_fault(const Fault& f) {
  std::string body = "kind=" + enc(f.kind) + "&value=" + enc(f.value) + "&host=" + enc(f.host) + "&path=" + enc(f.path);
  if (f.times > 0) body += "&times=" + std::to_string(f.times);
  admin("POST", "/faults", body);
}

void Emulator::clear_faults() { admin("POST", "/faults/clear"); }

// Polls stats every 20 ms until no transfer is active or 30 s pass, then expects zero; the last
// stats read is returned either way.
Stats Emulator::settled_stats() {
  // Generous: a loaded machine sends the last bytes late, not never.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Stats s = stats();
  while (s.active_transfers > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s = stats();
  }
  EXPECT_EQ(s.active_transfers, 0u) << "a file body was still being sent after 30 s";
  return s;
}

Stats Emulator::stats() {
  JsonValue v = admin("GET", "/stats");
  Stats s;
  s.disk_connections = static_cast<uint64_t>(v["disk_connections"].num());
  s.share_connections = static_cast<uint64_t>(v["share_connections"].num());
  s.disk_requests = static_cast<uint64_t>(v["disk_requests"].num());
  s.share_requests = static_cast<uint64_t>(v["share_requests"].num());
  s.file_bytes_sent = static_cast<uint64_t>(v["file_bytes_sent"].num());
  // The JSON member names are the ids as text, turned into map keys with stoll and stoull.
  for (const auto& [id, n] : v["file_bytes"].members()) s.file_bytes[std::stoll(id)] = static_cast<uint64_t>(n.num());
  for (const auto& [c, n] : v["connection_bytes"].members())
    s.connection_bytes[std::stoull(c)] = static_cast<uint64_t>(n.num());
  s.active_transfers = static_cast<uint64_t>(v["active_transfers"].num());
  return s;
}

void Emulator::reset_stats() { admin("POST", "/stats/reset"); }

void Emulator::set_page_size(int page_size, int share_page_size) {
  std::string body = "page_size=" + std::to_string(page_size);
  if (share_page_size > 0) body += "&share_page_size=" + std::to_string(share_page_size);
  admin("POST", "/config", body);
}

// One server per test suite, shared by all its tests; SetUpTestSuite starts it only if none
// exists.
std::unique_ptr<Emulator> ServerFixture::server_;

void ServerFixture::SetUpTestSuite() {
  if (!server_) server_ = std::make_unique<Emulator>();
}

void ServerFixture::TearDownTestSuite() {
  if (!server_) return;
  int status = server_->stop();
  // A non-zero exit is how the sanitizers report trouble inside the server.
  EXPECT_EQ(status, 0) << "quarrow-server did not exit cleanly";
  server_.reset();
}

// Since the server outlives each test, every test starts by clearing the request log and faults,
// zeroing counters, and setting page sizes 20 and 50 and send_buffer 0. A server that failed to
// start ends the test here.
void ServerFixture::SetUp() {
  ASSERT_TRUE(server_ && server_->running()) << "quarrow-server is not running";
  server_->clear_request_log();
  server_->clear_faults();
  server_->reset_stats();
  server_->set_page_size(20, 50);
  server_->admin("POST", "/config", "send_buffer=0");
}

Emulator& ServerFixture::server() { return *server_; }

// The counter only grows, so one prefix never gives the same name twice: the first call with
// prefix "u" makes account "u1". Returns the session cookie, and the account name through
// account_name when it is given.
std::string ServerFixture::new_user(const std::string& prefix, std::string* account_name, const std::string& password) {
  static std::atomic<int> counter{0};
  std::string name = prefix + std::to_string(++counter);
  server().create_account(name, password);
  if (account_name) *account_name = name;
  return server().create_session(name);
}

}  // namespace quarrow::test
