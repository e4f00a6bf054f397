/*
 * Arbitrary bytes go through unescaping and escaping, and both results are dropped, so only a
 * crash or sanitizer report fails a run.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const quarrow::Text input = quarrow::Text::from_bytes(reinterpret_cast<const char*>(data), size);
  quarrow::util::unicode_unescape(input);
  quarrow::util::js_escape(input, true, true, "\\u");
  return 0;
}
