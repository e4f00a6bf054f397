/*
 * Runs the login, logout and whoami commands on top of the session layer. cmd_login reads the
 * password from a prompt or from stdin, logs in, then saves the log-in while a KeyringWait guard
 * is held. cmd_logout clears the saved log-in the same way. cmd_whoami checks the saved cookie
 * with the service before printing the account. Every failure throws through fail, so each command
 * returns kOk only when it reaches its end.
 */
#include <iostream>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/keyring_wait.h"
#include "core/config/config_store.h"
#include "core/state/login_state.h"
#include "core/config/scramble.h"
#include "core/session/session.h"
#include "core/text/codepage.h"

namespace quarrow::cli {

int cmd_login(Context& ctx, bool password_stdin) {
  if (ctx.args.size() != 1) fail(kUsage, "usage: quarrow-cli login ACCOUNT [--password-stdin]");
  Text account = text_of(ctx.args[0]);
  std::string password = password_stdin ? read_stdin_line() : read_password("Password: ");
  session::LoginResult result = session::log_in(account, text_of(password));
  if (!session::login_succeeded(result)) {
    // With no answer at all, the command ends with the transport's exit status. An answer that
    // refused the log-in ends with status 1 and the service's own message.
    if (!result.answered) fail_transport();
    fail(kFailed, result.message);
  }
  // Remembered as the ticked remember box would: the desktop program resumes it too.
  session::LoginSaved saved;
  {
    // This guard uses the fall_back mode, unlike log-out's stop mode, and no interruption is
    // checked after the save.
    KeyringWait wait(KeyringWait::OnCtrlC::fall_back);
    saved = session::remember_login(account, text_of(password), result.cookies, true);
  }
  if (!saved.written) fail(kFailed, "无法保存配置："_t + Text::from_utf8(saved.written.error));
  // Both notices are only warnings on stderr: the command still succeeds, because the log-in was
  // written to the configuration file.
  if (saved.notice == config::SecretsNotice::no_keyring)
    std::cerr << "no keyring (Secret Service) is running: the password and the session cookie are kept scrambled in "
                 "the configuration file\n";
  if (saved.notice == config::SecretsNotice::keyring_declined)
    std::cerr << "the keyring (Secret Service) did not take the log-in: the password and the session cookie are kept "
                 "scrambled in the configuration file\n";
  if (ctx.json) std::cout << "{\"account\":" << json_quote(ctx.args[0]) << "}\n";
  else std::cout << "logged in as " << ctx.args[0] << '\n';
  return kOk;
}

int cmd_logout(Context& ctx) {
  state::set_account_name(config::config_read("配置"_t, "账号"_t));
  config::WriteResult written;
  {
    KeyringWait wait(KeyringWait::OnCtrlC::stop);
    written = session::log_out();
    // The interruption is checked before the write result, so a stopped wait ends with status 130
    // whatever log_out returned.
    if (wait.interrupted()) fail(kInterrupted, "stopped while waiting for the keyring: the session cookie it holds stays");
  }
  if (!written) fail(kFailed, "无法保存配置："_t + Text::from_utf8(written.error));
  if (!ctx.json) std::cout << "logged out\n";
  else std::cout << "{}\n";
  return kOk;
}

int cmd_whoami(Context& ctx) {
  // require_login sets the account name from the service's cookie check, so the name printed is
  // the one the cookie belongs to.
  require_login();
  if (ctx.json) std::cout << "{\"account\":" << json_quote(utf8(state::account_name())) << "}\n";
  else print_line(state::account_name());
  return kOk;
}

}  // namespace quarrow::cli
