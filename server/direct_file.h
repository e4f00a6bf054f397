// The share host's direct file answer (/dl/TOKEN, or /dl/TOKEN/NAME where NAME
// must be the file's name): the bytes, ranges with their validators, and the
// faults that spoil file bodies.
#pragma once

#include <string>

#include "app.h"

namespace qs {

HttpResponse direct_file(App& app, const HttpRequest& req, const std::string& token_and_name);
// The HTML page of an error status, as the share host sends it for files.
HttpResponse file_error_page(int status);

}  // namespace qs
