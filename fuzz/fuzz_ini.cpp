#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/config/ini_file.h"

using quarrow::config::IniFile;

// Reads the input as an INI text, changes a key and checks the change reads back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  IniFile ini(input);
  ini.get(quarrow::Text::from_utf8("配置"), "ck");
  ini.set("Section", "key", "value with spaces ");
  if (IniFile(ini.content()).get("section", "KEY") != "value with spaces ") std::abort();
  ini.remove("Section", "key");
  if (IniFile(ini.content()).get("Section", "key")) std::abort();
  return 0;
}
