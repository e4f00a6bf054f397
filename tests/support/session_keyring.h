// A real Secret Service for tests: a private session bus and GNOME Keyring on
// it, unlocked, with its files in a temporary folder. While it lives,
// DBUS_SESSION_BUS_ADDRESS names its bus, for this process and its children.
#pragma once

#include <sys/types.h>

#include <string>

namespace quarrow::testing {

class SessionKeyring {
 public:
  SessionKeyring();
  ~SessionKeyring();
  SessionKeyring(const SessionKeyring&) = delete;
  SessionKeyring& operator=(const SessionKeyring&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& address() const { return address_; }

  // The secret the keyring holds for these attributes of the program's items, "" when none.
  std::string lookup(const std::string& run_dir, const std::string& account, const std::string& kind) const;
  // How many items of the program the keyring holds for that run directory.
  int count(const std::string& run_dir) const;

 private:
  std::string home_;
  std::string address_;
  pid_t bus_pid_ = -1;
  std::string error_;
};

}  // namespace quarrow::testing
