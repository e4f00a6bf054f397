// The value tree under JsonDoc: ECMAScript values as JSON knows them. Strings
// keep ECMAScript's UTF-16 code units, stored one byte per unit when every unit
// is below 0x100 and two bytes otherwise, so that escapes, lone surrogates and
// lengths behave as in a script engine.
//
// A node is 16 bytes: a number, a boolean, a string of up to 14 bytes in place,
// or one pointer to a string or to the children of a container, allocated at
// their exact size after parsing. Member names are shared between the objects
// of one parse. Objects above kJsonLinearMembers members keep a hash index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quarrow::util {

// A string's code units, in either form.
struct JsonString {
  const unsigned char* narrow = nullptr;  // units below 0x100, one byte each
  const char16_t* wide = nullptr;         // set instead of narrow for the two-byte form
  size_t size = 0;

  char16_t operator[](size_t i) const { return wide ? wide[i] : narrow[i]; }
  std::u16string units() const;
};

// The hash of a member name over its code units (the same for both forms).
uint32_t json_key_hash(JsonString s);
bool operator==(JsonString a, JsonString b);

// A member name, shared by reference count between the members that carry it.
// Documents belong to one thread, so the count is plain.
class JsonKey {
 public:
  // A key of these units, kept in the form given: callers give the one-byte
  // form whenever the units allow it.
  static JsonKey* make(JsonString s, uint32_t hash);
  // A key of any units, in the form they allow.
  static JsonKey* make(std::u16string_view units);
  JsonString string() const;
  uint32_t hash() const { return hash_; }
  void retain() { ++refs_; }
  void release();

 private:
  JsonKey() = default;
  uint32_t refs_ = 1;
  uint32_t hash_ = 0;
  uint32_t size_ = 0;
  bool wide_ = false;
};

// An owning reference to a JsonKey.
class JsonKeyRef {
 public:
  JsonKeyRef() = default;
  explicit JsonKeyRef(JsonKey* adopted) : key_(adopted) {}
  JsonKeyRef(JsonKeyRef&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  JsonKeyRef& operator=(JsonKeyRef&& other) noexcept;
  JsonKeyRef(const JsonKeyRef&) = delete;
  JsonKeyRef& operator=(const JsonKeyRef&) = delete;
  ~JsonKeyRef() {
    if (key_) key_->release();
  }
  JsonKey* get() const { return key_; }
  const JsonKey* operator->() const { return key_; }

 private:
  JsonKey* key_ = nullptr;
};

struct JsonMember;
class JsonMemberIndex;
struct JsonArrayBody;
struct JsonObjectBody;

class JsonValue {
 public:
  enum class Kind : uint8_t { Undefined, Null, Boolean, Number, String, Array, Object };

  JsonValue() { set_kind(Kind::Null); }
  JsonValue(JsonValue&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.set_kind(Kind::Null);
  }
  JsonValue& operator=(JsonValue&& other) noexcept;
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;
  ~JsonValue() { release(); }

  static JsonValue make_object() { return of_kind(Kind::Object); }
  static JsonValue make_array() { return of_kind(Kind::Array); }
  static JsonValue make_undefined() { return of_kind(Kind::Undefined); }
  static JsonValue make_boolean(bool value);
  static JsonValue make_number(double value);
  // Any code units; stored in the one-byte form when they allow it.
  static JsonValue make_string(std::u16string_view units);
  // Units below 0x100, one byte each.
  static JsonValue make_narrow_string(std::string_view units);

  Kind kind() const { return static_cast<Kind>(raw_[0] & 0x0F); }
  bool is_nullish() const { return kind() == Kind::Null || kind() == Kind::Undefined; }
  bool boolean() const { return raw_[kPayload] != 0; }
  double number() const { return load<double>(kPayload); }
  JsonString string() const;

  // Arrays: elements; objects: members (including undefined ones).
  size_t size() const;

  const JsonValue& item(size_t i) const;
  JsonValue& item(size_t i);
  void push_back(JsonValue value);
  // Grows with nulls, as an assignment past the end does.
  void resize(size_t size);
  void erase(size_t i);

  const JsonMember& member_at(size_t i) const;
  const JsonValue* member(std::u16string_view key) const;
  JsonValue& member_or_add(std::u16string_view key);

  // For the parser: an array or object adopting children gathered elsewhere.
  static JsonValue adopt_items(JsonValue* items, size_t count);
  static JsonValue adopt_members(JsonMember* members, size_t count, JsonMemberIndex* index);

 private:
  // Byte 0 holds the kind and, for strings, the form (above bit 4).
  static constexpr size_t kInlineSize = 1;  // units of a string in place
  static constexpr size_t kInline = 2;      // its bytes start here
  static constexpr size_t kInlineCapacity = 14;
  static constexpr size_t kSize = 4;        // units of an allocated string
  static constexpr size_t kPayload = 8;     // number, boolean or pointer
  enum Form : unsigned char { kNarrowInline = 0, kWideInline = 1, kNarrowHeap = 2, kWideHeap = 3 };

  static JsonValue of_kind(Kind kind) {
    JsonValue v;
    v.set_kind(kind);
    return v;
  }
  static JsonValue string_of(const void* bytes, size_t units, bool wide);
  void set_kind(Kind kind) {
    std::memset(raw_, 0, sizeof raw_);
    raw_[0] = static_cast<unsigned char>(kind);
  }
  Form form() const { return static_cast<Form>(raw_[0] >> 4); }
  void set_form(Form form) { raw_[0] = static_cast<unsigned char>((raw_[0] & 0x0F) | (form << 4)); }
  void release() noexcept;
  JsonArrayBody* array_body() const { return load<JsonArrayBody*>(kPayload); }
  JsonObjectBody* object_body() const { return load<JsonObjectBody*>(kPayload); }
  JsonValue& append_member(JsonKeyRef key);

  template <class T>
  T load(size_t at) const {
    T v;
    std::memcpy(&v, raw_ + at, sizeof v);
    return v;
  }
  template <class T>
  void store(size_t at, T v) {
    std::memcpy(raw_ + at, &v, sizeof v);
  }

  alignas(8) unsigned char raw_[16];
};

struct JsonMember {
  JsonKeyRef key;
  JsonValue value;
};

// Objects up to this many members are searched member by member; larger ones
// keep a hash index.
inline constexpr size_t kJsonLinearMembers = 16;

// Nesting deeper than this is refused by the parser (no stack overflow on hostile input).
inline constexpr int kJsonMaxDepth = 512;

}  // namespace quarrow::util
