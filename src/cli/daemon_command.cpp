// quarrow-cli daemon: the download engine without a display, serving the
// remote API and the web page, with the desktop program's settings and saved
// log-in. It keeps the run directory's download list (no other program may
// meanwhile), saves it as it changes and at SIGTERM, and resumes it at the
// next start.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "core/config/run_dir.h"
#include "core/config/secrets.h"
#include "core/config/settings.h"
#include "core/download/list_store.h"
#include "core/download/task_fetch.h"
#include "core/state/login_state.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "daemon/remote_server.h"
#include "daemon/request_rules.h"
#include "daemon/rpc_token.h"
#include "daemon/run_files.h"

namespace quarrow::cli {
namespace {

constexpr char kUsageText[] = "usage: quarrow-cli daemon [--listen ADDR:PORT] [-o DIR] [--origin URL]...";
constexpr char kDefaultListen[] = "127.0.0.1:7391";

struct Request {
  std::string address;
  int port = 0;
  std::string dir;
  std::vector<std::string> origins;  // where a TLS proxy in front serves the page
};

// Only the scheme and the presence of a host are checked; the URL is kept exactly as given.
std::string checked_origin(const std::string& url) {
  const bool scheme = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  if (!scheme || daemon::host_of_origin(url).empty())
    fail(kUsage, "--origin takes the address a proxy serves the page at (https://nas.example:8443), not \"" + url +
                     "\"\n" + kUsageText);
  return url;
}

void parse_listen(const std::string& listen, Request& r) {
  // The last colon splits the address from the port, so a bracketed IPv6 address keeps its colons:
  // "[::1]:0" gives address "[::1]" and port 0.
  const size_t colon = listen.rfind(':');
  const std::string port = colon == std::string::npos ? "" : listen.substr(colon + 1);
  // At most five digits are checked before stoi is called, so stoi cannot overflow or throw. 99999
  // passes this test and is refused by the 65535 check.
  bool digits = !port.empty() && port.size() <= 5;
  for (char c : port) digits = digits && c >= '0' && c <= '9';
  r.address = colon == std::string::npos ? "" : listen.substr(0, colon);
  if (!digits || std::stoi(port) > 65535 || r.address.empty())
    fail(kUsage, "--listen takes ADDRESS:PORT (127.0.0.1:7391, [::1]:0; port 0 takes a free one), not \"" + listen +
                     "\"\n" + kUsageText);
  r.port = std::stoi(port);
}

Request parse_request(const Context& ctx) {
  Request r;
  // The default is parsed the same way, so a later --listen overrides it; when there are several,
  // the last one wins.
  parse_listen(kDefaultListen, r);
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& arg = ctx.args[i];
    // Every option needs a value after it. Any other word, or an option at the very end, is a
    // usage error.
    if ((arg != "--listen" && arg != "-o" && arg != "--origin") || i + 1 >= ctx.args.size()) fail(kUsage, kUsageText);
    const std::string& value = ctx.args[++i];
    if (arg == "--listen") parse_listen(value, r);
    else if (arg == "--origin") r.origins.push_back(checked_origin(value));
    else r.dir = value;
  }
  return r;
}

// -o, else the desktop's fixed download folder when it is on, else ~/Downloads.
Text daemon_folder(const Request& r, const config::Settings& settings) {
  // -o is created when missing. The fixed folder is used only if it exists or can be made;
  // otherwise the choice falls through to HOME.
  if (!r.dir.empty()) return save_folder(r.dir);
  if (settings.fixed_dir && !settings.fixed_folder.empty()) {
    const Text folder = util::with_trailing_slash(settings.fixed_folder);
    if (util::is_folder(folder) || util::ensure_folder(folder)) return folder;
  }
  const char* home = std::getenv("HOME");
  // An unset or empty HOME gives /tmp/Downloads.
  return save_folder(std::string(home && *home ? home : "/tmp") + "/Downloads");
}

// Lines on stderr from any thread, whole.
void log_line(const std::string& line) {
  // A single static lock for all callers, so lines written from the server, the engine callbacks
  // and the main thread never interleave.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::cerr << "quarrow-cli daemon: " << line << '\n' << std::flush;
}

std::string shown(const Text& text) { return escape_for_terminal(utf8(text)); }

}  // namespace

