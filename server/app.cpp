/*
 * App sends each request through logging, a per-host count, optional latency, fault answers and
 * then the disk or share handler, and spoil_answer alters the answer last. It also signs data with
 * the store's secret, stores new files, and maps a session cookie to an account.
 */
#include "app.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "answer_faults.h"
#include "form.h"

namespace qs {

HttpResponse App::serve(Host host, const HttpRequest& req) {
  log.add(host, req);
  (host == Host::disk ? disk_requests : share_requests)++;
  if (auto ms = faults.take("latency", host, req.path)) {
    int64_t v = 0;
    if (!parse_int(*ms, v)) v = 0;
    // In slices, so that a server stopping never waits out a long delay.
    const HttpServer* server = host == Host::disk ? disk_server : share_server;
    // The wait is clamped to 0 to 60000 ms, and a negative or unparsable value means no wait; 150
    // ms sleeps in about eight slices of 20 ms, and the wait ends early once the server stops
    // running.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min<int64_t>(v > 0 ? v : 0, 60000));
    while (std::chrono::steady_clock::now() < until && (!server || server->running()))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto instead = answer_instead(*this, host, req);
  HttpResponse resp = instead ? std::move(*instead) : host == Host::disk ? handle_disk(*this, req) : handle_share(*this, req);
  spoil_answer(*this, host, req, resp);
  return resp;
}

std::string App::mac(std::string_view data) const {
  // FNV-1a over secret and data, twice with different seeds: unguessable
  // enough for links in a test service, and stable across restarts.
  std::string secret = store.secret();
  auto fnv = [&](uint64_t h) {
    for (char c : secret) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    for (char c : data) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
  };
  char buf[17];
  // Each of the two hashes keeps its top 32 bits as eight hex digits, so the result is 16
  // characters.
  std::snprintf(buf, sizeof buf, "%08llx", static_cast<unsigned long long>(fnv(14695981039346656037ull) >> 32));
  std::snprintf(buf + 8, sizeof buf - 8, "%08llx", static_cast<unsigned long long>(fnv(0x9e3779b97f4a7c15ull) >> 32));
  return buf;
}

std::optional<StoredFile> App::add_file(StoredFile meta,
                                        const std::function<bool(const std::string& path)>& write) {
  // The folder is checked before an id is reserved, so a refused folder uses up no id.
  if (!store.folder_usable(meta.owner, meta.folder)) return std::nullopt;
  meta.id = store.reserve_id();
  const std::string path = store.file_path(meta.id);
  // If the write or the registration fails, the file at the path is removed, so no bytes stay on
  // disk without a record.
  if (!write(path)) {
    ::unlink(path.c_str());
    return std::nullopt;
  }
  auto stored = store.register_file(meta);
  if (!stored) ::unlink(path.c_str());
  return stored;
}

std::optional<std::string> App::session_account(const HttpRequest& req) const {
  auto token = cookie_value(req.headers("Cookie"), kSessionCookie);
  // An absent or empty session cookie gives no account without asking the store.
  if (!token || token->empty()) return std::nullopt;
  return store.session_account(*token);
}

}  // namespace qs
