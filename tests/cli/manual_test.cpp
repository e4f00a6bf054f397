// The manual page of quarrow-cli against the program's own --help: every
// command and every exit status the help names has its entry in the page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "run_program.h"

namespace quarrow::testing {
namespace {

std::string section(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return {};
  return text.substr(start, text.find(to, start) - start);
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    out.insert((*it)[1]);
  return out;
}

TEST(Manual, HasEveryCommandAndExitStatusOfTheHelp) {
  const std::string help = run_program(QUARROW_CLI_BINARY, {"--help"}, {{"ASAN_OPTIONS", "detect_leaks=0"}}).out;
  // A command starts its line, followed by its arguments or its description.
  const std::set<std::string> commands =
      matches(section(help, "\nAccount:\n", "\nOptions:\n"), std::regex(R"(\n  ([a-z]+)(  | [A-Z[-]|\n))"));
  const std::set<std::string> statuses =
      matches(section(help, "\nExit status:\n", "\n\n"), std::regex(R"(\n  ([0-9]+) )"));
  EXPECT_EQ(commands.size(), 19u) << help;
  EXPECT_EQ(statuses.size(), 12u) << help;

  std::ifstream in(QUARROW_SOURCE_DIR "/packaging/man/quarrow-cli.1");
  std::ostringstream page;
  page << in.rdbuf();
  const std::string command_entries = section(page.str(), "\n.SH COMMANDS\n", "\n.SH OPTIONS\n");
  const std::string status_entries = section(page.str(), "\n.SH EXIT STATUS\n", "\n.SH ENVIRONMENT\n");
  for (const std::string& command : commands)
    EXPECT_NE(command_entries.find("\n.TP\n\\fB" + command + "\\fR"), std::string::npos) << command;
  for (const std::string& status : statuses)
    EXPECT_NE(status_entries.find("\n.TP\n.B " + status + "\n"), std::string::npos) << status;
}

}  // namespace
}  // namespace quarrow::testing
