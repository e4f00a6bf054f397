/*
 * Hashes byte strings, files and generated content with OpenSSL SHA-256, and checks downloaded
 * ranges against generated bytes. It also provides a gtest fixture and small servers for download
 * tests. DownloadTest's SetUp points the client's endpoints at the emulator and its run directory
 * at a per-test folder. The share helpers create files under one account per emulator and return
 * the share link and the expected hash. CannedServer answers connections on a background thread
 * that fills requests_, which request and requests read only after joining that thread.
 * closed_port yields a loopback port that refuses connections.
 */
#include "download_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/download/direct_link.h"
#include "core/download/progress.h"
#include "core/net/endpoints.h"
#include "core/config/run_dir.h"
#include "core/text/codepage.h"

namespace quarrow::testing {
namespace {

// hex() finalizes the digest, so each object hashes one input and hex is called once.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void add(const char* data, size_t size) { EVP_DigestUpdate(ctx_.get(), data, size); }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest, &length);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      // Each byte becomes two lowercase digits, high nibble first: 0xa5 gives "a5".
      out += kHex[digest[i] >> 4];
      out += kHex[digest[i] & 15];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

}  // namespace

std::string sha256_of(const std::string& bytes) {
  Sha256 h;
  h.add(bytes.data(), bytes.size());
  return h.hex();
}

std::string sha256_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  Sha256 h;
  const std::string zeros(1 << 20, '\0');
  std::string buffer(1 << 20, '\0');
  // Holes of sparse files are hashed as the zeros they read as, without reading
  // them: the kernel's zero-filling of gigabytes is what would make tests slow.
  off_t at = 0;
  while (at < st.st_size) {
    // SEEK_DATA moves to the next byte with data at or after `at`; the loop below hashes the hole
    // before it in chunks of at most 1 MiB, so a 2.5 MiB hole adds 1, 1 and 0.5 MiB of zeros.
    off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) data = st.st_size;  // a hole up to the end
    for (; at < data; at += std::min<off_t>(data - at, zeros.size()))
      h.add(zeros.data(), static_cast<size_t>(std::min<off_t>(data - at, zeros.size())));
    // SEEK_HOLE finds where that data ends; the end of the file counts as a hole, so the read loop
    // always stops.
    off_t hole = ::lseek(fd, at, SEEK_HOLE);
    if (hole < 0) hole = st.st_size;
    while (at < hole) {
      ssize_t n = ::pread(fd, buffer.data(), static_cast<size_t>(std::min<off_t>(hole - at, buffer.size())), at);
      // A file that reads short or fails gives "", as an unreadable file does.
      if (n <= 0) {
        ::close(fd);
        return {};
      }
      h.add(buffer.data(), static_cast<size_t>(n));
      at += n;
    }
  }
  ::close(fd);
  return h.hex();
}

std::string sha256_generated(test::Pattern pattern, uint64_t size) {
  Sha256 h;
  // Content is generated in 8 MiB pieces so memory stays bounded: 20 MiB hashes pieces of 8, 8 and
  // 4 MiB.
  const uint64_t piece = 8 << 20;
  for (uint64_t at = 0; at < size; at += piece) {
    std::string bytes = test::generated_bytes(pattern, at, static_cast<size_t>(std::min(piece, size - at)));
    h.add(bytes.data(), bytes.size());
  }
  return h.hex();
}

std::string range_not_generated(const std::filesystem::path& path, const std::vector<download::ByteRange>& ranges) {
  for (const download::ByteRange& r : ranges) {
    const std::string text = std::to_string(r.first) + "-" + std::to_string(r.end);
    // end is exclusive; a range from 0 to 10 MiB compares 0–8 MiB, then 8–10 MiB, and the first
    // piece that differs reports the text of the whole range.
    for (int64_t at = r.first; at < r.end; at += 8 << 20) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(8 << 20, r.end - at));
      if (read_part(path, static_cast<uint64_t>(at), n) !=
          test::generated_bytes(test::Pattern::dense, static_cast<uint64_t>(at), n))
        return text;
    }
  }
  return {};
}

