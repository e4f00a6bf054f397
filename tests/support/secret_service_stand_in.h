// A private session bus with a Secret Service stand-in on it
// (secret_service_stand_in.py): a keyring whose answers come late, or whose
// prompts the user cancels. While it lives, DBUS_SESSION_BUS_ADDRESS names its
// bus for this process and its children; the previous value comes back after.
// The bus is one for the whole test process, started at the first stand-in
// and ended with the process: GLib keeps its connection to a session bus for
// as long as anything holds it, and a bus that went would leave it closed for
// the stand-ins of later tests. Each stand-in is a service of its own on it.
#pragma once

#include <memory>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

namespace quarrow::testing {

class SecretServiceStandIn {
 public:
  struct Options {
    double delay_seconds = 0;  // every answer that late
    bool refuse = false;       // a locked keyring whose prompts are cancelled
  };
  explicit SecretServiceStandIn(Options options);
  ~SecretServiceStandIn();
  SecretServiceStandIn(const SecretServiceStandIn&) = delete;
  SecretServiceStandIn& operator=(const SecretServiceStandIn&) = delete;

  bool ok() const { return error_.empty(); }
  // Why it did not start.
  const std::string& error() const { return error_; }
  const std::string& address() const { return address_; }
  // How many calls of a method ("Prompt", "CreateItem"…) it has had.
  int calls(const std::string& method) const;

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> service_;
  std::string address_;
  std::string previous_address_;
  bool had_address_ = false;
  std::string error_;
};

// A private session bus, started by the fixtures, its configuration in
// `folder`: its address, or "" with `error` saying why not. It starts no
// service on demand, so nothing but the test's own service answers there (a
// real keyring started by the bus would take the name, ask for a password or
// keep files in the user's home).
std::unique_ptr<ChildProcess> start_session_bus(const std::string& folder, std::string& address, std::string& error);

}  // namespace quarrow::testing
