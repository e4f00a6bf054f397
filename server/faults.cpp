/*
 * Holds the test fault rules in one list guarded by a mutex. add() appends a rule with a fresh id,
 * and the server asks take(), peek() or matches() whether a kind of fault applies to a request's
 * host and path. All three share rule_matches and walk the list in insertion order, so the oldest
 * matching rule wins, and only take() spends a use.
 */
#include "faults.h"

#include <algorithm>

namespace qs {

namespace {

bool rule_matches(const FaultRule& r, std::string_view kind, Host host, const std::string& path) {
  // A rule with remaining 0 stays in the list but never matches again, while -1 never reaches 0.
  // The path test is a prefix test: rule path "/f" matches "/files/a", an empty rule path matches
  // every request, and a request path shorter than the rule path fails.
  return r.kind == kind && r.remaining != 0 && (r.host == "any" || r.host == host_name(host)) &&
         path.compare(0, r.path.size(), r.path) == 0;
}

}  // namespace

// Any host other than disk is named "share".
const char* host_name(Host h) { return h == Host::disk ? "disk" : "share"; }

bool Faults::known_kind(std::string_view kind) {
  static const char* const kKinds[] = {
      // any request
      "latency", "trickle", "html_answer", "redirect_loop",
      // header blocks
      "big_headers", "cookie_lowercase", "cookie_nospace", "cookie_deleted", "cookie_flood",
      // direct file bodies
      "cut", "rate", "ignore_range", "status416", "error_page", "no_length", "chunked", "max_connections", "busy",
      "validators", "claimed_size",
      // the task=5 listing
      "same_page", "big_listing", "expired_page",
      // the folder page
      "folder_loop",
      // the share host's redirect to the direct file
      "location"};
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; });
}

int64_t Faults::add(FaultRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  // clear() does not reset next_id_, so ids stay unique across clears.
  rule.id = next_id_++;
  rules_.push_back(rule);
  return rule.id;
}

void Faults::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
}

std::vector<FaultRule> Faults::list() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rules_;
}

std::optional<std::string> Faults::take(std::string_view kind, Host host, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& r : rules_) {
    if (!rule_matches(r, kind, host, path)) continue;
    // Only counts above zero go down. With remaining 1 the value is returned once and the rule
    // then stops matching; -1 stays unlimited.
    if (r.remaining > 0) --r.remaining;
    return r.value;
  }
  return std::nullopt;
}

std::optional<std::string> Faults::peek(std::string_view kind, Host host, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& r : rules_)
    if (rule_matches(r, kind, host, path)) return r.value;
  return std::nullopt;
}

bool Faults::matches(std::string_view kind, Host host, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(rules_.begin(), rules_.end(), [&](const FaultRule& r) { return rule_matches(r, kind, host, path); });
}

}  // namespace qs
