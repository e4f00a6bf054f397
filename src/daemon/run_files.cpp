/*
 * Manages the files a queue keeper leaves in a run directory: queue.lock, held with a non-blocking
 * exclusive flock and naming its holder, and rpc-address, the base URL where it serves. Writes go
 * through write_file_atomically, which writes a temporary file beside the target and renames it
 * over it. Reads go through read_small_file, which refuses symlinks and stops near 4 KiB.
 * QueueLock keeps its descriptor open for its lifetime, so the lock lasts until the object is
 * destroyed or the process ends.
 */
#include "daemon/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/text/codepage.h"

namespace quarrow::daemon {
namespace {

const char kLockName[] = "queue.lock";
const char kAddressName[] = "rpc-address";

std::string local(const Text& path) { return util::local_path(path); }

std::string read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[512];
  ssize_t n;
  while (bytes.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

std::string first_line(std::string text) {
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

bool write_file_atomically(const Text& path, const std::string& bytes, unsigned mode, std::string* error) {
  const std::string target = local(path);
  std::string temp = target + ".new-XXXXXX";
  // mkostemp replaces the six X's with a unique suffix and creates the file with mode 0600; fchmod
  // then sets the mode asked for.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + " " + target + ": " + std::strerror(errno);
    return false;
  };
  if (fd < 0) return fail("cannot create a file beside");
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a write of 0 bytes ends the loop as a failure rather than
    // spinning.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failure so the descriptor is not left open, and a failed close also
  // fails the write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    // errno is kept across unlink so the message tells why the write or the rename failed.
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    return fail("cannot write");
  }
  return true;
}

QueueLock::QueueLock(const Text& run_dir) : path_(run_dir + kLockName) {}

QueueLock::~QueueLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool QueueLock::take(Keeper keeper) {
  if (held_) return true;
  // The descriptor is opened once and kept, so a later take after a refusal tries the lock again
  // on it.
  if (fd_ < 0) fd_ = ::open(local(path_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
  held_ = true;
  // Who holds it, for the words of a program refused.
  const std::string who = std::string(keeper == Keeper::daemon ? "daemon" : "desktop") + " " + std::to_string(::getpid()) + "\n";
  // The holder line is written only once the lock is held; if the write fails, holder() answers
  // "another program".
  if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, who.data(), who.size(), 0);
  return true;
}

std::string QueueLock::holder() const {
  const std::string line = first_line(read_small_file(local(path_)));
  const size_t blank = line.find(' ');
  // For "daemon 123" the kind is "daemon" and the pid "123"; a line with no blank gives no pid.
  const std::string kind = line.substr(0, blank), pid = blank == std::string::npos ? "" : line.substr(blank + 1);
  const std::string of_pid = pid.empty() ? "" : " (pid " + pid + ")";
  if (kind == "daemon") return "quarrow-cli daemon" + of_pid;
  if (kind == "desktop") return "the desktop program" + of_pid;
  return "another program";
}

bool QueueLock::taken(const Text& run_dir) {
  const int fd = ::open(local(run_dir + kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // A shared try-lock succeeds only while no one holds the exclusive lock, and close drops it at
  // once; a missing lock file means nothing holds it.
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return !free;
}

bool write_address(const Text& run_dir, const std::string& base_url, std::string* error) {
  return write_file_atomically(run_dir + kAddressName, base_url + "\n", 0600, error);
}

std::string read_address(const Text& run_dir) { return first_line(read_small_file(local(run_dir + kAddressName))); }

void remove_address(const Text& run_dir, const std::string& base_url) {
  // Only an address that still names this keeper is removed, so one written meanwhile by a later
  // keeper stays.
  if (read_address(run_dir) == base_url) ::unlink(local(run_dir + kAddressName).c_str());
}

}  // namespace quarrow::daemon
