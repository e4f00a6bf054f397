/*
 * Handles the command-line program's terminal side: failures become thrown CommandError values,
 * and Texts are converted to UTF-8 and escaped before printing. Passwords are read with echo off.
 * For as long as read_password reads, it installs handlers for the ending signals. The terminal
 * mode saved in g_terminal_mode is then put back whether the line arrives or the program is ended
 * at the prompt.
 */
#include "cli/cli_io.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <iostream>

#include "cli/terminal_text.h"
#include "core/text/codepage.h"
#include "core/text/text_search.h"

namespace quarrow::cli {

void fail(ExitStatus status, const Text& message) { throw CommandError{status, utf8(message)}; }
void fail(ExitStatus status, const std::string& utf8_message) { throw CommandError{status, utf8_message}; }
void fail(ExitStatus status, const char* utf8_message) { throw CommandError{status, utf8_message}; }

std::string utf8(const Text& text) { return util::gbk_to_utf8(text); }
Text text_of(const std::string& utf8) { return util::utf8_to_gbk_whole(utf8); }

std::string terminal_text(const Text& text) { return escape_for_terminal(utf8(text), true); }

void print_line(const Text& text) { std::cout << terminal_text(text) << '\n'; }

void print_fields(const std::vector<Text>& fields) {
  std::string line;
  // Each field is escaped on its own without keeping line breaks, so only the tabs placed here
  // separate fields.
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + escape_for_terminal(utf8(fields[i]));
  std::cout << line << '\n';
}

std::string read_stdin_line() {
  std::string line;
  std::getline(std::cin, line);
  // A CR before the newline, as sent with CRLF line ends, is dropped so it does not become part of
  // the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

namespace {

// The terminal's mode before the prompt took the echo away, for a signal
// handler to put back: a program ended at the prompt (Ctrl+C, a closed
// terminal) would otherwise leave the shell typing blind.
termios g_terminal_mode{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Each signal's previous action is saved at the index it has in kEndingSignals, so the handler can
// find the one to put back.
struct sigaction g_previous[std::size(kEndingSignals)];

void restore_terminal_and_end(int signal_number) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal_mode);
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\n", 1);
  // The previous action must be back before raise, or the raised signal would come back to this
  // handler instead of ending the program.
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (kEndingSignals[i] == signal_number) ::sigaction(signal_number, &g_previous[i], nullptr);
  ::raise(signal_number);  // what the signal would have done: end the program
}

}  // namespace

std::string read_password(const std::string& prompt) {
  // When stdin is not a terminal (a pipe, a file), there is no echo to hide, so a plain line is
  // read.
  if (!::isatty(STDIN_FILENO)) return read_stdin_line();
  std::cerr << prompt << std::flush;
  // If the terminal mode cannot be read, echo stays on and no handler is installed.
  if (::tcgetattr(STDIN_FILENO, &g_terminal_mode) != 0) return read_stdin_line();
  struct sigaction restore {};
  restore.sa_handler = restore_terminal_and_end;
  ::sigemptyset(&restore.sa_mask);
  // The handlers are installed before echo goes off, so a signal can never leave the terminal
  // quiet.
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &restore, &g_previous[i]);
  termios quiet = g_terminal_mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::string line = read_stdin_line();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal_mode);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
  // The user's Enter was not echoed, so the line break is written here.
  std::cerr << '\n';
  return line;
}

std::string json_quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace quarrow::cli