int cmd_daemon(Context& ctx) {
  const Request r = parse_request(ctx);
  const Text run_dir = config::run_dir();
  // The lock is taken before anything is loaded, so when another program keeps the list, the
  // daemon ends with status 10 before touching it.
  daemon::QueueLock lock(run_dir);
  if (!lock.take(daemon::Keeper::daemon))
    fail(kQueueTaken, lock.holder() + " keeps the download list of " + utf8(run_dir) +
                          ": only one program may keep it; end that one first");
  const config::Settings settings = config::load_settings();
  const Text folder = daemon_folder(r, settings);
  const daemon::TokenFile token = daemon::load_or_make_token(run_dir);
  if (token.token.empty()) fail(kFailed, "no token for the API: " + token.error);
  if (token.made) log_line("made a new token in " + utf8(run_dir) + "rpc-token");

  // SIGTERM and SIGINT are taken by sigwait below: blocked before any thread starts, so none gets them.
  sigset_t ends;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  // This must come before the engine and server are made. Threads inherit the signal mask, and a
  // thread with these signals unblocked would take them with the default action instead of
  // sigwait.
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);

  state::set_cookie_text(config::saved_secrets().cookie);
  download::EngineOptions options = download::options_from(settings);
  options.default_folder = folder;
  net::RateLimiter download_limit;  // the API's limits method sets it
  // download_limit is declared before the engine and server that point at it, so it is destroyed
  // after them.
  download::DownloadEngine engine(download::fetch_task, options, &download_limit);
  download::LoadedLists lists = download::load_lists();
  engine.restore(std::move(lists.downloads), std::move(lists.completed));
  // On both ending paths below, the saver is reset before engine.shutdown.
  auto saver = std::make_unique<download::ListSaver>(engine);
  engine.on_arrival([](const download::Task& t) { log_line("arrived: " + shown(download::local_path_of(t))); });
  engine.on_run_finished([](const download::RunSummary& run) {
    for (const auto& f : run.failures) log_line("failed: " + shown(f.name) + ": " + shown(f.reason));
  });

  daemon::EngineApi api;
  api.engine = &engine;
  api.download_limit = &download_limit;
  // The lambda captures copies of the folder and the smart setting, so it does not depend on
  // locals of this function.
  api.defaults = [folder, smart_ke = settings.smart_ke] { return daemon::AddDefaults{folder, smart_ke}; };
  daemon::ServerOptions server_options;
  server_options.address = r.address;
  server_options.port = r.port;
  server_options.token = token.token;
  server_options.origins = r.origins;
  server_options.log = log_line;
  daemon::RemoteServer server(api, server_options);
  std::string error;
  if (!server.start(&error)) {
    saver.reset();
    engine.shutdown();
    fail(kFailed, error);
  }
  // A failed address file is only logged: the server keeps running, but clients cannot find it
  // through the run directory.
  if (!daemon::write_address(run_dir, server.base_url(), &error)) log_line("clients will not find it: " + error);
  std::cout << server.page_url() << std::endl;
  log_line("serving " + server.base_url() + " for the download list of " + utf8(run_dir) + "; saving into " + utf8(folder));
  // Brackets are stripped before the loopback check: "[::1]" is checked as "::1".
  if (!daemon::loopback_address(r.address.size() > 2 && r.address.front() == '[' ? r.address.substr(1, r.address.size() - 2)
                                                                                   : r.address))
    log_line("listening beyond this machine: put a TLS proxy in front, the token travels in every request");

  int signal = 0;
  // The main thread blocks here until SIGTERM or SIGINT arrives.
  sigwait(&ends, &signal);
  log_line(std::string("ending (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + "): saving the download list");
  // The server stops first, so no API request changes the list while it is being saved.
  server.stop();
  daemon::remove_address(run_dir, server.base_url());
  saver.reset();
  // The transfers end first, so the list says what was under way and the next start resumes it.
  engine.shutdown();
  // The list is saved from the engine's state after shutdown. A failed write ends with status 1
  // instead of 0.
  const config::WriteResult written = download::save_lists(engine);
  if (!written) fail(kFailed, "the download list was not saved: " + written.error);
  return kOk;
}

}  // namespace quarrow::cli
