// Log-in, log-out and the check of a saved cookie against the disk host.
#pragma once

#include "core/config/config_store.h"
#include "core/config/secrets.h"
#include "core/text/text.h"

namespace quarrow::session {

struct CookieCheck {
  Text message;   // contains "登录成功" when the service accepts the cookie
  Text account;   // the account the disk page names (meaningful on success)
  bool answered;  // false when no answer came at all (offline, service down)
  Text why_not;   // when no answer came: what failed, in words
};

// One request to the disk page with the cookie, which receives the answer's
// cookies; sets cookie_text.
CookieCheck check_cookie(Text& cookie);
bool check_succeeded(const CookieCheck& check);

struct LoginResult {
  Text message;  // contains "登录成功" on success
  Text cookies;  // the cookies the answer set, also on failure
  bool answered = true;  // false when no answer came: `message` then says what failed
};

// Posts the log-in form; sets cookie_text to the cookies the answer set.
LoginResult log_in(const Text& account, const Text& password);
bool login_succeeded(const LoginResult& result);

// What a successful log-in stores, in one write: the account, the remember
// choice, and with it the password and cookie (in the keyring when one takes
// them, else scrambled); without it, the password is forgotten wherever it was
// kept. Also sets account_name. Waits on the keyring: off the UI thread.
struct LoginSaved {
  config::WriteResult written;
  // What to tell the user about where the secrets went.
  config::SecretsNotice notice = config::SecretsNotice::none;
};
LoginSaved remember_login(const Text& account, const Text& password, const Text& cookies, bool remember);

// Sends the log-out request and forgets the saved cookie (forget_cookie).
config::WriteResult log_out();
// The log-out request alone; its answer is not needed.
void send_log_out();
// Clears the saved cookie (a log-out, an expired session): a remembered
// password stays for the next log-in, wherever it is kept. Waits on the
// keyring when it holds the cookie.
config::WriteResult forget_cookie();

}  // namespace quarrow::session
