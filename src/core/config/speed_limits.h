// Which speed limits are in force: the normal pair or the alternative one,
// and the weekly schedule that switches between them at its hours.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "core/config/settings.h"

namespace quarrow::config {

struct LimitsInForce {
  bool alternative = false;
  int64_t download = 0;  // bytes per second, 0: none
  int64_t upload = 0;
  bool operator==(const LimitsInForce&) const = default;
};

LimitsInForce limits_in_force(const Settings& s);

// A moment of the week in local time: Monday 0 … Sunday 6, hour 0-23.
struct WeekTime {
  int weekday = 0;
  int hour = 0;
};
WeekTime week_time_of(std::time_t when);

// Whether the schedule puts the alternative pair in force then: on its days
// from its starting hour until its ending one; a period that ends at or
// before its start runs past midnight into the next day (equal hours: a whole
// day from that hour), and belongs to the day it started on.
bool schedule_wants_alternative(const Settings& s, WeekTime when);

// Follows the schedule: the pair switches when the schedule's answer changes
// (and at the first look), so a switch by hand holds until the next hour the
// schedule names.
class LimitSchedule {
 public:
  // The alternative pair's new state, or nothing when it stays as it is.
  std::optional<bool> look(const Settings& s, WeekTime now);

 private:
  std::optional<bool> last_;
};

}  // namespace quarrow::config