void DownloadTest::SetUp() {
  test::ServerFixture::SetUp();
  net::set_endpoints(as_text(disk_url()), as_text(share_url()));
  config::set_run_dir(run_dir_.text());
}

void DownloadTest::TearDown() {}

// The statics keep one account for all tests while the emulator stays the same; a new server, told
// apart by its URL and pid, gets a new "dl" account.
const std::string& DownloadTest::account() {
  static std::string name;
  static std::string server_seen;
  // One account per emulator (each suite starts its own).
  const std::string server_id = disk_url() + "#" + std::to_string(server().pid());
  if (server_seen != server_id) {
    new_user("dl", &name);
    server_seen = server_id;
  }
  return name;
}

DownloadTest::Shared DownloadTest::share_bytes(const std::string& name, const std::string& bytes,
                                               const std::string& password) {
  Shared s;
  s.file = server().create_file(account(), name, bytes);
  // With a password, the file info is replaced by the one the server returns after setting it.
  if (!password.empty()) s.file = server().set_file_password(s.file.id, true, password);
  s.link = as_text(share_url()) + "/" + as_text(s.file.key);
  s.sha256 = sha256_of(bytes);
  return s;
}

DownloadTest::Shared DownloadTest::share_generated(const std::string& name, uint64_t size,
                                                   const std::string& password, test::Pattern pattern) {
  Shared s;
  s.file = server().create_generated_file(account(), name, size, pattern);
  if (!password.empty()) s.file = server().set_file_password(s.file.id, true, password);
  s.link = as_text(share_url()) + "/" + as_text(s.file.key);
  s.sha256 = sha256_generated(pattern, size);
  return s;
}

Text DownloadTest::direct_url(const Shared& shared, const std::string& password) {
  Text name, size, error;
  Text url = download::resolve_direct_link(shared.link, as_text(password), name, size, error);
  // EXPECT records a failure, with the error converted from GBK, but still returns, so the caller
  // gets an empty URL.
  EXPECT_FALSE(url.empty()) << util::gbk_to_utf8(error);
  return url;
}

Text DownloadTest::dead_link() { return as_text(share_url()) + "/inosuchshare"; }

std::vector<test::LoggedRequest> DownloadTest::share_requests(const std::string& prefix) {
  std::vector<test::LoggedRequest> out;
  // rfind at position 0 is a prefix test on each logged target.
  for (auto& r : server().request_log(test::Host::share))
    if (r.target.rfind(prefix, 0) == 0) out.push_back(std::move(r));
  return out;
}

CannedServer::CannedServer(std::string answer) : CannedServer(std::vector<std::string>{std::move(answer)}) {}

// Binding port 0 on loopback lets the kernel pick a free port, which getsockname reads back.
CannedServer::CannedServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener_, 8);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    for (const std::string& answer : answers_) {
      pollfd p{listener_, POLLIN, 0};
      // Each connection is awaited for up to 10 s; on a timeout or an error the thread ends and
      // the remaining answers go unsent.
      if (::poll(&p, 1, 10000) != 1) return;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      char buffer[4096];
      std::string head;
      // Only the head, up to the blank line, is read; a request body is left unread.
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      requests_.push_back(head);
      for (size_t done = 0; done < answer.size();) {
        // MSG_NOSIGNAL turns a client that hung up into a send error instead of SIGPIPE.
        ssize_t n = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    }
  });
}

CannedServer::~CannedServer() {
  ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string CannedServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Joining waits until every answer was sent or the thread gave up, after which requests_ is no
// longer written.
std::string CannedServer::request() {
  if (thread_.joinable()) thread_.join();
  return requests_.empty() ? std::string() : requests_.front();
}

std::vector<std::string> CannedServer::requests() {
  if (thread_.joinable()) thread_.join();
  return requests_;
}

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound but never listening, then released: connections are refused
  return ntohs(addr.sin_port);
}

}  // namespace quarrow::testing
