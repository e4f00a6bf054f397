// Text from the service shown on a terminal: a name or a message must not be
// able to move the cursor, clear the screen, break a tab-separated line or
// turn its text around. Control characters and bidirectional controls are
// shown escaped (\e, \r, \n, \t, \x1f, \u202e); everything else as it is.
#pragma once

#include <string>
#include <string_view>

namespace quarrow::cli {

// `keep_line_breaks`: LF stays a line break (a message of several lines).
std::string escape_for_terminal(std::string_view utf8, bool keep_line_breaks = false);

}  // namespace quarrow::cli
