// quarrow-server: the disk host and the share host of the Quarrow service in
// one process, for development and tests. See README.md.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app.h"
#include "form.h"
#include "tls.h"

namespace {

void usage() {
  std::cerr << "usage: quarrow-server [--data DIR] [--disk-port N] [--share-port N] [--admin-port N]\n"
               "                      [--page-size N] [--seed-demo] [--test] [--watch-stdin]\n"
               "                      [--tls-cert FILE --tls-key FILE]\n";
}

// Port 0 is accepted and is also the default. The bound port is read back later through port().
bool parse_port(const char* text, uint16_t& port) {
  int64_t v = 0;
  if (!qs::parse_int(text, v) || v < 0 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir, tls_cert, tls_key;
  uint16_t disk_port = 0, share_port = 0, admin_port = 0;
  int64_t page_size = 20;
  bool seed = false, test = false, watch_stdin = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument by advancing i. A flag given last, with no value, yields null and
    // falls through to usage.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    // Any flag whose value is missing or fails to parse falls through to the final else. For
    // example, "--disk-port 70000" prints usage and exits with 2.
    if (arg == "--data" && (v = value())) data_dir = v;
    else if (arg == "--disk-port" && (v = value()) && parse_port(v, disk_port)) {}
    else if (arg == "--share-port" && (v = value()) && parse_port(v, share_port)) {}
    else if (arg == "--admin-port" && (v = value()) && parse_port(v, admin_port)) {}
    else if (arg == "--page-size" && (v = value()) && qs::parse_int(v, page_size) && page_size >= 1) {}
    else if (arg == "--tls-cert" && (v = value())) tls_cert = v;
    else if (arg == "--tls-key" && (v = value())) tls_key = v;
    else if (arg == "--seed-demo") seed = true;
    else if (arg == "--test") test = true;
    else if (arg == "--watch-stdin") watch_stdin = true;
    else {
      usage();
      return 2;
    }
  }
  // Certificate and key must be given together; either one alone is a usage error.
  if (tls_cert.empty() != tls_key.empty()) {
    usage();
    return 2;
  }
  std::shared_ptr<qs::TlsContext> tls;
  if (!tls_cert.empty()) {
    std::string error;
    if (!(tls = qs::TlsContext::load(tls_cert, tls_key, &error))) {
      std::cerr << "quarrow-server: cannot use the certificate: " << error << "\n";
      return 1;
    }
  }

  // Signals are taken by sigwait() below; every thread started later inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A write to a closed socket then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  // With no --data, a fresh folder is made under the system temp directory and removed before
  // exit.
  bool temporary = data_dir.empty();
  if (temporary) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quarrow-server-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the created path afterwards.
    if (!mkdtemp(tmpl.data())) {
      std::cerr << "quarrow-server: cannot create a temporary folder: " << std::strerror(errno) << "\n";
      return 1;
    }
    data_dir = tmpl;
  }

  int status = 0;
  {
    // The enclosing block destroys the app and the servers before the temporary folder is removed
    // below.
    qs::App app;
    app.test_mode = test;
    app.page_size = static_cast<size_t>(page_size);
    std::string error;
    if (!app.store.open(data_dir, &error)) {
      std::cerr << "quarrow-server: " << error << "\n";
      status = 1;
    } else {
      qs::HttpServer disk([&app](const qs::HttpRequest& r) { return app.serve(qs::Host::disk, r); });
      qs::HttpServer share([&app](const qs::HttpRequest& r) { return app.serve(qs::Host::share, r); });
      qs::HttpServer admin([&app](const qs::HttpRequest& r) { return qs::handle_admin(app, r); });
      // The admin API stays plain HTTP: only the service's hosts are under test.
      disk.use_tls(tls);
      share.use_tls(tls);
      // The admin server listens only in test mode. With port 0, each server gets its own port.
      if (!disk.listen("127.0.0.1", disk_port, &error) || !share.listen("127.0.0.1", share_port, &error) ||
          (test && !admin.listen("127.0.0.1", admin_port, &error))) {
        std::cerr << "quarrow-server: cannot listen: " << error << "\n";
        status = 1;
      } else {
        // The base URLs can only be built after listen, because the ports are known only then.
        const std::string scheme = tls ? "https" : "http";
        app.disk_base = scheme + "://127.0.0.1:" + std::to_string(disk.port());
        app.share_base = scheme + "://127.0.0.1:" + std::to_string(share.port());
        app.disk_server = &disk;
        app.share_server = &share;
        // The release folder and the optional demo data are set up before any server is started.
        app.ensure_release_folder();
        if (seed) app.seed_demo();
        disk.start();
        share.start();
        if (test) admin.start();
        // This line tells whoever launched the process which addresses were bound. The flush makes
        // it visible at once when stdout is a pipe.
        std::string line = "DISK_HOST=" + app.disk_base + " SHARE_HOST=" + app.share_base;
        if (test) line += " ADMIN=http://127.0.0.1:" + std::to_string(admin.port());
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);

        if (watch_stdin) {
          // End of input means whoever started the server is gone.
          std::thread([] {
            char buf[256];
            while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
            }
            ::kill(::getpid(), SIGTERM);
          }).detach();
        }
        int sig = 0;
        // The main thread sleeps here until one of the three signals arrives, then stops the
        // admin, disk and share servers in that order.
        sigwait(&stop_signals, &sig);
        admin.stop();
        disk.stop();
        share.stop();
      }
    }
  }
  if (temporary) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during exit.
    std::filesystem::remove_all(data_dir, ec);
  }
  return status;
}
