/*
 * Turns the program's settings into engine options and brings every number into its range. Because
 * options_from passes its result through clamped, jobs or connections of 0 come out as 1, and 12
 * come out as 8.
 */
#include "core/download/engine_options.h"

#include <algorithm>

#include "core/config/run_dir.h"

namespace quarrow::download {

EngineOptions clamped(EngineOptions o) {
  o.jobs = std::clamp(o.jobs, 1, 8);
  o.connections = std::clamp(o.connections, 1, 8);
  o.host_connections = std::clamp(o.host_connections, 1, 64);
  o.max_tries = std::clamp(o.max_tries, 1, 100);
  o.max_retry_after_s = std::clamp(o.max_retry_after_s, 0, 3600);
  // A negative delay becomes 0, which means the retry comes on the loop's next pass.
  for (int& d : o.retry_delays_ms) d = std::max(d, 0);
  return o;
}

EngineOptions options_from(const config::Settings& s) {
  EngineOptions o;
  o.jobs = s.jobs;
  o.connections = s.connections;
  o.resume = s.resume;
  o.start_when_added = s.start_when_added;
  o.default_folder = config::default_download_dir();
  return clamped(o);
}

}  // namespace quarrow::download
