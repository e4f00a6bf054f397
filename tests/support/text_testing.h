// Texts in tests: the tests' own data (the emulator's URLs, cookies, file
// names, expected values) is UTF-8 and becomes a Text on purpose.
#pragma once

#include <string>
#include <string_view>

#include "core/text/text.h"

namespace quarrow {
// Tests write the Texts they expect as UTF-8 literals in their tables.
inline bool operator==(const Text& text, const char* utf8) { return text == Text::from_utf8(utf8); }
}  // namespace quarrow

namespace quarrow::testing {

// The tests' own data (the emulator's URLs, cookies, file names) is UTF-8.
inline Text as_text(std::string_view utf8) { return Text::from_utf8(utf8); }
inline std::string as_utf8(const Text& text) { return text.to_utf8(); }

}  // namespace quarrow::testing
