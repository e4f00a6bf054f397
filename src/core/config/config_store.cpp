#include "core/config/config_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/config/ini_file.h"
#include "core/config/run_dir.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"

namespace quarrow::config {

namespace detail {
std::function<void()> before_config_rename;
}

namespace {

std::mutex g_mutex;  // the runner, the list saver and the UI may all write

constexpr char kTempMark[] = ".new-";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

WriteResult failure(const char* what, int error) { return {false, std::string(what) + ": " + std::strerror(error)}; }

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file the configuration really is: a symbolic link is written through to
// its target, so the link stays a link.
std::string real_target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return resolved;
  // A dangling link: its target is created where it points.
  char target[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  if (n <= 0) return path;
  std::string t(target, static_cast<size_t>(n));
  if (t.front() == '/') return t;
  return path.substr(0, path.rfind('/') + 1) + t;
}

// Temporary files of earlier writes that never got renamed (a crash, a kill):
// the caller holds the lock, so no other writer is using one.
void remove_temporaries_of(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string prefix = target.substr(slash + 1) + kTempMark;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir))
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      ::unlink((folder + "/" + entry->d_name).c_str());
  ::closedir(dir);
}

// Write-then-rename: a crash at any moment leaves the old file or the new one.
WriteResult replace_file(const std::string& target, const std::string& data) {
  std::string temp = target + kTempMark + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure("cannot create a file beside the configuration", errno);
  bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, data) && ::fsync(fd) == 0;
  int error = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return failure("cannot write the configuration", error ? error : errno);
  }
  if (detail::before_config_rename) detail::before_config_rename();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    return failure("cannot replace the configuration", error);
  }
  // The rename itself reaches the disk with its folder.
  const size_t slash = target.rfind('/');
  int dir = ::open(slash == std::string::npos ? "." : target.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// Serialises read-modify-write cycles of processes sharing the file (the desktop
// program and the CLI).
class ProcessLock {
 public:
  explicit ProcessLock(const std::string& config) {
    fd_ = ::open((config + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ProcessLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

Text config_path() { return run_dir() + "config"; }

Text config_read(const Text& section, const Text& key, const Text& fallback) {
  std::lock_guard lock(g_mutex);
  IniFile ini(read_file(util::local_path(config_path())));
  return ini.get(section, key).value_or(fallback);
}

void remove_stale_temporaries() {
  std::lock_guard lock(g_mutex);
  const std::string target = real_target(util::local_path(config_path()));
  if (!util::is_folder(run_dir())) return;
  ProcessLock process_lock(target);
  remove_temporaries_of(target);
}

WriteResult config_apply(const std::vector<ConfigChange>& changes) {
  std::lock_guard lock(g_mutex);
  util::ensure_folder(run_dir());
  const std::string target = real_target(util::local_path(config_path()));
  ProcessLock process_lock(target);
  remove_temporaries_of(target);
  IniFile ini(read_file(target));
  for (const ConfigChange& c : changes) {
    if (c.value) ini.set(c.section, c.key, *c.value);
    else ini.remove(c.section, c.key);
  }
  return replace_file(target, ini.content());
}

WriteResult config_write(const Text& section, const Text& key, const Text& value) {
  return config_apply({{section, key, value}});
}

WriteResult config_remove(const Text& section, const Text& key) { return config_apply({{section, key, std::nullopt}}); }

}  // namespace quarrow::config
