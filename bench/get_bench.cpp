// quarrow-cli get against curl, end to end, on one generated file served by
// nginx on loopback. A local quarrow-server serves the share pages, whose
// final redirect names nginx's URL of the same bytes: `quarrow-cli get
// SHARE_LINK -o DIR` (the share pages resolved, then the file from nginx)
// against `curl -o FILE URL`, and `curl -o /dev/null URL` beside them as the
// ceiling (the same transfer without a disk), each a process from start to
// exit. nginx is Debian's (/usr/sbin/nginx, package nginx-light or nginx),
// started here with a configuration of its own in a temporary folder and
// stopped by its pid.
//
//   get_bench [SIZE_MIB] [PAIRS] [CONNECTIONS]   (default 1024 MiB, 9 pairs, 1 connection)
//
// Targets: quarrow-cli get at least 1.5 times as fast as `curl -o` (medians),
// and its peak memory (VmHWM) within 32 MiB of the program's idle one
// (`quarrow-cli --version`). Figures only; nothing here fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/download/direct_link.h"
#include "core/net/endpoints.h"
#include "server_fixture.h"
#include "text_testing.h"

using namespace quarrow;
using namespace quarrow::bench;
using quarrow::testing::as_text;

namespace {

constexpr double kSpeedTarget = 1.5;
constexpr long kMemoryTargetMib = 32;
constexpr char kNginx[] = "/usr/sbin/nginx";

// A port on 127.0.0.1 that was free a moment ago.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool accepts_connections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// nginx in one process serving `root` on the port, with its files in `folder`.
class Nginx {
 public:
  Nginx(const std::string& folder, const std::string& root) : port_(free_port()) {
    const std::string conf = folder + "/nginx.conf";
    std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                        << "pid " << folder << "/nginx.pid;\nerror_log " << folder << "/error.log;\n"
                        << "events { worker_connections 64; }\n"
                        << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                        << "  default_type application/octet-stream;\n"
                        << "  server { listen 127.0.0.1:" << port_ << "; root " << root << "; }\n}\n";
    const std::string error_log = folder + "/error.log";
    std::vector<std::string> args = {kNginx, "-p", folder, "-c", conf, "-e", error_log};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, kNginx, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && !accepts_connections(port_) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ready_ = pid_ > 0 && accepts_connections(port_);
  }
  ~Nginx() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const { return ready_; }
  std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }

 private:
  int port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string cli = QUARROW_CLI_BINARY;
  const uint64_t size = static_cast<uint64_t>(argc > 1 ? std::atoll(argv[1]) : 1024) << 20;
  const int pairs = std::max(argc > 2 ? std::atoi(argv[2]) : 9, 1);
  const std::string connections = argc > 3 ? argv[3] : "1";
  if (::access(kNginx, X_OK) != 0) {
    std::fprintf(stderr, "%s is missing: install Debian's nginx-light (scripts/install-deps does)\n", kNginx);
    return 1;
  }
  char folder_template[] = "/tmp/quarrow-bench-XXXXXX";
  const std::string folder = ::mkdtemp(folder_template);
  const std::string ours_dir = folder + "/ours", theirs = folder + "/curl.bin", www = folder + "/www";
  ::mkdir(ours_dir.c_str(), 0755);
  ::mkdir(www.c_str(), 0755);
  const std::string ours = ours_dir + "/bench.bin", ours_record = ours_dir + "/.bench.bin.quarrow";
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("targets: quarrow-cli get >= %.1fx the speed of curl -o on %.0f MiB from nginx, end to end (medians);"
              " peak memory within %ld MiB of idle\n",
              kSpeedTarget, mib, kMemoryTargetMib);

