// Share texts as people paste them, read for their links: the share host's
// file and folder links (with or without a scheme), direct URLs, and the
// passwords written near them. NewTaskWindow, quarrow-cli import and the
// clipboard watch all read texts through this; nothing here asks the network.
#pragma once

#include <vector>

#include "core/text/text.h"

namespace quarrow::share {

enum class LineKind { single_file, folder, direct };

// The pasted text as lines: line breaks of any form become CR LF, a line
// starting with a full-width colon is joined to the line above with ":" in its
// place, a line starting with "密码:" is joined to the line above, then the
// text is split at CR LF. Empty lines are kept.
std::vector<Text> share_lines(const Text& pasted);

// The link is the text before the first "密码:" (the whole line when there is
// none or the line starts with it); the password the text after the last one.
// Nothing is trimmed.
struct LinkAndPassword {
  Text link;
  Text password;
};
LinkAndPassword split_password(const Text& line);

// The share host's domain without its sub-domain ("quarrow.com" for
// https://share.quarrow.com), with the port when the URL names one. An IP
// address or a one-label host such as localhost is the whole domain.
Text share_domain(const Text& share_host_url);

// Decided by the domain followed by "/i" or "/b", ASCII letters without case.
LineKind line_kind(const Text& line, const Text& domain);

struct ScannedLink {
  LineKind kind = LineKind::direct;
  Text link;      // as it is to be asked for; a share link written without a scheme gets the share host's
  Text password;  // "" when none was written near the link; always "" for a direct URL
};

// Every link of the text in the order written, each once. A line written the
// way the program has always read it (one share link from the start of the
// line, optionally followed by "密码:" and the password) gives exactly what it
// always gave. Otherwise each line is searched: labels before a link
// ("外链:", "链接：", "Link:"), brackets and trailing punctuation are no part
// of it; a password follows "密码", "提取码", "访问码", "password" or "pwd"
// and an ASCII or full-width colon or a blank, after the link on its line,
// else on the next line when that line holds no link, else before the link
// when it is the first of its line.
std::vector<ScannedLink> scan_share_text(const Text& pasted, const Text& share_host_url);

// Whether the text holds a file or folder link of the share host.
bool holds_share_link(const Text& text, const Text& share_host_url);

}  // namespace quarrow::share
