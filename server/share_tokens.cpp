/*
 * Makes and checks share tokens. A token is the key, an underscore, and app.mac over the purpose
 * and key joined by a colon. Checking a token rebuilds it from its key and compares the two whole.
 */
#include "share_tokens.h"

namespace qs {

std::string share_token(const App& app, std::string_view purpose, const std::string& key) {
  return key + "_" + app.mac(std::string(purpose) + ":" + key);
}

std::optional<std::string> key_of_token(const App& app, std::string_view purpose, std::string_view token) {
  // The last underscore separates key from checksum. Rebuilding from that key and comparing the
  // whole token rejects a token if its key, purpose or checksum differs.
  size_t sep = token.rfind('_');
  if (sep == std::string_view::npos) return std::nullopt;
  std::string key(token.substr(0, sep));
  if (share_token(app, purpose, key) != token) return std::nullopt;
  return key;
}

std::optional<StoredFile> file_of_token(const App& app, std::string_view purpose, std::string_view token) {
  auto key = key_of_token(app, purpose, token);
  if (!key) return std::nullopt;
  auto f = app.store.file_by_key(*key);
  // A deleted file yields nothing even when its token checks out.
  if (!f || f->deleted) return std::nullopt;
  return f;
}

}  // namespace qs
