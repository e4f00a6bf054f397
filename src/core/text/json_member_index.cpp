/*
 * An open-addressing table whose slots hold member positions plus one, so 0 marks a free slot.
 * Lookups probe linearly from hash & mask_ until they reach a free slot. The table stores no
 * names: each call receives the members array its positions refer to. insert doubles the table
 * before the load would pass one half.
 */
#include "core/text/json_member_index.h"

namespace quarrow::util {

std::unique_ptr<JsonMemberIndex> JsonMemberIndex::build(const JsonMember* members, size_t count) {
  auto index = std::make_unique<JsonMemberIndex>();
  size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  index->rehash(members, slots);
  for (size_t i = 0; i < count; ++i) index->insert(members, i);
  return index;
}

size_t JsonMemberIndex::find(const JsonMember* members, JsonString key, uint32_t hash) const {
  // Because the load stays at most one half, a free slot always ends the probe.
  for (size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
    const uint32_t entry = slots_[slot];
    if (entry == 0) return npos;
    const JsonKey* candidate = members[entry - 1].key.get();
    if (candidate->hash() == hash && candidate->string() == key) return entry - 1;
  }
}

size_t JsonMemberIndex::find_same(const JsonMember* members, const JsonKey* key) const {
  for (size_t slot = key->hash() & mask_;; slot = (slot + 1) & mask_) {
    const uint32_t entry = slots_[slot];
    if (entry == 0) return npos;
    if (members[entry - 1].key.get() == key) return entry - 1;
  }
}

void JsonMemberIndex::insert(const JsonMember* members, size_t position) {
  // With 32 slots holding 16 entries, the 17th insert first doubles the table to 64.
  if ((used_ + 1) * 2 > mask_ + 1) rehash(members, (mask_ + 1) * 2);
  size_t slot = members[position].key->hash() & mask_;
  while (slots_[slot] != 0) slot = (slot + 1) & mask_;
  slots_[slot] = static_cast<uint32_t>(position + 1);
  ++used_;
}

void JsonMemberIndex::rehash(const JsonMember* members, size_t slot_count) {
  // On the first call, from build, there is no old table and only the zeroed slots are made. On
  // growth, each old entry is probed again into the larger table.
  std::unique_ptr<uint32_t[]> old = std::move(slots_);
  const size_t old_count = old ? mask_ + 1 : 0;
  slots_ = std::make_unique<uint32_t[]>(slot_count);  // zeroed
  mask_ = slot_count - 1;
  for (size_t i = 0; i < old_count; ++i) {
    if (old[i] == 0) continue;
    size_t slot = members[old[i] - 1].key->hash() & mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    slots_[slot] = old[i];
  }
}

}  // namespace quarrow::util
