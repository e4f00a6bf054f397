// The program's speed limits: the download rate every transfer of the engine
// shares and the upload rate the upload window's worker takes from, set from
// the settings (the normal pair or the alternative one), with the weekly
// schedule looked at on a clock the tests may replace.
#pragma once

#include <QObject>
#include <QTimer>

#include <ctime>
#include <functional>
#include <memory>

#include "core/config/speed_limits.h"
#include "core/net/rate_limiter.h"

namespace quarrow::gui {

class SettingsBinding;

class SpeedLimits : public QObject {
  Q_OBJECT
 public:
  SpeedLimits(SettingsBinding* binding, QObject* parent);

  // Shared with the engine and the upload worker, which may outlive this object.
  const std::shared_ptr<net::RateLimiter>& downloads() const { return downloads_; }
  const std::shared_ptr<net::RateLimiter>& uploads() const { return uploads_; }
  const config::LimitsInForce& in_force() const { return in_force_; }

  // Switches to the alternative pair or back (saved with the settings).
  void set_alternative(bool on);
  // Switches the pair when the schedule has come to one of its hours.
  void look_at_schedule();
  // Looks at the schedule every few seconds.
  QTimer* schedule_timer() const { return timer_; }
  // The time the schedule reads.
  std::function<std::time_t()> clock = [] { return std::time(nullptr); };

 signals:
  void in_force_changed(const config::LimitsInForce& limits);

 private:
  void apply(const config::Settings& settings);

  SettingsBinding* binding_;
  std::shared_ptr<net::RateLimiter> downloads_ = std::make_shared<net::RateLimiter>();
  std::shared_ptr<net::RateLimiter> uploads_ = std::make_shared<net::RateLimiter>();
  config::LimitSchedule schedule_;
  config::LimitsInForce in_force_;
  QTimer* timer_;
};

// The limit in force in a few words: "不限速", "限速 ↓2 MB/s ↑不限",
// "备用限速 ↓512 KB/s ↑128 KB/s".
QString limit_words(const config::LimitsInForce& limits);

}  // namespace quarrow::gui
