/*
 * Builds, checks and writes the XDG autostart desktop entry. The entry's path comes from
 * XDG_CONFIG_HOME, or from HOME plus "/.config" when that variable is unset or empty.
 * set_autostart(true) writes the entry text to a ".new" file beside the entry, syncs it and
 * renames it over the entry; set_autostart(false) unlinks the entry. autostart_on checks only that
 * a regular file is at the path, not what it holds.
 */
#include "core/config/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/text/text.h"

namespace quarrow::config {
namespace {

// Joins the path with the system's text for the errno value, in the WriteResult failure form.
WriteResult failure(const std::string& what, int error) { return {false, what + ": " + std::strerror(error)}; }

}  // namespace

std::string autostart_entry_path() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base = config && *config ? config : "";
  if (base.empty()) {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/autostart/quarrow.desktop";
}

std::string autostart_entry() {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + "Quarrow盘"_t.to_utf8() + "\n"
         "Comment=" + "启动时在系统托盘中运行"_t.to_utf8() + "\n"
         "Exec=quarrow --tray\n"
         "Icon=io.github.quarrow.Quarrow\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_on() {
  std::error_code ec;
  return std::filesystem::is_regular_file(autostart_entry_path(), ec);
}

WriteResult set_autostart(bool on) {
  const std::string path = autostart_entry_path();
  if (!on) {
    // ENOENT counts as success, because an entry that is already gone is already the off state.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure(path, errno);
    return {};
  }
  std::error_code ec;
  // create_directories does nothing when the folder already exists, so ec is set only on a real
  // failure.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (ec) return {false, path + ": " + ec.message()};
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failure(temp, errno);
  const std::string text = autostart_entry();
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // errno is saved before close, which could change it.
  const int error = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    // A failed write or fsync reports the saved error, and a failed rename reports the rename's
    // errno; either way the ".new" file is unlinked.
    const int why = ok ? errno : error;
    ::unlink(temp.c_str());
    return failure(path, why);
  }
  return {};
}

}  // namespace quarrow::config
