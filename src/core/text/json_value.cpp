/*
 * Implements the 16-byte JsonValue node and its shared member names. Strings, arrays and objects
 * keep their data behind a pointer at kPayload, or in place for short strings. Container children
 * live in a header-plus-array block that grows by reallocating and moving them. Objects switch
 * from linear search to a JsonMemberIndex once they pass kJsonLinearMembers members. Member names
 * are reference-counted JsonKey blocks with their code units right after the header. Moves copy
 * the raw bytes and leave the source Null, and release frees whatever the kind and string form say
 * is owned.
 */
#include "core/text/json_value.h"

#include <new>
#include <utility>

#include "core/text/json_member_index.h"

namespace quarrow::util {

// The children of a container, in one allocation after this header.
struct JsonArrayBody {
  uint32_t size;
  uint32_t capacity;
  // The children begin right after the header in the same allocation; the static_asserts below
  // keep that address aligned for the child type.
  JsonValue* items() { return reinterpret_cast<JsonValue*>(this + 1); }
};

struct JsonObjectBody {
  uint32_t size;
  uint32_t capacity;
  JsonMemberIndex* index;  // only above kJsonLinearMembers members
  JsonMember* members() { return reinterpret_cast<JsonMember*>(this + 1); }
};

static_assert(sizeof(JsonValue) == 16);
static_assert(sizeof(JsonArrayBody) % alignof(JsonValue) == 0);
static_assert(sizeof(JsonObjectBody) % alignof(JsonMember) == 0);

namespace {

// Raw memory for the header and `capacity` children; no child is constructed, and an object body's
// index field is left for the caller to set.
template <class Body, class Child>
Body* allocate_body(size_t capacity) {
  auto* body = static_cast<Body*>(::operator new(sizeof(Body) + capacity * sizeof(Child)));
  body->size = 0;
  body->capacity = static_cast<uint32_t>(capacity);
  return body;
}

// A body with room for `capacity` children, the old ones moved over.
template <class Body, class Child>
Body* regrow(Body* old, size_t capacity, Child* (Body::*children)()) {
  Body* body = allocate_body<Body, Child>(capacity);
  if (!old) return body;
  Child* from = (old->*children)();
  Child* to = (body->*children)();
  // Each child is moved over and its moved-from shell destroyed before the old block is freed; the
  // old block's index pointer is not carried over here.
  for (uint32_t i = 0; i < old->size; ++i) {
    new (&to[i]) Child(std::move(from[i]));
    from[i].~Child();
  }
  body->size = old->size;
  ::operator delete(old);
  return body;
}

// Growth schedule: anything below 4 becomes 4, then capacity grows by half, giving 0, 4, 6, 9, 13,
// 19 and so on.
size_t grown(size_t capacity) { return capacity < 4 ? 4 : capacity + capacity / 2; }

}  // namespace

std::u16string JsonString::units() const {
  // A wide string copies its units; a narrow one widens each byte, since a byte of the one-byte
  // form equals its code unit.
  if (wide) return std::u16string(wide, size);
  return std::u16string(narrow, narrow + size);
}

uint32_t json_key_hash(JsonString s) {
  uint64_t h = 0xcbf29ce484222325ull;
  // Both loops fold in the unit value, so the same units hash alike in either form: narrow 'a'
  // (0x61) and wide u'a' give the same hash, which lets a wide lookup key find names stored
  // narrow.
  if (s.wide) {
    for (size_t i = 0; i < s.size; ++i) h = (h ^ s.wide[i]) * 0x100000001b3ull;
  } else {
    for (size_t i = 0; i < s.size; ++i) h = (h ^ s.narrow[i]) * 0x100000001b3ull;
  }
  // Folds the 64-bit state into 32 bits by XORing its two halves.
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool operator==(JsonString a, JsonString b) {
  if (a.size != b.size) return false;
  // Same-form strings compare as raw bytes, two per unit when wide; mixed forms fall back to a
  // unit-by-unit comparison through operator[].
  if (!a.wide && !b.wide) return std::memcmp(a.narrow, b.narrow, a.size) == 0;
  if (a.wide && b.wide) return std::memcmp(a.wide, b.wide, a.size * 2) == 0;
  for (size_t i = 0; i < a.size; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

JsonKey* JsonKey::make(JsonString s, uint32_t hash) {
  const size_t bytes = s.wide ? s.size * 2 : s.size;
  // One block holds the JsonKey header followed by the units, which string() reads back at this +
  // 1.
  void* memory = ::operator new(sizeof(JsonKey) + bytes);
  // The constructor starts refs_ at 1, so the caller owns the first reference.
  auto* key = new (memory) JsonKey();
  key->hash_ = hash;
  key->size_ = static_cast<uint32_t>(s.size);
  key->wide_ = s.wide != nullptr;
  if (bytes) std::memcpy(key + 1, s.wide ? static_cast<const void*>(s.wide) : s.narrow, bytes);
  return key;
}

JsonKey* JsonKey::make(std::u16string_view units) {
  JsonString s{nullptr, units.data(), units.size()};
  const uint32_t hash = json_key_hash(s);
  // Any unit at or above 0x100 forces the two-byte form; the hash was taken first and is the same
  // in either form.
  for (char16_t c : units)
    if (c >= 0x100) return make(s, hash);
  // A temporary narrow copy is enough because make copies the bytes into the key.
  std::string narrow(units.begin(), units.end());
  return make(JsonString{reinterpret_cast<const unsigned char*>(narrow.data()), nullptr, narrow.size()}, hash);
}

JsonString JsonKey::string() const {
  JsonString s;
  s.size = size_;
  if (wide_) s.wide = reinterpret_cast<const char16_t*>(this + 1);
  else s.narrow = reinterpret_cast<const unsigned char*>(this + 1);
  return s;
}

void JsonKey::release() {
  // The last release destroys the header and frees the whole block, units included.
  if (--refs_ != 0) return;
  this->~JsonKey();
  ::operator delete(this);
}

JsonKeyRef& JsonKeyRef::operator=(JsonKeyRef&& other) noexcept {
  if (this != &other) {
    // The key held before is released first, and the other reference is left empty so its
    // destructor does nothing.
    if (key_) key_->release();
    key_ = std::exchange(other.key_, nullptr);
  }
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    // The old value may own `other` (a child assigned over its parent): keep it until the move is done.
    JsonValue old;
    std::memcpy(old.raw_, raw_, sizeof raw_);
    std::memcpy(raw_, other.raw_, sizeof raw_);
    // For example, in a = std::move(a.item(0)), `a` now holds the child's bytes and the child's
    // slot is Null. When `old` goes out of scope it frees the array block, destroying only that
    // Null slot.
    other.set_kind(Kind::Null);
  }
  return *this;
}

void JsonValue::release() noexcept {
  switch (kind()) {
    case Kind::String:
      // Only the heap forms own memory; inline strings live inside raw_.
      if (form() == kNarrowHeap || form() == kWideHeap) ::operator delete(load<void*>(kPayload));
      break;
    case Kind::Array:
      // An empty container has a null body, because set_kind zeroes the payload, so there is
      // nothing to free.
      if (JsonArrayBody* body = array_body()) {
        for (uint32_t i = 0; i < body->size; ++i) body->items()[i].~JsonValue();
        ::operator delete(body);
      }
      break;
    case Kind::Object:
      if (JsonObjectBody* body = object_body()) {
        for (uint32_t i = 0; i < body->size; ++i) body->members()[i].~JsonMember();
        // The object body owns its index, if it has one.
        delete body->index;
        ::operator delete(body);
      }
      break;
    default: break;
  }
}

JsonValue JsonValue::make_boolean(bool value) {
  JsonValue v = of_kind(Kind::Boolean);
  v.raw_[kPayload] = value ? 1 : 0;
  return v;
}

JsonValue JsonValue::make_number(double value) {
  JsonValue v = of_kind(Kind::Number);
  v.store(kPayload, value);
  return v;
}

JsonValue JsonValue::string_of(const void* bytes, size_t units, bool wide) {
  JsonValue v = of_kind(Kind::String);
  const size_t size = wide ? units * 2 : units;
  // Up to 14 bytes fit in place, which is 14 one-byte units or 7 two-byte units; 8 wide units need
  // 16 bytes and go to the heap.
  if (size <= kInlineCapacity) {
    v.set_form(wide ? kWideInline : kNarrowInline);
    // The unit count, at most 14, fits the single byte at kInlineSize.
    v.raw_[kInlineSize] = static_cast<unsigned char>(units);
    if (size) std::memcpy(v.raw_ + kInline, bytes, size);
    return v;
  }
  void* heap = ::operator new(size);
  std::memcpy(heap, bytes, size);
  v.set_form(wide ? kWideHeap : kNarrowHeap);
  v.store(kSize, static_cast<uint32_t>(units));
  v.store(kPayload, heap);
  return v;
}

JsonValue JsonValue::make_narrow_string(std::string_view units) { return string_of(units.data(), units.size(), false); }

JsonValue JsonValue::make_string(std::u16string_view units) {
  for (char16_t c : units) {
    // The first unit at or above 0x100 keeps the whole string in the two-byte form; otherwise each
    // unit narrows to one byte without loss.
    if (c >= 0x100) return string_of(units.data(), units.size(), true);
  }
  std::string narrow(units.begin(), units.end());
  return make_narrow_string(narrow);
}

JsonString JsonValue::string() const {
  JsonString s;
  // A non-string gives an empty string with both pointers null.
  if (kind() != Kind::String) return s;
  const Form stored = form();
  const void* data = nullptr;
  if (stored == kNarrowInline || stored == kWideInline) {
    s.size = raw_[kInlineSize];
    data = raw_ + kInline;
  } else {
    s.size = load<uint32_t>(kSize);
    data = load<const void*>(kPayload);
  }
  if (stored == kWideInline || stored == kWideHeap) s.wide = static_cast<const char16_t*>(data);
  else s.narrow = static_cast<const unsigned char*>(data);
  return s;
}

size_t JsonValue::size() const {
  // Containers that have no body yet report 0.
  if (kind() == Kind::Array) return array_body() ? array_body()->size : 0;
  if (kind() == Kind::Object) return object_body() ? object_body()->size : 0;
  return 0;
}

// Precondition: the value is an array and i is below size(); neither is checked.
const JsonValue& JsonValue::item(size_t i) const { return array_body()->items()[i]; }
JsonValue& JsonValue::item(size_t i) { return array_body()->items()[i]; }

void JsonValue::push_back(JsonValue value) {
  JsonArrayBody* body = array_body();
  // A missing or full body is replaced by a larger one from grown(); the new pointer must be
  // stored, since regrow has freed the old block.
  if (!body || body->size == body->capacity) {
    body = regrow(body, grown(body ? body->capacity : 0), &JsonArrayBody::items);
    store(kPayload, body);
  }
  new (&body->items()[body->size]) JsonValue(std::move(value));
  ++body->size;
}

void JsonValue::resize(size_t size) {
  // Only grows: a size at or below the current one leaves the array as it is.
  if (this->size() >= size) return;
  JsonArrayBody* body = array_body();
  // Growth here is to the exact size, not to the grown() schedule.
  if (!body || body->capacity < size) {
    body = regrow(body, size, &JsonArrayBody::items);
    store(kPayload, body);
  }
  // Resizing from 2 to 5, for example, default-constructs slots 2, 3 and 4 as Null.
  for (size_t i = body->size; i < size; ++i) new (&body->items()[i]) JsonValue();
  body->size = static_cast<uint32_t>(size);
}

void JsonValue::erase(size_t i) {
  JsonArrayBody* body = array_body();
  JsonValue* items = body->items();
  // Later items shift down by move assignment, then the now-Null last slot is destroyed; the
  // capacity is kept.
  for (size_t k = i; k + 1 < body->size; ++k) items[k] = std::move(items[k + 1]);
  items[body->size - 1].~JsonValue();
  --body->size;
}

const JsonMember& JsonValue::member_at(size_t i) const { return object_body()->members()[i]; }

const JsonValue* JsonValue::member(std::u16string_view key) const {
  JsonObjectBody* body = object_body();
  // Non-objects and objects without a body have no members.
  if (kind() != Kind::Object || !body) return nullptr;
  // The lookup key is a wide view; the form-independent hash and operator== let it match names
  // stored narrow.
  JsonString wanted{nullptr, key.data(), key.size()};
  const uint32_t hash = json_key_hash(wanted);
  const JsonMember* members = body->members();
  if (body->index) {
    size_t at = body->index->find(members, wanted, hash);
    return at == JsonMemberIndex::npos ? nullptr : &members[at].value;
  }
  for (uint32_t i = 0; i < body->size; ++i)
    if (members[i].key->hash() == hash && members[i].key->string() == wanted) return &members[i].value;
  return nullptr;
}

JsonValue& JsonValue::member_or_add(std::u16string_view key) {
  // An existing member is returned as it is, even when undefined; only a missing name appends.
  if (const JsonValue* existing = member(key)) return const_cast<JsonValue&>(*existing);
  return append_member(JsonKeyRef(JsonKey::make(key)));
}

JsonValue& JsonValue::append_member(JsonKeyRef key) {
  JsonObjectBody* body = object_body();
  if (!body || body->size == body->capacity) {
    // regrow does not copy the index pointer, so it is saved here and put back on the new body.
    JsonMemberIndex* index = body ? body->index : nullptr;
    body = regrow(body, grown(body ? body->capacity : 0), &JsonObjectBody::members);
    body->index = index;
    store(kPayload, body);
  }
  JsonMember* members = body->members();
  // A new member starts undefined, which stringify skips until a value is assigned.
  new (&members[body->size]) JsonMember{std::move(key), make_undefined()};
  ++body->size;
  // Once an index exists, each new member is inserted into it. The index is first built over all
  // members when the count first passes kJsonLinearMembers, at the 17th member.
  if (body->index) {
    body->index->insert(members, body->size - 1);
  } else if (body->size > kJsonLinearMembers) {
    body->index = JsonMemberIndex::build(members, body->size).release();
  }
  return members[body->size - 1].value;
}

JsonValue JsonValue::adopt_items(JsonValue* items, size_t count) {
  JsonValue v = make_array();
  // An empty array keeps a null body.
  if (count == 0) return v;
  // Capacity equals count, so an adopted array has no spare slots; the caller's items are left as
  // Nulls.
  JsonArrayBody* body = allocate_body<JsonArrayBody, JsonValue>(count);
  for (size_t i = 0; i < count; ++i) new (&body->items()[i]) JsonValue(std::move(items[i]));
  body->size = static_cast<uint32_t>(count);
  v.store(kPayload, body);
  return v;
}

JsonValue JsonValue::adopt_members(JsonMember* members, size_t count, JsonMemberIndex* index) {
  JsonValue v = make_object();
  if (count == 0) return v;
  JsonObjectBody* body = allocate_body<JsonObjectBody, JsonMember>(count);
  for (size_t i = 0; i < count; ++i) new (&body->members()[i]) JsonMember(std::move(members[i]));
  body->size = static_cast<uint32_t>(count);
  // The body takes ownership of the index, and release deletes it.
  body->index = index;
  v.store(kPayload, body);
  return v;
}

}  // namespace quarrow::util
