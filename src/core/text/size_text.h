#pragma once

#include <cstdint>

#include "core/text/text.h"

namespace quarrow::util {

// A byte count for people, in the program's one size format: "532 B",
// "293.0 KB", "1.4 MB", "2.0 GB" (1024-based, one decimal).
Text size_text(int64_t bytes);

// A double in the form of printf "%.13g".
Text format_g13(double value);

}  // namespace quarrow::util

namespace quarrow::util {

// A size text read back as bytes, the service's and the program's alike:
// "532 B", "1.2 K", "3.4 M", "2.0 G", "10.5 MB", "1 GB", "0.5T" (1024-based,
// blanks around the unit allowed, the decimal sign always "."); -1 when the
// text is no size. The one reader of sizes.
int64_t parse_size_text(const Text& text);

}  // namespace quarrow::util
