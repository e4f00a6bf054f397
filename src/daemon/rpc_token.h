// The API's token: kept in the run directory's "rpc-token", readable by its
// owner alone, made on the first start of a program that serves the API.
#pragma once

#include <string>

#include "core/text/text.h"

namespace quarrow::daemon {

struct TokenFile {
  std::string token;  // "" when it could be neither read nor made
  bool made = false;  // a new one was made (none yet, or the old one was open to others or damaged)
  std::string error;  // why there is none (UTF-8)
};

// The token, made when there is none usable: a file that others may read
// could have been read already, so its token is replaced.
TokenFile load_or_make_token(const Text& run_dir);
// What a client sends: the file's token as it is; "" when there is none.
std::string read_token(const Text& run_dir);

}  // namespace quarrow::daemon
