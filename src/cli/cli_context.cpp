/*
 * Shared helpers of the commands: checking the saved log-in, reading ids and folders from
 * arguments, reading share texts, and turning failures into exits. Every failing path goes through
 * fail, which throws, so a caller gets a value only on success. Answers from the service pass
 * through parse_answer first. It tells a transport failure apart from an empty or non-JSON answer,
 * and the two zt checks build on it.
 */
#include "cli/cli_context.h"
#include "cli/keyring_wait.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>

#include "core/config/config_store.h"
#include "core/net/endpoints.h"
#include "core/net/failure_text.h"
#include "core/net/http_client.h"
#include "core/config/secrets.h"
#include "core/state/login_state.h"
#include "core/config/scramble.h"
#include "core/session/session.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "core/text/text_search.h"

namespace quarrow::cli {

void require_login() {
  Text cookie;
  {
    // Reading the secrets may wait on the keyring. A Ctrl+C there ends with status 130 instead of
    // going on with whatever cookie was read.
    KeyringWait wait(KeyringWait::OnCtrlC::stop);
    cookie = config::saved_secrets().cookie;
    if (wait.interrupted()) fail(kInterrupted, "stopped while waiting for the keyring");
  }
  // An empty cookie ends the command here and is never sent to the service.
  if (cookie.empty()) fail(kNotLoggedIn, "not logged in: run  quarrow-cli login ACCOUNT");
  session::CookieCheck check = session::check_cookie(cookie);
  if (!check.answered) fail_transport();
  if (!session::check_succeeded(check))
    fail(kNotLoggedIn, "the saved log-in has expired: run  quarrow-cli login ACCOUNT");
  state::set_account_name(check.account);
}

// A trailing '/' marks a folder. One leading '-' is allowed when digits follow: "-1/" gives id
// "-1" as a folder. "-" alone, "1-2", "/" and "" are refused with the usage status.
DiskId parse_disk_id(const std::string& arg, bool folder_only) {
  DiskId id;
  std::string digits = arg;
  if (!digits.empty() && digits.back() == '/') {
    digits.pop_back();
    id.folder = true;
  }
  bool valid = !digits.empty();
  for (size_t i = 0; i < digits.size(); ++i)
    valid = valid && (std::isdigit(static_cast<unsigned char>(digits[i])) || (i == 0 && digits[i] == '-' && digits.size() > 1));
  if (!valid) fail(kUsage, "not an id: " + arg + " (files are written 123, folders 123/)");
  // folder_only forces the folder flag, so "123" and "123/" name the same folder.
  if (folder_only) id.folder = true;
  id.id = Text::from_bytes(digits);  // ASCII digits
  return id;
}

Text save_folder(const std::string& dir) {
  std::string path = dir;
  // A relative or empty dir is resolved against the current folder. If the current path does not
  // fit the 4096-byte buffer, getcwd fails and the command ends.
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) fail(kFailed, "cannot read the current folder");
    path = path.empty() ? std::string(cwd) : std::string(cwd) + "/" + path;
  }
  Text folder = util::with_trailing_slash(util::from_local_path(path));
  // The folder is created only when it is not a folder already; if it is neither a folder nor can
  // be made, the command ends.
  if (!util::is_folder(folder) && !util::ensure_folder(folder)) fail(kFailed, "该位置不能进行保存: "_t + folder);
  return folder;
}

Text read_share_texts(const std::string& source) {
  std::string bytes;
  if (source == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(source, std::ios::binary);
    if (!in) fail(kFailed, "cannot read " + source);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Only a mark at the very start is dropped, because rfind at position 0 matches the prefix
  // alone.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // a byte-order mark of an editor
  return text_of(bytes);
}

void fail_transport(const Text& host) {
  const std::string detail = net::last_failure_detail();
  const std::string why = detail.empty() ? std::string() : " (" + detail + ")";
  // Every case calls fail, which throws, so no case falls through to the next.
  switch (net::last_failure()) {
    case net::Failure::timed_out:
      fail(kTimedOut, "timed out: the service did not answer in time, or sent under 1 KB/s for 30 s" + why);
    case net::Failure::certificate:
      // When no host is given, the disk service's host is named.
      fail(kCertificate, "certificate refused for " + utf8(host.empty() ? net::host_of(net::disk_host()) : host) + why);
    case net::Failure::too_large:
      fail(kRefused, "answer refused: larger than any the service gives" + why);
    case net::Failure::too_many_redirects:
      fail(kRefused, "answer refused: too many redirects" + why);
    case net::Failure::broken:
      fail(kUnreachable, std::string("无法连接服务器，请检查网络后重试。 (the connection broke off") + why + ")");
    default:
      fail(kUnreachable, "无法连接服务器，请检查网络后重试。" + (why.empty() ? std::string() : " (service unreachable" + why + ")"));
  }
}

void fail_not_understood(const std::string& what) {
  fail(kNotUnderstood, "answer not understood: " + what);
}

// Maps each download failure kind onto the exit status the transport failures use. The final
// return covers a value outside the enumeration.
ExitStatus status_of(download::FailureKind kind) {
  switch (kind) {
    case download::FailureKind::none: return kOk;
    case download::FailureKind::unreachable: return kUnreachable;
    case download::FailureKind::timed_out: return kTimedOut;
    case download::FailureKind::certificate: return kCertificate;
    case download::FailureKind::refused: return kRefused;
    case download::FailureKind::not_understood: return kNotUnderstood;
    case download::FailureKind::other: return kFailed;
  }
  return kFailed;
}

util::JsonDoc parse_answer(const Text& answer) {
  // An empty answer with no transport failure recorded means the service answered with nothing.
  // That ends with status 8, not as a connection error.
  if (answer.empty() && net::last_failure() == net::Failure::none)
    fail_not_understood("the service's answer was empty");
  if (answer.empty()) fail_transport();
  util::JsonDoc doc;
  if (!doc.parse(answer)) fail_not_understood("the service sent something other than JSON");
  return doc;
}

util::JsonDoc expect_zt_one(const Text& answer) {
  util::JsonDoc doc = parse_answer(answer);
  if (doc.get_text("zt") != "1") fail(kFailed, doc.get_text("info"));
  return doc;
}

util::JsonDoc expect_zt_not_zero(const Text& answer) {
  util::JsonDoc doc = parse_answer(answer);
  // Unlike expect_zt_one, only a zt whose JSON form is exactly 0 fails; any other value passes.
  if (doc.get_object("zt").to_text() == "0") fail(kFailed, doc.get_text("info"));
  return doc;
}

}  // namespace quarrow::cli
