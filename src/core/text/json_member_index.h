// The hash index of a large object's members: open addressing over member
// positions, probed by the names' hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/text/json_value.h"

namespace quarrow::util {

class JsonMemberIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  // An index of the first `count` members (their names distinct).
  static std::unique_ptr<JsonMemberIndex> build(const JsonMember* members, size_t count);

  // The position of the member named `key`, or npos.
  size_t find(const JsonMember* members, JsonString key, uint32_t hash) const;
  // The position of the member whose name is this very key object, or npos:
  // within one parse every name is one shared key.
  size_t find_same(const JsonMember* members, const JsonKey* key) const;
  // Records members[position], growing the table when needed.
  void insert(const JsonMember* members, size_t position);

 private:
  void rehash(const JsonMember* members, size_t slot_count);

  std::unique_ptr<uint32_t[]> slots_;  // position + 1; 0 is free
  size_t mask_ = 0;
  size_t used_ = 0;
};

}  // namespace quarrow::util
