// A form body (application/x-www-form-urlencoded) as every request of the
// service sends it: each value percent-encoded as UTF-8, so "&", "=", "+" and
// "%" in a name or a password reach the service as typed.
#pragma once

#include <string_view>

#include "core/text/text.h"

namespace quarrow::net {

class FormBody {
 public:
  FormBody() = default;
  // The page's own form data, already encoded ("action=…&sign=…&p="): values
  // added after it continue it.
  explicit FormBody(const Text& encoded) : text_(encoded) {}

  // "name=value", with "&" before it when the body is not empty.
  FormBody& field(std::string_view name, const Text& value);
  // A value appended as it is continued: the last field of an encoded body
  // given by a page ends with "=" and waits for it.
  FormBody& append_value(const Text& value);

  const Text& text() const { return text_; }

 private:
  Text text_;
};

}  // namespace quarrow::net
