// Where the remembered password and the session cookie are kept: in the
// desktop's keyring (a Secret Service on the session bus: GNOME Keyring,
// KWallet) when one takes them, the configuration then holding only a mark
// that the keyring has them; otherwise, as before, scrambled in the
// configuration, with a mark that says why (no keyring found, or declined).
// The keyring calls block (keyring.h): windows make them off the UI thread.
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

// What the user is told when the secrets stay in the configuration.
enum class SecretsNotice {
  none,
  no_keyring,        // none was found (said once: the configuration remembers it was said)
  keyring_declined,  // the keyring would not take them this run (said each time)
};

struct SecretsPlan {
  SecretsKept where = SecretsKept::configuration;
  // To apply in the same configuration write as the account they belong to.
  std::vector<ConfigChange> changes;
  SecretsNotice notice = SecretsNotice::none;
};

// Stores the secrets of `account` in the keyring when one takes them (before
// the configuration names the account, so it never names one whose secrets
// are missing), and says what the configuration must hold.
SecretsPlan keep_secrets(const Text& account, const LoginSecrets& secrets);
// After the configuration names `account`: the keyring items of any other
// account of this run directory go (all of them when `account` is "").
void drop_other_secrets(const Text& account);
// The saved secrets of the configuration's account, wherever they are kept
// ("" where there are none, or the keyring would not give them).
LoginSecrets saved_secrets();
// The saved cookie forgotten (a log-out, an expired session; the remembered
// password stays): the configuration changes to apply, then the keyring's
// item to drop (it may wait on the keyring).
std::vector<ConfigChange> forget_cookie_changes();
void drop_cookie_secret();
// A log-in that is not to be remembered: the mark that sends readers to the
// keyring goes too (its items go with drop_other_secrets).
std::vector<ConfigChange> forget_password_changes();

// Whether the configuration says a keyring holds the secrets.
bool secrets_in_keyring();

// What the settings page says about where the secrets are.
enum class KeyringNote { none, not_found, declined };
KeyringNote keyring_note();

}  // namespace quarrow::config
