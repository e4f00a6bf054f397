/*
 * Checks that quarrow-cli --version prints exactly the program name and the build's
 * QUARROW_VERSION on one line with status 0, and that --help lists a --version option.
 */
#include <gtest/gtest.h>

#include "run_program.h"

namespace quarrow::testing {
namespace {

TEST(Version, PrintedAndNamedInTheHelp) {
  ProgramResult run = run_program(QUARROW_CLI_BINARY, {"--version"}, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "quarrow-cli " QUARROW_VERSION "\n");
  ProgramResult help = run_program(QUARROW_CLI_BINARY, {"--help"}, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_NE(help.out.find("\n  --version "), std::string::npos) << help.out;
}

}  // namespace
}  // namespace quarrow::testing
