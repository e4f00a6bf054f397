// The big_listing fault: a task=5 answer made huge with generated entries.
#pragma once

#include <cstdint>
#include <string>

namespace qs {

inline constexpr uint64_t kMaxListingBytes = 512ull * 1024 * 1024;

// `listing` is a task=5 answer ending in "]}"; entries are added to its
// "text" array until the whole answer has at least `bytes` bytes (at most
// kMaxListingBytes), so it stays valid JSON in the same format.
void pad_listing(std::string& listing, uint64_t bytes);

}  // namespace qs
