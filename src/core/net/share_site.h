// Requests to the share site's pages and endpoints: the disk-host request
// header, no cookie, and the answer as a Text.
#pragma once

#include "core/net/form_body.h"
#include "core/text/text.h"

namespace quarrow::net {

// `answered` is false when nothing came back at all.
Text share_get(const Text& url, bool& answered);
Text share_post(const Text& url, const FormBody& form, bool& answered);

}  // namespace quarrow::net
