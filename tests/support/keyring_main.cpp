// The keyring suite runs with a Secret Service of its own, started before the
// first test and ended after the last.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "session_keyring.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();  // test discovery at build time needs no keyring
  quarrow::testing::SessionKeyring keyring;
  if (!keyring.ok()) {
    std::fprintf(stderr, "no Secret Service for the keyring tests: %s\n", keyring.error().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
