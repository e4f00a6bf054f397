// A real Secret Service for tests: a private session bus and GNOME Keyring on
// it, unlocked, with its files in a temporary folder. While it lives,
// DBUS_SESSION_BUS_ADDRESS names its bus, for this process and its children.
#pragma once

#include <memory>
#include <string>

#include "child_process.h"

namespace quarrow::testing {

class SessionKeyring {
 public:
  SessionKeyring();
  ~SessionKeyring();
  SessionKeyring(const SessionKeyring&) = delete;
  SessionKeyring& operator=(const SessionKeyring&) = delete;

  bool ok() const { return error_.empty(); }
  // Why it is not there: what failed, and what the programs said.
  const std::string& error() const { return error_; }
  const std::string& address() const { return address_; }

  // The secret the keyring holds for these attributes of the program's items, "" when none.
  std::string lookup(const std::string& run_dir, const std::string& account, const std::string& kind) const;
  // How many items of the program the keyring holds for that run directory.
  int count(const std::string& run_dir) const;

 private:
  std::string home_;
  std::string address_;
  std::unique_ptr<ChildProcess> bus_;
  std::string error_;
};

}  // namespace quarrow::testing