  test::Emulator server;
  server.create_account("bench", "secret123");
  std::printf("generating %.0f MiB on the server...\n", mib);
  test::FileInfo file = server.create_generated_file("bench", "bench.bin", size);
  // nginx serves the emulator's copy of the bytes.
  std::filesystem::create_symlink(file.path, www + "/bench.bin");
  Nginx nginx(folder, www);
  if (!nginx.ready()) {
    std::fprintf(stderr, "nginx did not start; its log: %s/error.log\n", folder.c_str());
    return 1;
  }
  const std::string url = nginx.url("bench.bin");
  // The share pages' last redirect goes to nginx.
  server.add_fault({"location", url, "share", "/file/"});
  const std::string link = server.share_url() + "/" + file.key;
  net::set_endpoints(as_text(server.disk_url()), as_text(server.share_url()));
  Text name, size_text, error;
  const std::string resolved = download::resolve_direct_link(as_text(link), "", name, size_text, error).to_utf8();
  if (resolved != url) {
    std::fprintf(stderr, "the share link resolves to \"%s\", not nginx's URL\n", resolved.c_str());
    return 1;
  }
  // The program's configuration and run directory stay inside the bench's folder.
  ::setenv("QUARROW_DISK_HOST", server.disk_url().c_str(), 1);
  ::setenv("QUARROW_SHARE_HOST", server.share_url().c_str(), 1);
  ::setenv("QUARROW_RUN_DIR", folder.c_str(), 1);
  const std::vector<std::string> curl = {"curl", "-s", "--noproxy", "*", "-o", theirs, url};
  const std::vector<std::string> curl_null = {"curl", "-s", "--noproxy", "*", "-o", "/dev/null", url};
  const std::vector<std::string> get = {cli, "get", link, "-o", ours_dir, "-c", connections};

  long idle_kib = 0, peak_kib = 0;
  std::string version;
  run_timed({cli, "--version"}, &version, true, &idle_kib);

  std::vector<double> curl_s, null_s, ours_s;
  bool all_ok = true;
  auto time_curl = [&](bool counted) {
    ::unlink(theirs.c_str());
    ::sync();
    const double t = run_timed(curl);
    all_ok = all_ok && t > 0;
    if (counted) curl_s.push_back(t > 0 ? t : 1e9);
    const double n = run_timed(curl_null);
    all_ok = all_ok && n > 0;
    if (counted) null_s.push_back(n > 0 ? n : 1e9);
  };
  auto time_ours = [&](bool counted) {
    // A fresh download each time: no partial file to resume, no name taken.
    ::unlink(ours.c_str());
    ::unlink(ours_record.c_str());
    ::sync();
    std::string out;
    long kib = 0;
    const double t = run_timed(get, &out, true, &kib);
    all_ok = all_ok && t > 0 && out == ours + "\n";
    if (counted) ours_s.push_back(t > 0 ? t : 1e9);
    peak_kib = std::max(peak_kib, kib);
  };
  time_curl(false);  // the page cache and both programs' pages; counted nowhere
  time_ours(false);
  alternate(pairs, [&] { time_ours(true); }, [&] { time_curl(true); });

  const double ratio = median(curl_s) / median(ours_s);
  std::printf("\n%.0f MiB from nginx on loopback, %d alternating pairs (process start to exit): median / best\n", mib,
              pairs);
  std::printf("  curl -o /dev/null URL (ceiling):   %.3f s / %.3f s  %.0f / %.0f MiB/s\n", median(null_s),
              best(null_s), mib / median(null_s), mib / best(null_s));
  std::printf("  curl -o FILE URL:                  %.3f s / %.3f s  %.0f / %.0f MiB/s\n", median(curl_s),
              best(curl_s), mib / median(curl_s), mib / best(curl_s));
  std::printf("  quarrow-cli get LINK -c %s:         %.3f s / %.3f s  %.0f / %.0f MiB/s\n", connections.c_str(),
              median(ours_s), best(ours_s), mib / median(ours_s), mib / best(ours_s));
  std::printf("  speed ratio ours/curl -o: median %.3f, best %.3f  (target >= %.1f: %s); ceiling %.3f\n", ratio,
              best(curl_s) / best(ours_s), kSpeedTarget, ratio >= kSpeedTarget ? "met" : "MISSED",
              median(curl_s) / median(null_s));
  const long over_mib = (peak_kib - idle_kib + 1023) / 1024;
  std::printf("  peak memory (VmHWM): %.1f MiB, idle %.1f MiB, %ld MiB over idle (target <= %ld: %s)\n",
              peak_kib / 1024.0, idle_kib / 1024.0, over_mib, kMemoryTargetMib,
              over_mib <= kMemoryTargetMib ? "met" : "MISSED");
  const std::string sha_ours = sha256_of_file(ours), sha_curl = sha256_of_file(theirs);
  std::printf("  every run ok: %s; same bytes as curl: %s (sha256 %s)\n", all_ok ? "yes" : "NO",
              sha_ours == sha_curl ? "yes" : "NO", sha_ours.c_str());

  // The files, and what the program keeps in its run directory.
  std::filesystem::remove_all(folder);
  return 0;
}
