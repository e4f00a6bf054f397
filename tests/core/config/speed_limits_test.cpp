// Which limits are in force: the pair the settings name, in bytes a second,
// the weekly schedule's hours (past midnight too), and the switch at its
// hours that a switch by hand holds against until the next one.
#include <gtest/gtest.h>

#include "core/config/speed_limits.h"

namespace quarrow::testing {
namespace {

using config::LimitSchedule;
using config::Settings;
using config::WeekTime;

Settings scheduled(int days, int from, int to) {
  Settings s;
  s.limit_schedule = true;
  s.schedule_days = days;
  s.schedule_from = from;
  s.schedule_to = to;
  return s;
}

TEST(SpeedLimits, ThePairInForceInBytesASecond) {
  Settings s;
  s.download_limit = 500;
  s.upload_limit = 0;
  s.alt_download_limit = 100;
  s.alt_upload_limit = 50;
  EXPECT_EQ(config::limits_in_force(s), (config::LimitsInForce{false, 500 * 1024, 0}));
  s.alt_limits = true;
  EXPECT_EQ(config::limits_in_force(s), (config::LimitsInForce{true, 100 * 1024, 50 * 1024}));
}

TEST(SpeedLimits, TheScheduleByDayAndHour) {
  constexpr int kMonday = 1, kFriday = 1 << 4, kSunday = 1 << 6;
  struct Case {
    Settings settings;
    WeekTime when;
    bool alternative;
  };
  const Case cases[] = {
      {scheduled(kMonday, 8, 20), {0, 8}, true},    // from its first hour
      {scheduled(kMonday, 8, 20), {0, 19}, true},
      {scheduled(kMonday, 8, 20), {0, 20}, false},  // until its last
      {scheduled(kMonday, 8, 20), {0, 7}, false},
      {scheduled(kMonday, 8, 20), {1, 12}, false},  // Tuesday is not chosen
      {scheduled(kFriday, 22, 6), {4, 23}, true},   // Friday night
      {scheduled(kFriday, 22, 6), {5, 5}, true},    // … into Saturday morning
      {scheduled(kFriday, 22, 6), {5, 6}, false},
      {scheduled(kFriday, 22, 6), {4, 3}, false},   // Friday morning belongs to Thursday night
      {scheduled(kSunday, 23, 1), {0, 0}, true},    // Sunday night into Monday
      {scheduled(kSunday, 23, 1), {6, 0}, false},
      {scheduled(kMonday, 9, 9), {0, 9}, true},     // equal hours: a day from that hour
      {scheduled(kMonday, 9, 9), {1, 8}, true},
      {scheduled(kMonday, 9, 9), {1, 9}, false},
      {scheduled(0, 0, 0), {3, 12}, false},         // no day chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "days " << c.settings.schedule_days << " " << c.settings.schedule_from << "-"
                                    << c.settings.schedule_to << " at day " << c.when.weekday << " hour "
                                    << c.when.hour);
    EXPECT_EQ(config::schedule_wants_alternative(c.settings, c.when), c.alternative);
  }
}

TEST(SpeedLimits, TheScheduleSwitchesAtItsHoursAndASwitchByHandHolds) {
  Settings s = scheduled(0x7f, 8, 20);
  LimitSchedule schedule;
  EXPECT_EQ(schedule.look(s, {2, 9}), true) << "the first look puts its pair in force";
  s.alt_limits = true;
  EXPECT_EQ(schedule.look(s, {2, 10}), std::nullopt);
  s.alt_limits = false;  // by hand, within the period
  EXPECT_EQ(schedule.look(s, {2, 11}), std::nullopt) << "holds until the schedule's next hour";
  EXPECT_EQ(schedule.look(s, {2, 19}), std::nullopt);
  s.alt_limits = true;  // by hand again
  EXPECT_EQ(schedule.look(s, {2, 20}), false) << "the period ended";
  s.alt_limits = false;
  EXPECT_EQ(schedule.look(s, {3, 8}), true);
  s.limit_schedule = false;
  EXPECT_EQ(schedule.look(s, {3, 21}), std::nullopt) << "off, it switches nothing";
  s.limit_schedule = true;
  EXPECT_EQ(schedule.look(s, {3, 9}), true) << "switched on again: a first look";
}

TEST(SpeedLimits, WeekTimeIsLocalFromMonday) {
  std::tm monday{};
  monday.tm_year = 2024 - 1900;
  monday.tm_mon = 0;
  monday.tm_mday = 1;  // a Monday
  monday.tm_hour = 21;
  monday.tm_isdst = -1;
  const WeekTime w = config::week_time_of(std::mktime(&monday));
  EXPECT_EQ(w.weekday, 0);
  EXPECT_EQ(w.hour, 21);
  monday.tm_mday = 7;
  EXPECT_EQ(config::week_time_of(std::mktime(&monday)).weekday, 6);
}

}  // namespace
}  // namespace quarrow::testing
