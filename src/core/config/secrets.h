// Where the remembered password and the session cookie are kept: in the
// desktop's keyring (a Secret Service on the session bus: GNOME Keyring,
// KWallet) when one runs, the configuration then holding only a mark that the
// keyring has them; otherwise, as before, scrambled in the configuration.
#pragma once

#include <vector>

#include "core/config/config_store.h"
#include "core/text/text.h"

namespace quarrow::config {

struct LoginSecrets {
  Text password;
  Text cookie;
};

enum class SecretsKept { keyring, configuration };

struct SecretsPlan {
  SecretsKept where = SecretsKept::configuration;
  // To apply in the same configuration write as the account they belong to.
  std::vector<ConfigChange> changes;
  // The configuration had not said yet that no keyring was found: tell the user once.
  bool tell_no_keyring = false;
};

// Stores the secrets of `account` in the keyring when one takes them (before
// the configuration names the account, so it never names one whose secrets
// are missing), and says what the configuration must hold.
SecretsPlan keep_secrets(const Text& account, const LoginSecrets& secrets);
// After the configuration names `account`: the keyring items of any other
// account of this run directory go.
void drop_other_secrets(const Text& account);
// The saved secrets of the configuration's account, wherever they are kept
// ("" where there are none).
LoginSecrets saved_secrets();
// The saved cookie forgotten (the remembered password stays): the
// configuration changes to apply; the keyring's item goes at once.
std::vector<ConfigChange> forget_cookie_secret();
// The same at a log-out: a password kept in the keyring goes with the cookie.
std::vector<ConfigChange> forget_secrets();

// Whether the configuration says a keyring holds the secrets, or that none
// was found when they were saved.
bool secrets_in_keyring();
bool told_no_keyring();

}  // namespace quarrow::config
