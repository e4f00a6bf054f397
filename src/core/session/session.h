// Log-in, log-out and the check of a saved cookie against the disk host.
#pragma once

#include "core/config/config_store.h"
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
// choice, and with it the password and cookie (in the keyring when one runs,
// else scrambled). Also sets account_name.
struct LoginSaved {
  config::WriteResult written;
  // No keyring took the secrets, and the user has not been told so yet.
  bool tell_no_keyring = false;
};
LoginSaved remember_login(const Text& account, const Text& password, const Text& cookies, bool remember);

// Sends the log-out request and clears the saved cookie.
config::WriteResult log_out();
// The log-out request alone; its answer is not needed.
void send_log_out();
// Clears the saved cookie and the keyring's secrets (a log-out whose request
// is sent elsewhere).
config::WriteResult forget_log_in();
// Clears the saved cookie alone (an expired session): a remembered password
// stays for the next log-in, wherever it is kept.
config::WriteResult forget_cookie();

}  // namespace quarrow::session
