/*
 * Holds the single Settings object and the fixed folder, which is a Text rather than an atomic and
 * so sits behind a mutex.
 */
#include "core/state/settings.h"

#include <mutex>

namespace quarrow::state {
namespace {

std::mutex g_mutex;
Text g_fixed_folder;

}  // namespace

Settings& settings() {
  static Settings s;
  return s;
}

Text fixed_folder() {
  std::lock_guard lock(g_mutex);
  return g_fixed_folder;
}

void set_fixed_folder(const Text& folder) {
  std::lock_guard lock(g_mutex);
  g_fixed_folder = folder;
}

}  // namespace quarrow::state
