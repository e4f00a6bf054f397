/*
 * Decides whether the login password and cookie go to the keyring or into the configuration's
 * section, as scrambled text. keep_secrets only stores to the keyring and returns a plan: the
 * configuration changes, including the mark that records the outcome, plus a notice for the user.
 * The caller applies that plan. Readers such as saved_secrets, drop_cookie_secret and
 * forget_password_changes then use that mark to choose between the keyring and the scrambled
 * entries.
 */
#include "core/config/secrets.h"

#include "core/config/keyring.h"
#include "core/config/scramble.h"

namespace quarrow::config {
namespace {

const Text& section() {
  static const Text s = "配置"_t;
  return s;
}
// "真": the keyring holds the secrets; "假": none was found when they were
// saved; "拒绝": the keyring declined them (a prompt cancelled).
const Text& mark_key() {
  static const Text k = "钥匙环"_t;
  return k;
}
const Text& password_key() {
  static const Text k = "密码"_t;
  return k;
}
const Text& in_keyring() {
  static const Text v = "真"_t;
  return v;
}
const Text& not_found() {
  static const Text v = "假"_t;
  return v;
}
const Text& declined() {
  static const Text v = "拒绝"_t;
  return v;
}
constexpr char kPasswordKind[] = "password";
constexpr char kCookieKind[] = "cookie";

Text account() { return config_read(section(), "账号"_t); }

}  // namespace

bool secrets_in_keyring() { return config_read(section(), mark_key()) == in_keyring(); }

KeyringNote keyring_note() {
  const Text mark = config_read(section(), mark_key());
  if (mark == not_found()) return KeyringNote::not_found;
  // A refusal remembered for this run reports declined even when the stored mark says otherwise.
  if (mark == declined() || keyring::declined_this_run()) return KeyringNote::declined;
  return KeyringNote::none;
}

SecretsPlan keep_secrets(const Text& name, const LoginSecrets& secrets) {
  SecretsPlan plan;
  // The cookie is stored only after the password is; from then on, `answer` is the cookie's
  // answer.
  keyring::Answer answer = keyring::store(name, kPasswordKind, secrets.password);
  const bool password_stored = answer == keyring::Answer::done;
  if (password_stored) answer = keyring::store(name, kCookieKind, secrets.cookie);
  if (answer == keyring::Answer::done) {
    plan.where = SecretsKept::keyring;
    // When everything is in the keyring, the scrambled password and "ck" entries are blanked and
    // only the mark remains.
    plan.changes = {{section(), password_key(), Text()}, {section(), "ck", Text()}, {section(), mark_key(), in_keyring()}};
    return plan;
  }
  if (password_stored) keyring::remove(name, kPasswordKind);  // half stored: nothing of it stays
  // Any answer other than none_found, either declined or gave_up, counts as a keyring that exists,
  // so it gets the declined notice and mark.
  const bool found = answer != keyring::Answer::none_found;
  if (found) plan.notice = SecretsNotice::keyring_declined;
  else if (config_read(section(), mark_key()) != not_found()) plan.notice = SecretsNotice::no_keyring;
  plan.changes = {{section(), password_key(), scramble_text(secrets.password)},
                  {section(), "ck", scramble_text(secrets.cookie)},
                  {section(), mark_key(), found ? declined() : not_found()}};
  return plan;
}

// The answer is ignored; when the keyring cannot be reached, the items simply stay.
void drop_other_secrets(const Text& name) { keyring::remove_others(name); }

LoginSecrets saved_secrets() {
  LoginSecrets secrets;
  if (secrets_in_keyring()) {
    const Text name = account();
    // The cookie is looked up only when the password lookup succeeds; lookup clears its output
    // first, so a failed password lookup leaves both values "".
    if (keyring::lookup(name, kPasswordKind, secrets.password) == keyring::Answer::done)
      keyring::lookup(name, kCookieKind, secrets.cookie);
    return secrets;
  }
  // A configuration of an earlier release, or one without a keyring.
  secrets.password = unscramble_text(config_read(section(), password_key()));
  secrets.cookie = unscramble_text(config_read(section(), "ck"));
  return secrets;
}

std::vector<ConfigChange> forget_cookie_changes() { return {{section(), "ck", Text()}}; }

void drop_cookie_secret() {
  // Nothing is sent to the keyring unless the configuration marks it as holding the secrets.
  if (secrets_in_keyring()) keyring::remove(account(), kCookieKind);
}

std::vector<ConfigChange> forget_password_changes() {
  // The password entry gets an empty Text, while "ck" gets std::nullopt, and so does the mark when
  // the keyring holds the secrets.
  std::vector<ConfigChange> changes = {{section(), password_key(), Text()}, {section(), "ck", std::nullopt}};
  if (secrets_in_keyring()) changes.push_back({section(), mark_key(), std::nullopt});
  return changes;
}

}  // namespace quarrow::config
