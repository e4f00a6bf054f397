/*
 * JsonDoc holds one shared JsonValue root. Each path is parsed into steps that are followed one
 * property at a time, the way a script reads them. Writes go through find_parent and assign, which
 * need every step but the last to exist already. Reads return kUndefined for a missing member and
 * nullptr where a script would raise an error, and the public methods turn both into empty
 * results. A value to store is either JSON read by parse_json or a literal body decoded into a
 * string.
 */
#include "core/text/json_doc.h"

#include <cstdlib>

#include "core/text/js_literal.h"
#include "core/text/json_text.h"
#include "core/text/size_text.h"
#include "core/text/text_search.h"

namespace quarrow::util {
namespace {

// One step of a path: a member name or a bracketed key (indices are decimal keys).
using Steps = std::vector<std::u16string>;

// Any unit of 0x80 or above counts as a name character, so non-ASCII member names need no
// brackets.
bool is_name_char(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

// Parses "a.b[0]['c']" into its steps; nullopt for anything a script would reject.
std::optional<Steps> parse_path(std::u16string_view p, bool leading_bracket) {
  Steps steps;
  size_t i = 0;
  auto read_name = [&]() -> bool {
    size_t start = i;
    while (i < p.size() && is_name_char(p[i])) ++i;
    // A name may not be empty or start with a digit: "a.0" is rejected, and "a[0]" is the way to
    // index.
    if (i == start || (p[start] >= '0' && p[start] <= '9')) return false;
    steps.emplace_back(p.substr(start, i - start));
    return true;
  };
  auto skip_blanks = [&] {
    while (i < p.size() && p[i] == ' ') ++i;
  };
  auto read_bracket = [&]() -> bool {
    ++i;  // '['
    skip_blanks();
    if (i >= p.size()) return false;
    if (p[i] == '\'' || p[i] == '"') {
      char16_t quote = p[i++];
      std::u16string key;
      while (i < p.size() && p[i] != quote) {
        if (p[i] == '\\' && i + 1 < p.size()) ++i;
        key.push_back(p[i++]);
      }
      if (i >= p.size()) return false;
      ++i;
      steps.push_back(std::move(key));
    } else {
      size_t start = i;
      while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
      if (i == start) return false;
      std::u16string digits(p.substr(start, i - start));
      // "[007]" is the number 7, whose key is "7"
      size_t nz = digits.find_first_not_of(u'0');
      // A run of zeros only, such as "[00]", gives "0".
      steps.push_back(nz == std::u16string::npos ? u"0" : digits.substr(nz));
    }
    skip_blanks();
    if (i >= p.size() || p[i] != ']') return false;
    ++i;
    return true;
  };

  // A path may start with a bracket, as in "[0].name", only when leading_bracket is set; kDotted
  // and find_parent refuse it.
  if (i < p.size() && p[i] == '[') {
    if (!leading_bracket || !read_bracket()) return std::nullopt;
  } else if (!read_name()) {
    return std::nullopt;
  }
  while (i < p.size()) {
    if (p[i] == '.') {
      ++i;
      if (!read_name()) return std::nullopt;
    } else if (p[i] == '[') {
      if (!read_bracket()) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return steps;
}

// The array index a key names, or -1.
long index_of(const std::u16string& key) {
  // Only canonical indices of at most nine digits are accepted, which keeps the value below 10^9:
  // "07", "" and "1a" give -1, and an array read with such a key gives kUndefined.
  if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0')) return -1;
  long v = 0;
  for (char16_t c : key) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The shared result for a missing property. find_parent compares against its address to tell
// "missing" apart from a real value.
const JsonValue kUndefined = JsonValue::make_undefined();

// One property read as a script does it; nullptr where the script raises an error.
const JsonValue* step_into(const JsonValue* v, const std::u16string& key) {
  // Reading from null, undefined or a failed step is the error case. Strings, numbers and booleans
  // give undefined instead.
  if (!v || v->is_nullish()) return nullptr;
  if (v->kind() == JsonValue::Kind::Object) {
    const JsonValue* m = v->member(key);
    return m ? m : &kUndefined;
  }
  if (v->kind() == JsonValue::Kind::Array) {
    long idx = index_of(key);
    // An index past the end, for example "5" on a three-element array, falls through to undefined.
    if (idx >= 0 && static_cast<size_t>(idx) < v->size()) return &v->item(idx);
  }
  return &kUndefined;
}

std::u16string to16(const Text& t) { return units_of(t); }

// A value given as the body of a single-quoted literal. What a script would
// reject (an apostrophe, a line break, a lone final backslash) is kept as the
// character it is, so no name is lost.
std::u16string literal_body(const std::u16string& s) { return decode_js_literal_body_leniently(s); }

std::optional<JsonValue> value_from(const Text& text, bool as_json) {
  if (!as_json) return JsonValue::make_string(literal_body(to16(text)));
  return parse_json(text);
}

}  // namespace

JsonDoc::JsonDoc() { init(); }

void JsonDoc::init() { root_ = std::make_shared<JsonValue>(JsonValue::make_object()); }
void JsonDoc::destroy() { root_.reset(); }

// copy shares root_, so a write through either handle shows in both. init or destroy on one handle
// only replaces that handle's pointer.
JsonDoc JsonDoc::copy() const {
  JsonDoc doc;
  doc.root_ = root_;
  return doc;
}

// After destroy, root_ is null and parse refuses. A text that does not parse leaves an undefined
// root, so parse returns false and later reads are empty.
bool JsonDoc::parse(const Text& text) {
  if (!root_) return false;
  auto value = parse_json(text);
  root_ = std::make_shared<JsonValue>(value ? std::move(*value) : JsonValue::make_undefined());
  return !root_->is_nullish();
}

Text JsonDoc::to_text() const {
  if (!root_) return {};
  auto json = stringify_json(*root_);
  return json ? std::move(*json) : Text();
}

const JsonValue* JsonDoc::find(const Text& path, PathMode mode) const {
  if (!root_) return nullptr;
  // The empty path names the root only in kRootToo mode, which count, keys, type_of and the item
  // reads use.
  if (path.empty()) return mode == PathMode::kRootToo ? root_.get() : nullptr;
  auto steps = parse_path(to16(path), mode != PathMode::kDotted);
  if (!steps) return nullptr;
  const JsonValue* v = root_.get();
  for (const auto& key : *steps) {
    v = step_into(v, key);
    if (!v) return nullptr;
  }
  return v;
}

JsonValue* JsonDoc::find_parent(const Text& path, std::u16string& last_key) const {
  if (!root_ || path.empty()) return nullptr;
  auto steps = parse_path(to16(path), false);
  if (!steps) return nullptr;
  JsonValue* v = root_.get();
  for (size_t i = 0; i + 1 < steps->size(); ++i) {
    v = const_cast<JsonValue*>(step_into(v, (*steps)[i]));
    // Every step before the last must be a real value: with no "a.b", "a.b.c" stores nothing, and
    // a step into a string or a number stops here too.
    if (!v || v == &kUndefined) return nullptr;
  }
  last_key = steps->back();
  return v;
}

void JsonDoc::assign(const Text& path, JsonValue value) {
  std::u16string key;
  JsonValue* parent = find_parent(path, key);
  if (!parent) return;
  if (parent->kind() == JsonValue::Kind::Object) {
    parent->member_or_add(key) = std::move(value);
  } else if (parent->kind() == JsonValue::Kind::Array) {
    long idx = index_of(key);
    // A non-numeric or non-canonical key on an array stores nothing.
    if (idx < 0) return;
    // Writing "a[5]" into a two-element array first grows it to six elements.
    if (static_cast<size_t>(idx) >= parent->size()) parent->resize(idx + 1);  // holes read as null
    parent->item(idx) = std::move(value);
  }
}

void JsonDoc::set_value(const Text& path, const Text& value, bool expression) {
  // With expression on, an empty value stands for "{}", and a value that does not parse as JSON
  // stores nothing.
  auto v = value_from(expression && value.empty() ? Text("{}") : value, expression);
  if (v) assign(path, std::move(*v));
}

void JsonDoc::set_string(const Text& path, const Text& value) { assign(path, JsonValue::make_string(to16(value))); }

void JsonDoc::set_expr(const Text& path, const Text& json) {
  if (auto v = parse_json(json)) assign(path, std::move(*v));
}

void JsonDoc::set_number(const Text& path, double number) {
  // The number is rounded to 13 significant digits before it is stored: 0.30000000000000004 is
  // stored as 0.3.
  assign(path, JsonValue::make_number(std::strtod(format_g13(number).c_str(), nullptr)));
}

double JsonDoc::get_number(const Text& path) const {
  const JsonValue* v = find(path, PathMode::kDotted);
  if (!v) return 0;
  switch (v->kind()) {
    case JsonValue::Kind::Number: return v->number();
    case JsonValue::Kind::Boolean: return v->boolean() ? 1 : 0;
    case JsonValue::Kind::String: {
      std::string ascii = text_of(v->string()).to_utf8();
      char* end = nullptr;
      double d = std::strtod(ascii.c_str(), &end);
      // A string counts only when strtod uses all of it: "12.5" gives 12.5, while "12px" and ""
      // give 0.
      return (end && *end == '\0' && !ascii.empty()) ? d : 0;
    }
    default: return 0;
  }
}

Text JsonDoc::get_json(const Text& path) const {
  const JsonValue* v = find(path, PathMode::kDotted);
  if (!v) return {};
  auto json = stringify_json(*v);
  return json ? std::move(*json) : Text();
}

Text JsonDoc::get_text(const Text& path, bool json) const {
  // kBracketsToo accepts "[0].name" but not the empty path, so get_text("") gives "".
  const JsonValue* v = find(path, PathMode::kBracketsToo);
  if (!v) return {};
  if (json) {
    auto text = stringify_json(*v);
    return text ? std::move(*text) : Text();
  }
  if (v->is_nullish()) return {};
  if (v->kind() == JsonValue::Kind::Number) return format_g13(v->number());
  return js_to_text(*v);
}

JsonDoc JsonDoc::get_object(const Text& path) const {
  JsonDoc doc;
  // The value passes through its JSON text and is parsed again, so the result is a separate
  // document. A missing path leaves it with an undefined root.
  doc.parse(get_text(path, true));
  return doc;
}

int JsonDoc::count(const Text& path) const {
  const JsonValue* v = find(path, PathMode::kRootToo);
  if (!v) return 0;
  if (v->kind() == JsonValue::Kind::Array) return static_cast<int>(v->size());
  if (v->kind() == JsonValue::Kind::Object) {
    int n = 0;
    // Members holding undefined are not counted.
    for (size_t i = 0; i < v->size(); ++i) n += v->member_at(i).value.kind() != JsonValue::Kind::Undefined;
    return n;
  }
  return 0;
}

void JsonDoc::push(const Text& value, const Text& path, bool literal) {
  auto v = value_from(value, literal);
  if (!v || !root_) return;
  JsonValue* target = nullptr;
  if (path.empty()) {
    target = root_.get();
  } else {
    std::u16string key;
    // The parent must exist. A member that is missing or is not an array is first replaced by an
    // empty array, so pushing onto "list" when it holds 3 leaves [value].
    if (!find_parent(path, key)) return;
    if (const JsonValue* current = find(path, PathMode::kDotted);
        !current || current->kind() != JsonValue::Kind::Array)
      assign(path, JsonValue::make_array());
    target = const_cast<JsonValue*>(find(path, PathMode::kDotted));
    if (!target || target->kind() != JsonValue::Kind::Array) return;
  }
  // With an empty path the push goes onto the root, and a root that is not an array first becomes
  // an empty one.
  if (target->kind() != JsonValue::Kind::Array) *target = JsonValue::make_array();
  target->push_back(std::move(*v));
}

JsonDoc JsonDoc::get_item_object(int index, const Text& path) const {
  JsonDoc doc;
  doc.parse(get_item_text(index, path, true));
  return doc;
}

Text JsonDoc::get_item_text(int index, const Text& path, bool json) const {
  const JsonValue* base = find(path, PathMode::kRootToo);
  // The index becomes a decimal key, so it reads an array element or an object member named "2" in
  // the same way. A negative index gives a key that index_of rejects, so the result is "".
  const JsonValue* v = step_into(base, std::u16string(to16(Text::number(index))));
  if (!v) return {};
  if (json) {
    auto text = stringify_json(*v);
    return text ? std::move(*text) : Text();
  }
  if (v->is_nullish()) return {};
  return js_to_text(*v);
}

void JsonDoc::set_item(int index, const Text& value, bool literal) {
  if (!root_ || root_->is_nullish() || index < 0) return;
  auto v = value_from(value, literal);
  if (!v) return;
  if (root_->kind() == JsonValue::Kind::Object) {
    // On an object root the index is a member name: set_item(3, ...) on {} stores member "3".
    root_->member_or_add(to16(Text::number(index))) = std::move(*v);
  } else if (root_->kind() == JsonValue::Kind::Array) {
    if (static_cast<size_t>(index) >= root_->size()) root_->resize(index + 1);
    root_->item(index) = std::move(*v);
  }
}

void JsonDoc::remove_item(int index) {
  if (!root_ || root_->kind() != JsonValue::Kind::Array || index < 0) return;
  if (static_cast<size_t>(index) < root_->size()) root_->erase(index);
}

void JsonDoc::remove_path(const Text& path) {
  Text base = text_before(path, "[");
  // "list[2]" splits into the base "list" and index 2. The array is copied out through its JSON
  // text, element 2 is removed, and the result is written back at the base with set_expr.
  int index = static_cast<int>(text_to_int(text_between(path, "[", "]")));
  JsonDoc temp;
  if (!temp.parse(get_text(base, true))) return;
  temp.remove_item(index);
  set_expr(base, temp.to_text());
}

void JsonDoc::reset(int kind) {
  // The codes follow Kind: 4 is kObject and 5 is kArray, and 0 also gives an empty object.
  if (kind == 0 || kind == 4) root_ = std::make_shared<JsonValue>(JsonValue::make_object());
  else if (kind == 5) root_ = std::make_shared<JsonValue>(JsonValue::make_array());
}

void JsonDoc::set_root(const Text& value, bool literal) {
  if (!root_) return;
  // The value is replaced in place, so handles made by copy() see the new root as well.
  if (auto v = value_from(value, literal)) *root_ = std::move(*v);
}

bool JsonDoc::exists(const Text& path) const {
  const JsonValue* v = find(path, PathMode::kDotted);
  // A value that is present but null counts as absent.
  return v && !v->is_nullish();
}

int JsonDoc::keys(const Text& path, std::vector<Text>& out) const {
  out.clear();
  const JsonValue* v = find(path, PathMode::kRootToo);
  if (!v) return 0;
  if (v->kind() == JsonValue::Kind::Object) {
    for (size_t i = 0; i < v->size(); ++i) {
      const JsonMember& m = v->member_at(i);
      // As in count, members holding undefined are left out.
      if (m.value.kind() != JsonValue::Kind::Undefined) out.push_back(text_of(m.key->string()));
    }
  } else if (v->kind() == JsonValue::Kind::Array) {
    for (size_t i = 0; i < v->size(); ++i) out.push_back(Text::number(i));
  }
  return static_cast<int>(out.size());
}

int JsonDoc::type_of(const Text& path) const {
  const JsonValue* v = find(path, PathMode::kRootToo);
  if (!v || v->is_nullish()) return kNull;
  switch (v->kind()) {
    case JsonValue::Kind::Boolean: return kBoolean;
    case JsonValue::Kind::Number: return kNumber;
    case JsonValue::Kind::String: return kString;
    case JsonValue::Kind::Array: return kArray;
    case JsonValue::Kind::Object: return kObject;
    default: return kOther;
  }
}

void JsonDoc::clear() {
  if (root_) *root_ = JsonValue::make_object();
}

}  // namespace quarrow::util
