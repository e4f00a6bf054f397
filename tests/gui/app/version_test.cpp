#include <gtest/gtest.h>

#include "run_program.h"

namespace quarrow::testing {
namespace {

const std::map<std::string, std::string> kQuiet = {{"ASAN_OPTIONS", "detect_leaks=0"}};

// --version answers before any display is opened: with the X11 platform forced
// and no display, a QApplication could not start.
TEST(Version, PrintedWithoutADisplay) {
  ProgramResult run = run_program(QUARROW_BINARY, {"--version"},
                                  {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "quarrow " QUARROW_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(Version, NoOtherOption) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"--version", "--json"}, {"--somewhere"}}) {
    SCOPED_TRACE(args[0]);
    ProgramResult run = run_program(QUARROW_BINARY, args, kQuiet);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Usage: quarrow [--version | --tray] [TEXT_OR_LINK...]\n"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace quarrow::testing
