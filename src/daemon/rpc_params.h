// Reading a call's params by name with their types checked: a wrong type or
// a missing value is an invalid-params error that says which and why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/json_rpc.h"

namespace quarrow::daemon {

class Params {
 public:
  // Params given by name (an object) or none (null); an array is refused.
  explicit Params(const Json& params);

  bool has(const char* name) const;
  std::optional<std::string> text(const char* name) const;
  std::optional<bool> truth(const char* name) const;
  // An array of positive whole numbers (task ids).
  std::optional<std::vector<uint64_t>> ids(const char* name) const;
  // A speed limit in bytes a second: 0 (none), or 1024 up to 1 TiB.
  std::optional<int64_t> rate(const char* name) const;

  std::string required_text(const char* name) const;
  std::vector<uint64_t> required_ids(const char* name) const;

 private:
  const Json* find(const char* name) const;
  const Json& params_;
};

[[noreturn]] void invalid_params(const std::string& why);

}  // namespace quarrow::daemon
