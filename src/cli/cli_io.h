// What the command-line program needs of its terminal: UTF-8 output of Texts,
// errors with their exit status, and a password prompt without echo.
#pragma once

#include <string>
#include <vector>

#include "core/text/text.h"

namespace quarrow::cli {

enum ExitStatus {
  kOk = 0,
  kFailed = 1,         // the service refused, or a file or folder failed
  kUsage = 2,          // the command line is wrong
  kNotLoggedIn = 3,    // no saved log-in, or it has expired
  kUnreachable = 4,    // no answer from the service, or the connection broke
  kTimedOut = 5,       // no connection in time, or the transfer stalled
  kCertificate = 6,    // the server's certificate was refused
  kRefused = 7,        // an answer refused: too large, or redirects without end
  kNotUnderstood = 8,  // an answer that is not what was asked for (HTML, malformed)
  kNothingRunning = 9,  // no daemon or desktop program serves the run directory's download list
  kQueueTaken = 10,     // another program keeps the run directory's download list
  kInterrupted = 130,  // Ctrl-C
};

// Thrown by commands and caught in main: a message for stderr and the status.
struct CommandError {
  ExitStatus status;
  std::string message;  // UTF-8
};

[[noreturn]] void fail(ExitStatus status, const Text& message);
// The same with a message that is UTF-8 already (the program's own words, arguments).
[[noreturn]] void fail(ExitStatus status, const std::string& utf8_message);
[[noreturn]] void fail(ExitStatus status, const char* utf8_message);

// Prints a Text (GB18030) as UTF-8, escaped for the terminal; line breaks stay.
void print_line(const Text& text);
// One line of tab-separated fields, each escaped whole (a tab or a line break
// inside a field cannot break the line).
void print_fields(const std::vector<Text>& fields);
std::string utf8(const Text& text);
// A Text for the terminal: UTF-8, escaped, with LF line breaks.
std::string terminal_text(const Text& text);
Text text_of(const std::string& utf8);

// Reads a password from the terminal without echo, or a line from stdin.
std::string read_password(const std::string& prompt);
std::string read_stdin_line();

// A JSON string literal of a UTF-8 text.
std::string json_quote(const std::string& utf8);

}  // namespace quarrow::cli
