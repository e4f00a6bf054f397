/*
 * Drives the account's session against the disk host through web_request. check_cookie tests a
 * saved cookie on the disk page, log_in posts the log-in form, and both store the resulting cookie
 * text in the shared state. remember_login gathers every configuration change into one
 * config_apply. log_out sends the log-out request before forgetting the cookie.
 */
#include "core/session/session.h"

#include "core/net/failure_text.h"
#include "core/net/cookies.h"
#include "core/net/endpoints.h"
#include "core/net/form_body.h"
#include "core/net/web_request.h"
#include "core/config/config_store.h"
#include "core/config/secrets.h"
#include "core/state/login_state.h"
#include "core/config/scramble.h"
#include "core/text/codepage.h"
#include "core/text/text_search.h"

namespace quarrow::session {

CookieCheck check_cookie(Text& cookie) {
  Text headers = net::kDiskHostHeader;
  int status = 0;
  net::WebRequestOptions options;
  options.cookie = &cookie;
  options.headers = &headers;
  options.status = &status;
  // With no auto_merge given, web_request merges the answer's cookies into the caller's cookie
  // before it is stored below.
  Text page = util::utf8_to_gbk(net::web_request(net::disk_host() + "/mydisk.php", options));
  state::set_cookie_text(cookie);

  // Status stays 0 only when the request did not complete, which marks the check as unanswered.
  CookieCheck check{{}, {}, status != 0, {}};
  if (!check.answered) check.why_not = net::last_failure_text(net::disk_host());
  if (util::contains(page, "退出"_t)) {
    // The account is the text after the log-out link's "&", up to the closing quote.
    check.account = util::text_between(page, "account.php?action=logout&", "\"");
    check.message = "登录成功，欢迎回来："_t + check.account;
  } else {
    check.message = "登录失败，cookie过期。"_t;
  }
  return check;
}

bool check_succeeded(const CookieCheck& check) { return util::contains(check.message, "登录成功"_t); }

LoginResult log_in(const Text& account, const Text& password) {
  net::FormBody form;
  form.field("action", "login").field("task", "login").field("ref", "/mydisk.php").field("formhash", "3e9b7c42");
  form.field("username", account).field("password", password);
  Text headers = net::kDiskHostHeader;
  Text cookies;
  int status = 0;
  net::WebRequestOptions options;
  options.method = 1;
  options.body = form.text();
  options.cookies_out = &cookies;
  options.headers = &headers;
  options.status = &status;
  Text page = util::utf8_to_gbk(net::web_request(net::disk_host() + "/account.php", options));
  // Kept as the next request sends them: at most kMaxCookies, however many
  // the answer set, so a flood never reaches the saved log-in.
  Text none;
  net::merge_cookies(none, cookies);
  state::set_cookie_text(cookies);

  // Cookies are returned even when log-in failed, and answered follows the same rule as
  // check_cookie: status 0 means no answer.
  LoginResult result{{}, cookies, status != 0};
  // With an answer, the page's markers are tried in order, and a page matching none gets the
  // generic credentials message.
  if (status == 0) result.message = net::last_failure_text(net::disk_host());
  else if (util::contains(page, "登录成功，欢迎您回来。"_t)) result.message = "登录成功，欢迎您回来："_t + account;
  else if (util::contains(page, "该用户名未注册。"_t)) result.message = "该用户名未注册。"_t;
  else if (util::contains(page, "用户密码不正确，长度请在6-20位之间。"_t))
    result.message = "用户密码不正确，长度请在6-20位之间。"_t;
  else result.message = "用户名或密码错误。"_t;
  return result;
}

bool login_succeeded(const LoginResult& result) { return util::contains(result.message, "登录成功"_t); }

LoginSaved remember_login(const Text& account, const Text& password, const Text& cookies, bool remember) {
  const Text section = "配置"_t;
  // The remember flag and the account lead the change list; the secret or forget changes are
  // appended after them.
  std::vector<config::ConfigChange> changes = {{section, "记住密码"_t, remember ? "真"_t : "假"_t},
                                               {section, "账号"_t, account}};
  LoginSaved saved;
  if (remember) {
    // Into the keyring first: the configuration never names an account whose
    // secrets are not there yet.
    config::SecretsPlan plan = config::keep_secrets(account, {password, cookies});
    changes.insert(changes.end(), plan.changes.begin(), plan.changes.end());
    saved.notice = plan.notice;
  } else {
    const std::vector<config::ConfigChange> forget = config::forget_password_changes();
    changes.insert(changes.end(), forget.begin(), forget.end());
  }
  saved.written = config::config_apply(changes);
  // The secrets of another account, or of this one when it is not remembered, go now.
  if (saved.written) config::drop_other_secrets(remember ? account : Text());
  // The account name is set whether or not the write succeeded, and send_log_out builds its URL
  // from it.
  state::set_account_name(account);
  return saved;
}

// Uses default options, so this is a GET with the 15-second timeout and default headers; the body
// and status are discarded.
void send_log_out() { net::web_request(net::disk_host() + "/account.php?action=logout&" + state::account_name()); }

config::WriteResult log_out() {
  // The request goes out before the cookie is forgotten, and its outcome does not affect the
  // returned write result.
  send_log_out();
  return forget_cookie();
}

config::WriteResult forget_cookie() {
  config::WriteResult written = config::config_apply(config::forget_cookie_changes());
  // The keyring's cookie is dropped even when the configuration write failed.
  config::drop_cookie_secret();
  return written;
}

}  // namespace quarrow::session
