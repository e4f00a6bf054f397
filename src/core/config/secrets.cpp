#include "core/config/secrets.h"

#include "core/config/keyring.h"
#include "core/config/scramble.h"

namespace quarrow::config {
namespace {

const Text& section() {
  static const Text s = "配置"_t;
  return s;
}
// "真": the keyring holds the secrets; "假": none was found when they were saved.
const Text& mark_key() {
  static const Text k = "钥匙环"_t;
  return k;
}
const Text& password_key() {
  static const Text k = "密码"_t;
  return k;
}
constexpr char kPasswordKind[] = "password";
constexpr char kCookieKind[] = "cookie";

Text account() { return config_read(section(), "账号"_t); }

}  // namespace

bool secrets_in_keyring() { return config_read(section(), mark_key()) == "真"_t; }
bool told_no_keyring() { return config_read(section(), mark_key()) == "假"_t; }

SecretsPlan keep_secrets(const Text& name, const LoginSecrets& secrets) {
  SecretsPlan plan;
  if (keyring::store(name, kPasswordKind, secrets.password) && keyring::store(name, kCookieKind, secrets.cookie)) {
    plan.where = SecretsKept::keyring;
    plan.changes = {{section(), password_key(), Text()}, {section(), "ck", Text()}, {section(), mark_key(), "真"_t}};
    return plan;
  }
  keyring::remove(name, kPasswordKind);  // half stored: nothing of it stays
  plan.tell_no_keyring = !told_no_keyring();
  plan.changes = {{section(), password_key(), scramble_text(secrets.password)},
                  {section(), "ck", scramble_text(secrets.cookie)},
                  {section(), mark_key(), "假"_t}};
  return plan;
}

void drop_other_secrets(const Text& name) { keyring::remove_others(name); }

LoginSecrets saved_secrets() {
  LoginSecrets secrets;
  if (secrets_in_keyring()) {
    const Text name = account();
    keyring::lookup(name, kPasswordKind, secrets.password);
    keyring::lookup(name, kCookieKind, secrets.cookie);
    return secrets;
  }
  // A configuration of an earlier release, or one without a keyring.
  secrets.password = unscramble_text(config_read(section(), password_key()));
  secrets.cookie = unscramble_text(config_read(section(), "ck"));
  return secrets;
}

std::vector<ConfigChange> forget_cookie_secret() {
  if (secrets_in_keyring()) keyring::remove(account(), kCookieKind);
  return {{section(), "ck", Text()}};
}

std::vector<ConfigChange> forget_secrets() {
  if (secrets_in_keyring()) keyring::remove(account(), kPasswordKind);
  return forget_cookie_secret();
}

}  // namespace quarrow::config
