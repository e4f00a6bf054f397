/*
 * Performs one HTTP exchange with libcurl on the calling thread. http_perform leases an easy
 * handle, sets it up from the HttpRequest, drives it through a multi handle in run_transfer, and
 * fills an HttpResponse through the header, body and read callbacks, which share one Transfer
 * record. The header lines of interim answers and followed redirects are cleared as each new
 * status line arrives. The result's failure and detail also go into thread-local slots that
 * last_failure and its siblings read back, and a CancelScope adds a thread-wide cancel flag that
 * is checked beside the request's own.
 */
#include "core/net/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quarrow::net {
namespace {

// Answers to request operations are pages and JSON texts; anything larger than
// this held in memory is a broken or hostile server.
constexpr size_t kMaxBodyInMemory = 64u << 20;
// No answer of the service has a header block near this; a flood of lines is hostile.
constexpr size_t kMaxHeaderBytes = 1u << 20;
// A transfer slower than this for that long has stalled.
constexpr long kLowSpeedBytes = 1024;
constexpr long kLowSpeedSeconds = 30;

// Per thread, so a request on another thread cannot overwrite the failure this thread is about to
// report.
thread_local Failure t_last_failure = Failure::none;
thread_local std::string t_last_detail;

// Set by CancelScope; each scope remembers the pointer it replaced, which lets scopes nest.
thread_local const std::atomic<bool>* t_scope_cancel = nullptr;

void global_init() {
  static std::once_flag once;
  // call_once makes the first request on any thread run curl_global_init, and later requests never
  // run it again.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each thread keeps one handle, and with it curl's connection cache, so that the
// hundreds of small requests of a listing reuse their connections.
// The multi handle holds the connection cache; driving the transfer through it
// also lets a cancel flag end a request within a tenth of a second.
struct ThreadHandle {
  CURL* handle = nullptr;
  CURLM* multi = nullptr;
  bool busy = false;
  ~ThreadHandle() {
    if (handle) curl_easy_cleanup(handle);
    if (multi) curl_multi_cleanup(multi);
  }
};
// Destroyed at thread exit, and its destructor cleans up both handles.
thread_local ThreadHandle t_handle;

// `fresh` asks for an easy handle of its own (still on the thread's connection
// cache): a cookie engine's state would otherwise outlive the request.
class HandleLease {
 public:
  explicit HandleLease(bool fresh) {
    // Only the outermost request on a thread gets the cached handles; busy marks them as taken.
    if (!t_handle.busy) {
      if (!t_handle.multi) t_handle.multi = curl_multi_init();
      multi_ = t_handle.multi;
      shared_ = true;
      t_handle.busy = true;
      if (fresh) {
        handle_ = curl_easy_init();
        own_handle_ = true;
      } else {
        if (!t_handle.handle) t_handle.handle = curl_easy_init();
        handle_ = t_handle.handle;
        // curl_easy_reset clears the last request's options but keeps state such as cookies, which
        // is why a cookie-engine request takes a fresh easy handle instead.
        curl_easy_reset(handle_);
      }
    } else {
      // A request made while another runs on this thread.
      handle_ = curl_easy_init();
      own_handle_ = true;
      // A nested request gets its own multi handle too, so the outer transfer's one is left alone.
      multi_ = curl_multi_init();
    }
  }
  ~HandleLease() {
    if (own_handle_ && handle_) curl_easy_cleanup(handle_);
    // Only the lease that took the thread's handles clears busy; those handles stay for the
    // thread's next request, while a nested lease's own multi handle is cleaned up here.
    if (shared_) t_handle.busy = false;
    else if (multi_) curl_multi_cleanup(multi_);
  }
  HandleLease(const HandleLease&) = delete;
  HandleLease& operator=(const HandleLease&) = delete;
  CURL* get() const { return handle_; }
  CURLM* multi() const { return multi_; }

 private:
  CURL* handle_ = nullptr;
  CURLM* multi_ = nullptr;
  bool shared_ = false;
  bool own_handle_ = false;
};

bool cancel_requested(const HttpRequest& request) {
  // Either the request's own flag or the thread's scope flag cancels.
  return (request.cancel && request.cancel->load()) || (t_scope_cancel && t_scope_cancel->load());
}

// One per call, living on http_perform's stack for the whole transfer; the three callbacks reach
// it through their user pointer.
struct Transfer {
  const HttpRequest* request;
  HttpResponse* response;
  long current_status = 0;
  bool current_is_redirect = false;
  bool headers_done = false;
  bool has_location = false;
  bool too_large = false;
  size_t header_bytes = 0;
  int64_t uploaded = 0;
  std::chrono::steady_clock::duration paced{};  // spent waiting in `pace`
  // Set when the pace refused; http_perform then reports the transfer as cancelled.
  bool pace_stopped = false;

  // The request's pace for n bytes, timed.
  bool pace(size_t n) {
    if (!request->pace) return true;
    const auto start = std::chrono::steady_clock::now();
    const bool go_on = request->pace(n);
    paced += std::chrono::steady_clock::now() - start;
    if (!go_on) pace_stopped = true;
    return go_on;
  }

  bool is_followed_redirect(long status) const {
    // Only redirects that curl will follow count. A 3xx without Location, or any 3xx with
    // following off, is the final answer, and its body is kept.
    return request->follow_redirects && has_location &&
           (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
  }
};

bool starts_with_ci(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  return s.size() >= n && strncasecmp(s.data(), prefix, n) == 0;
}

// Called by curl once per header line, for every answer in the chain, including redirects and 100
// Continue.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->header_bytes += n;
  // Returning fewer bytes than given makes curl abort; too_large later turns that abort into
  // Failure::too_large.
  if (t->header_bytes > kMaxHeaderBytes) {
    t->too_large = true;
    return 0;
  }
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  HttpResponse& r = *t->response;
  if (line.rfind("HTTP/", 0) == 0) {  // a new answer: a redirect, a 100 Continue, or the final one
    r.answered = true;
    r.status_line = line;
    r.header_lines.clear();
    // The status is the number after the first space: "HTTP/1.1 302 Found" gives 302.
    t->current_status = std::atol(line.c_str() + line.find(' ') + 1);
    t->has_location = false;
    t->headers_done = false;
    return n;
  }
  if (!line.empty()) {
    if (starts_with_ci(line, "Location:")) t->has_location = true;
    r.header_lines.push_back(std::move(line));
    return n;
  }
  // End of a header block.
  t->current_is_redirect = t->is_followed_redirect(t->current_status);
  // headers_done is reset with each status line, so on_headers runs once for the final block only,
  // never for a 100 Continue or for a followed redirect.
  if (t->current_status >= 200 && !t->current_is_redirect && !t->headers_done) {
    t->headers_done = true;
    r.status = t->current_status;
    // A false from on_headers ends the transfer, and stopped_by_callback later clears the failure.
    if (t->request->on_headers && !t->request->on_headers(r.status, r.header_lines)) {
      r.stopped_by_callback = true;
      return 0;
    }
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Bodies of redirects and interim answers are swallowed without being counted.
  if (t->current_is_redirect || t->current_status < 200) return n;
  HttpResponse& r = *t->response;
  // The pace comes before counting or storing, so a refused pace keeps nothing of this piece.
  if (!t->pace(n)) return 0;
  r.body_bytes += static_cast<int64_t>(n);
  if (t->request->body_sink) {
    if (!t->request->body_sink(t->current_status, data, n)) {
      r.stopped_by_callback = true;
      return 0;
    }
    return n;
  }
  // The cap applies only to a body kept in memory; a body_sink receives any size.
  if (r.body.size() + n > kMaxBodyInMemory) {
    t->too_large = true;
    return 0;
  }
  r.body.append(data, n);
  return n;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t room = size * count;
  // Never reads past body_size, even if the reader has more.
  int64_t left = t->request->body_size - t->uploaded;
  if (left <= 0) return 0;
  if (static_cast<int64_t>(room) > left) room = static_cast<size_t>(left);
  size_t got = t->request->body_reader(buffer, room);
  if (got == 0) return CURL_READFUNC_ABORT;  // the source ended before the announced size
  // A refused pace aborts the upload; pace_stopped then marks the response as cancelled.
  if (!t->pace(got)) return CURL_READFUNC_ABORT;
  t->uploaded += static_cast<int64_t>(got);
  return got;
}


// A paced transfer judges a stall by its own clock: curl's would count the
// waits for the pace. Under 1 KB/s for 30 s of the time it was not waiting is one.
class StallClock {
 public:
  explicit StallClock(const Transfer& t) : t_(t), start_(Clock::now()) {}
  bool stalled() {
    // Upload and download bytes both count as progress.
    const int64_t bytes = t_.response->body_bytes + t_.uploaded;
    // Time spent in pace is taken out, so a transfer that is slowed on purpose is not taken for a
    // stalled one.
    const Clock::duration active = Clock::now() - start_ - t_.paced;
    // The window restarts each time 1024 × 30 = 30720 bytes have moved since its start, and 30
    // active seconds without a restart mean a stall. At 2048 B/s the window restarts every 15 s.
    if (bytes - window_bytes_ >= kLowSpeedBytes * kLowSpeedSeconds) {
      window_bytes_ = bytes;
      window_start_ = active;
    }
    return active - window_start_ > std::chrono::seconds(kLowSpeedSeconds);
  }

 private:
  using Clock = std::chrono::steady_clock;
  const Transfer& t_;
  const Clock::time_point start_;
  int64_t window_bytes_ = 0;
  Clock::duration window_start_{};
};

// Runs the transfer through the multi handle, looking at the cancel flags
// every 100 ms even while no data moves.
CURLcode run_transfer(const HandleLease& lease, const Transfer& transfer) {
  const HttpRequest& request = *transfer.request;
  HttpResponse& response = *transfer.response;
  StallClock clock(transfer);
  CURLM* multi = lease.multi();
  if (curl_multi_add_handle(multi, lease.get()) != CURLM_OK) return CURLE_FAILED_INIT;
  int running = 1;
  CURLcode result = CURLE_OK;
  while (running) {
    // A multi-handle error has no CURLcode of its own, so it is reported as a receive error.
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    // Checked after every perform, so a cancel ends the transfer within one poll of at most 100
    // ms.
    if (cancel_requested(request)) {
      response.cancelled = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Only paced transfers use StallClock; the others rely on curl's low-speed options that
    // http_perform sets.
    if (request.pace && clock.stalled()) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Waits for activity on the sockets or for 100 ms, whichever comes first.
    if (running) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  int left = 0;
  // curl's result for this handle replaces the loop's only when curl reports the handle done;
  // after a break, the cancel, stall or multi error stays.
  while (CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == lease.get()) result = message->data.result;
  // Taking the handle out of the multi leaves both handles ready for the thread's next request.
  curl_multi_remove_handle(multi, lease.get());
  return result;
}

int on_socket(void* user, curl_socket_t socket, curlsocktype purpose) {
  // user points at request.socket_receive_buffer, which lives for the whole transfer.
  const int size = *static_cast<const int*>(user);
  // Only the connection's socket gets the kernel receive buffer size.
  if (purpose == CURLSOCKTYPE_IPCXN) ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return CURL_SOCKOPT_OK;
}

std::string no_proxy_list() {
  // Loopback never goes through a proxy. The environment's list is added to it, and no_proxy is
  // tried before NO_PROXY.
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"})
    if (const char* env = std::getenv(name); env && *env) return list + "," + env;
  return list;
}

Failure failure_of(CURLcode code) {
  switch (code) {
    case CURLE_OK: return Failure::none;
    // Name lookup, connection and URL problems all read as unreachable to the user.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Failure::unreachable;
    case CURLE_OPERATION_TIMEDOUT: return Failure::timed_out;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return Failure::certificate;
    case CURLE_FILESIZE_EXCEEDED: return Failure::too_large;
    case CURLE_TOO_MANY_REDIRECTS: return Failure::too_many_redirects;
    case CURLE_ABORTED_BY_CALLBACK: return Failure::cancelled;
    default: return Failure::broken;
  }
}

}  // namespace

Failure last_failure() { return t_last_failure; }
const std::string& last_failure_detail() { return t_last_detail; }
// A record lets a caller save the thread's last failure around other requests and restore it
// afterwards.
FailureRecord last_failure_record() { return {t_last_failure, t_last_detail}; }
void restore_failure(const FailureRecord& record) {
  t_last_failure = record.failure;
  t_last_detail = record.detail;
}

const std::atomic<bool>* current_cancel_flag() { return t_scope_cancel; }

// Scopes nest: each one restores the flag it replaced when it is destroyed.
CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(t_scope_cancel) { t_scope_cancel = flag; }
CancelScope::~CancelScope() { t_scope_cancel = previous_; }

HttpResponse http_perform(const HttpRequest& request) {
  global_init();
  HttpResponse response;
  // A request that uses curl's cookie engine asks for a fresh easy handle.
  HandleLease lease(request.cookie_engine);
  CURL* h = lease.get();
  // Only a failed curl_easy_init gets here, and it is reported as a malformed URL.
  if (!h) {
    response.malformed_url = true;
    return response;
  }
  Transfer transfer{&request, &response};

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // NOSIGNAL stops curl from using signals for its timeouts, which matters when requests run on
  // many threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Only http and https are allowed, both for the first request and for redirects.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  std::string no_proxy = no_proxy_list();
  curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
  if (!request.proxy.empty()) curl_easy_setopt(h, CURLOPT_PROXY, request.proxy.c_str());
  // Only the connect phase is timed; a long transfer is bounded by the stall checks instead.
  if (request.timeout_ms > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout_ms));
  // Paced transfers leave curl's low-speed check off because its clock would count the pace waits;
  // StallClock judges them instead.
  if (!request.pace) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  }
  // The system's certificate store; tests name a CA of their own (never is
  // verification turned off).
  if (const char* ca = std::getenv("QUARROW_CA_FILE"); ca && *ca) curl_easy_setopt(h, CURLOPT_CAINFO, ca);
  // curl writes its message here. The buffer is unhooked after run_transfer, before it goes out of
  // scope.
  char error_text[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  if (!request.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  // An empty file name turns on the cookie engine without reading any file.
  if (request.cookie_engine) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  if (request.receive_buffer) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(request.receive_buffer));
  if (request.socket_receive_buffer > 0) {
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, on_socket);
    // The pointer is to the request's own field, so it stays valid for the whole transfer.
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &request.socket_receive_buffer);
  }

  bool has_body = request.body_reader || !request.body.empty();
  // HEAD asks for no body, and a GET without a body stays a plain GET. Every other case, a GET
  // with a body included, is sent as a POST, with the request's method named instead when it is
  // not POST.
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "GET" && !has_body) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    if (request.body_reader) {
      curl_easy_setopt(h, CURLOPT_READFUNCTION, on_read);
      curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
      // The declared size lets curl send a Content-Length, and on_read stops at it.
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_size));
    } else {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      // POSTFIELDS does not copy, so request.body must stay unchanged until the transfer ends; the
      // caller holds it across this call.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
  }

  curl_slist* headers = nullptr;
  for (const auto& line : request.header_lines) headers = curl_slist_append(headers, line.c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  // Only the caller's headers go out: no default Accept of curl's own.
  bool has_accept = false;
  // "Accept;" is curl's way of sending a header with an empty value, so either spelling counts as
  // the caller's own.
  for (const auto& line : request.header_lines) has_accept = has_accept || starts_with_ci(line, "Accept:") || starts_with_ci(line, "Accept;");
  // An empty "Accept:" makes curl drop its default header.
  if (!has_accept) headers = curl_slist_append(headers, "Accept:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = run_transfer(lease, transfer);
  // curl is done with the list once the transfer is over, so it is freed here.
  curl_slist_free_all(headers);

  // Unhooked so that the thread's reused handle keeps no pointer to this stack buffer.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  response.completed = code == CURLE_OK;
  if (code != CURLE_OK) {
    // curl's own message when it wrote one, else the generic text for the code.
    response.error = *error_text ? error_text : curl_easy_strerror(code);
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) response.malformed_url = true;
    if (transfer.too_large) response.error = "answer too large";
    if (transfer.pace_stopped) response.cancelled = true;
    // A cancel, by flag or by pace, comes first, then an answer that was too large, then what the
    // code itself means.
    response.failure = response.cancelled ? Failure::cancelled : transfer.too_large ? Failure::too_large : failure_of(code);
    if (response.stopped_by_callback) response.failure = Failure::none;  // the caller's own choice
  }
  // A header block that never ended leaves status at 0 above; the last status line read is then
  // used.
  if (response.status == 0 && response.answered) response.status = transfer.current_status;
  // Every call overwrites the thread's last failure; a success sets it to none.
  t_last_failure = response.failure;
  t_last_detail = response.error;
  return response;
}

}  // namespace quarrow::net
