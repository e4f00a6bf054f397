#include "secret_service_stand_in.h"

#include <cstdlib>
#include <fstream>

namespace quarrow::testing {
namespace {

// A busy machine (a parallel build beside the tests) starts Python slowly.
constexpr int kStartDeadlineMs = 60000;

}  // namespace

std::unique_ptr<ChildProcess> start_session_bus(const std::string& folder, std::string& address, std::string& error) {
  const std::string config = folder + "/bus.conf";
  std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  // The bus prints its address once it listens; it ends when it is stopped.
  auto bus = std::make_unique<ChildProcess>(std::vector<std::string>{
      "dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
  // On failure the error is set and the address cleared, but the ChildProcess is still returned,
  // so the caller holds it either way.
  if (!bus->started() || !bus->read_line(address, kStartDeadlineMs) || address.empty()) {
    error = "dbus-daemon did not print its address within 60 s: " + bus->errors();
    address.clear();
  }
  return bus;
}

namespace {

// The test process's bus for the stand-ins, ended with the process.
class StandInBus {
 public:
  StandInBus() { bus_ = start_session_bus(dir_.path().string(), address_, error_); }
  const std::string& address() const { return address_; }
  const std::string& error() const { return error_; }

 private:
  // Declared before bus_, so the folder exists when the constructor writes bus.conf into it, and
  // it outlives the bus at destruction.
  TempDir dir_;
  std::unique_ptr<ChildProcess> bus_;
  std::string address_;
  std::string error_;
};

const StandInBus& stand_in_bus() {
  static const StandInBus bus;
  return bus;
}

}  // namespace

SecretServiceStandIn::SecretServiceStandIn(Options options) {
  address_ = stand_in_bus().address();
  error_ = stand_in_bus().error();
  if (!ok()) return;
  std::vector<std::string> argv = {"/usr/bin/python3", QUARROW_STAND_IN_SCRIPT, "--log", (dir_ / "calls").string()};
  if (options.delay_seconds > 0) argv.insert(argv.end(), {"--delay", std::to_string(options.delay_seconds)});
  if (options.refuse) argv.push_back("--refuse");
  service_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", address_}});
  std::string line;
  // Reads lines until "ready", an end of output or the deadline; any other line is skipped.
  while (service_->read_line(line, kStartDeadlineMs) && line != "ready") {
  }
  if (line != "ready") {
    error_ = "the Secret Service stand-in did not own its name within 60 s: " + service_->errors();
    return;
  }
  if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_address_ = true;
    previous_address_ = previous;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SecretServiceStandIn::~SecretServiceStandIn() {
  if (ok()) {
    if (had_address_) ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_address_.c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  service_.reset();
}

// Counts lines ending in "." followed by the method, so "Service.CreateItem" counts for
// "CreateItem" while a bare "CreateItem" or "XCreateItem" does not; a missing log gives 0.
int SecretServiceStandIn::calls(const std::string& method) const {
  std::ifstream in(dir_ / "calls");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() > method.size() && line.compare(line.size() - method.size(), method.size(), method) == 0 &&
        line[line.size() - method.size() - 1] == '.')
      ++n;
  return n;
}

}  // namespace quarrow::testing
