/*
 * Keeps the API's bearer token in the run directory's rpc-token file. load_or_make_token reuses
 * the token only when the file is a regular file of this user, closed to group and others, and its
 * first line is exactly 64 lowercase hex digits. Otherwise it writes a fresh random one with mode
 * 0600 through an atomic rename. read_token, for clients, returns the first line with none of
 * these checks.
 */
#include "daemon/rpc_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "core/text/codepage.h"
#include "daemon/run_files.h"

namespace quarrow::daemon {
namespace {

constexpr size_t kTokenBytes = 32;
const char kTokenName[] = "rpc-token";

// 32 bytes give 64 hex digits; upper case is refused since new_token writes only lower case.
bool well_formed(const std::string& token) {
  return token.size() == kTokenBytes * 2 &&
         std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isxdigit(c) && !std::isupper(c); });
}

std::string new_token() {
  unsigned char bytes[kTokenBytes];
  // Loops until all 32 bytes are filled; a short fill or an error (n <= 0) just tries again.
  for (size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// The file's first line, with whether only its owner may read it.
std::string read_token_file(const std::string& path, bool* private_to_owner) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  struct stat st {};
  if (private_to_owner)
    *private_to_owner = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
  char buffer[256];
  // A single read of at most 256 bytes; only the text before the first line break is kept.
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  std::string text = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

TokenFile load_or_make_token(const Text& run_dir) {
  const Text path = run_dir + kTokenName;
  bool private_to_owner = false;
  TokenFile file;
  file.token = read_token_file(util::local_path(path), &private_to_owner);
  if (private_to_owner && well_formed(file.token)) return file;
  file.token = new_token();
  file.made = true;
  // When the write fails the token is cleared, so the caller has none, while error says why and
  // made stays true.
  if (!write_file_atomically(path, file.token + "\n", 0600, &file.error)) file.token.clear();
  return file;
}

std::string read_token(const Text& run_dir) { return read_token_file(util::local_path(run_dir + kTokenName), nullptr); }

}  // namespace quarrow::daemon
