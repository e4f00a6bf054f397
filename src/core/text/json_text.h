// JSON text into the value tree and out of it, and the texts of single values.
// Texts are GB18030; inside the tree strings are UTF-16 code units.
#pragma once

#include <optional>
#include <string>

#include "core/text/json_value.h"
#include "core/text/text.h"

namespace quarrow::util {

// Parses a JSON text (also accepting raw control characters in strings and
// single-quoted strings) straight from its bytes; nullopt when the whole text
// is not one value.
std::optional<JsonValue> parse_json(const Text& text);

// Compact JSON in the form of JSON.stringify; nullopt for undefined.
std::optional<Text> stringify_json(const JsonValue& value);

// A text as the JSON string literal JsonDoc writes for a string set with
// set_string: pieces of a JSON text can be written one at a time.
Text json_string_literal(const Text& text);

// The ECMAScript Number-to-String form (shortest round trip, "1e+21").
std::string js_number_text(double value);

// The ECMAScript ToString of a value (arrays joined with ",", objects "[object Object]").
Text js_to_text(const JsonValue& value);

// A string's characters as a Text: what GB18030 cannot hold, and a lone surrogate, as "?".
Text text_of(JsonString s);

// The UTF-16 code units of a Text (gbk_to_utf16, without the converter for ASCII).
std::u16string units_of(const Text& text);

}  // namespace quarrow::util
