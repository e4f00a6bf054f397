/*
 * Picks the speed-limit pair in force from the settings, multiplying each limit by 1024 to get
 * bytes per second. It maps a moment to a Monday-first weekday and hour, and lets LimitSchedule
 * report a switch only when the schedule's answer changes and differs from the current state.
 */
#include "core/config/speed_limits.h"

namespace quarrow::config {

LimitsInForce limits_in_force(const Settings& s) {
  const int download = s.alt_limits ? s.alt_download_limit : s.download_limit;
  const int upload = s.alt_limits ? s.alt_upload_limit : s.upload_limit;
  return {s.alt_limits, int64_t{download} * 1024, int64_t{upload} * 1024};
}

WeekTime week_time_of(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // tm_wday counts from Sunday 0; adding 6 modulo 7 moves Monday to 0 and Sunday to 6, e.g. Sunday
  // (0+6)%7 = 6.
  return {(local.tm_wday + 6) % 7, local.tm_hour};
}

bool schedule_wants_alternative(const Settings& s, WeekTime when) {
  // Adding 7 lets weekday -1, the day before Monday, read bit 6 (Sunday).
  auto chosen = [&s](int weekday) { return (s.schedule_days >> ((weekday + 7) % 7) & 1) != 0; };
  if (s.schedule_from < s.schedule_to)
    return chosen(when.weekday) && when.hour >= s.schedule_from && when.hour < s.schedule_to;
  // Past midnight: the evening of a chosen day, or the morning after one.
  return (chosen(when.weekday) && when.hour >= s.schedule_from) ||
         (chosen(when.weekday - 1) && when.hour < s.schedule_to);
}

std::optional<bool> LimitSchedule::look(const Settings& s, WeekTime now) {
  if (!s.limit_schedule) {
    last_.reset();
    return std::nullopt;
  }
  const bool wanted = schedule_wants_alternative(s, now);
  if (last_ == wanted) return std::nullopt;
  last_ = wanted;
  // last_ is updated before this test, so an answer that already matches the current state still
  // counts as seen.
  if (wanted == s.alt_limits) return std::nullopt;
  return wanted;
}

}  // namespace quarrow::config
