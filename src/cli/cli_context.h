// Shared pieces of the commands: the saved log-in, ids, and answer checks.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_io.h"
#include "core/download/ranged_download.h"
#include "core/text/json_doc.h"
#include "core/text/text.h"

namespace quarrow::cli {

struct Context {
  bool json = false;
  bool password_stdin = false;  // --password-stdin
  std::vector<std::string> args;  // the command's arguments, options removed
};

// Loads the saved cookie and checks it with the service; fails with a clear
// message when there is none, it has expired or the service cannot be reached.
void require_login();

// An id as `ls` prints it: "123" is a file, "123/" a folder.
struct DiskId {
  Text id;
  bool folder = false;
};
DiskId parse_disk_id(const std::string& arg, bool folder_only = false);

// The folder files are saved into: `dir` (relative to the current folder; ""
// is the current folder), created when missing, ending with "/".
Text save_folder(const std::string& dir);

// Share texts from a file, or stdin for "-" (UTF-8; an editor's byte-order mark dropped).
Text read_share_texts(const std::string& source);

// Ends the command with the transport's last failure on this thread, in words
// and with its exit status; `host` is named when a certificate was refused.
[[noreturn]] void fail_transport(const Text& host = {});
// Ends the command: the answer came but is not what was asked for.
[[noreturn]] void fail_not_understood(const std::string& what);
// The exit status of a download that failed for this kind of reason.
ExitStatus status_of(download::FailureKind kind);

// Parses a task answer; fails when nothing came back or it is not JSON.
util::JsonDoc parse_answer(const Text& answer);
// Fails with the service's "info" unless "zt" reads "1".
util::JsonDoc expect_zt_one(const Text& answer);
// Fails with "info" when the JSON form of "zt" is "0" (the edit operations).
util::JsonDoc expect_zt_not_zero(const Text& answer);

}  // namespace quarrow::cli
