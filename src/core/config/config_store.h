// The configuration file "config" in the run directory: an INI file in GB18030.
// Every read and write goes to the file at the moment of the call. A write is
// a transaction: all of its changes reach the file at once or none does, and a
// crash at any moment leaves the old file or the new one, never a mix.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/text/text.h"

namespace quarrow::config {

// The stored value, or `fallback` when the file, the section or the key is absent.
Text config_read(const Text& section, const Text& key, const Text& fallback = "");

// One change of a transaction: a value set, or (no value) the key removed.
struct ConfigChange {
  Text section;
  Text key;
  std::optional<Text> value;
};

// What a write came to: nothing when it reached the disk, else why not (in the
// system's words, UTF-8).
struct WriteResult {
  bool ok = true;
  std::string error;
  explicit operator bool() const { return ok; }
};

// Every change, in order, in one write.
WriteResult config_apply(const std::vector<ConfigChange>& changes);
WriteResult config_write(const Text& section, const Text& key, const Text& value);
WriteResult config_remove(const Text& section, const Text& key);

// run_dir() + "config".
Text config_path();

// Removes what writes cut short left beside the file (a crash, a kill between
// creating a temporary file and renaming it). Every write does it too.
void remove_stale_temporaries();

namespace detail {
// Runs between writing the new file and renaming it over the old one (tests).
extern std::function<void()> before_config_rename;
}

}  // namespace quarrow::config
