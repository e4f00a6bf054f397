/*
 * Builds a form body by adding percent-encoded values; field names are copied as raw bytes and are
 * not encoded.
 */
#include "core/net/form_body.h"

#include "core/text/text_codec.h"

namespace quarrow::net {

FormBody& FormBody::field(std::string_view name, const Text& value) {
  if (!text_.empty()) text_ += "&";
  text_ += Text::from_bytes(name) + "=" + util::url_encode(value);
  return *this;
}

FormBody& FormBody::append_value(const Text& value) {
  text_ += util::url_encode(value);
  return *this;
}

}  // namespace quarrow::net
