/*
 * Reads a call's named params with their types checked, throwing an RpcError with invalid_params
 * and words that name the param and the rule broken. Every getter goes through find, which treats
 * a missing name and an explicit null alike as absent and returns nullopt. required_text and
 * required_ids turn that absence into an error. Params keeps a reference to the Json it was given,
 * so that Json must outlive it.
 */
#include "daemon/rpc_params.h"

#include "core/net/rate_limiter.h"

namespace quarrow::daemon {

void invalid_params(const std::string& why) { throw RpcError{rpc_code::invalid_params, "invalid params: " + why}; }

Params::Params(const Json& params) : params_(params) {
  // Null is accepted as no params at all; find then answers nullptr for every name.
  if (!params.is_null() && !params.is_object()) invalid_params("params are given by name, as an object");
}

const Json* Params::find(const char* name) const {
  if (!params_.is_object()) return nullptr;
  const auto it = params_.find(name);
  // A param given as null reads as absent, the same as one left out.
  return it == params_.end() || it->is_null() ? nullptr : &*it;
}

bool Params::has(const char* name) const { return find(name) != nullptr; }

std::optional<std::string> Params::text(const char* name) const {
  const Json* value = find(name);
  if (!value) return std::nullopt;
  if (!value->is_string()) invalid_params(std::string("\"") + name + "\" must be a string");
  return value->get<std::string>();
}

std::optional<bool> Params::truth(const char* name) const {
  const Json* value = find(name);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) invalid_params(std::string("\"") + name + "\" must be true or false");
  return value->get<bool>();
}

std::optional<std::vector<uint64_t>> Params::ids(const char* name) const {
  const Json* value = find(name);
  if (!value) return std::nullopt;
  const std::string wrong = std::string("\"") + name + "\" must be an array of task ids (positive whole numbers)";
  if (!value->is_array()) invalid_params(wrong);
  std::vector<uint64_t> ids;
  for (const Json& id : *value) {
    // A JSON number may be held as unsigned or signed; either is taken when above 0, so 0,
    // negatives, fractions and non-numbers all give the same error, e.g. [3, 0] fails on the 0.
    if (id.is_number_unsigned() && id.get<uint64_t>() > 0) ids.push_back(id.get<uint64_t>());
    else if (id.is_number_integer() && id.get<int64_t>() > 0) ids.push_back(static_cast<uint64_t>(id.get<int64_t>()));
    else invalid_params(wrong);
  }
  return ids;
}

std::optional<int64_t> Params::rate(const char* name) const {
  const Json* value = find(name);
  if (!value) return std::nullopt;
  const std::string quoted = std::string("\"") + name + "\"";
  if (!value->is_number_integer()) invalid_params(quoted + " must be a whole number of bytes a second (0: none)");
  // An unsigned value above kMaxRate could wrap when read as int64_t, so it becomes kMaxRate + 1,
  // which then fails the upper bound below; e.g. 2^64-1 gives "too high" rather than "negative".
  const int64_t rate = value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(net::kMaxRate)
                           ? net::kMaxRate + 1
                           : value->get<int64_t>();
  if (rate < 0) invalid_params(quoted + " is negative: a limit is 0 (none) or more");
  // 0 means no limit and passes; only 1 up to kMinRate - 1 is refused here.
  if (rate > 0 && rate < net::kMinRate) invalid_params(quoted + " is too low: at least 1024 bytes a second, or 0");
  if (rate > net::kMaxRate) invalid_params(quoted + " is too high: at most 1 TiB a second");
  return rate;
}

std::string Params::required_text(const char* name) const {
  std::optional<std::string> value = text(name);
  if (!value) invalid_params(std::string("\"") + name + "\" is missing");
  return *value;
}

std::vector<uint64_t> Params::required_ids(const char* name) const {
  std::optional<std::vector<uint64_t>> value = ids(name);
  // An empty array counts as missing too, so every caller gets at least one id.
  if (!value || value->empty()) invalid_params(std::string("\"") + name + "\" is missing: name at least one task");
  return *value;
}

}  // namespace quarrow::daemon
