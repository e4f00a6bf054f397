/*
 * Turns the settings into the rates of the two shared limiters: apply() runs once at construction
 * and again on every settings change, sets both rates from the pair in force, and emits
 * in_force_changed only when that pair differs from the last one. A ten-second timer asks the
 * schedule whether one of its hours has come, and a switch goes through the settings binding,
 * which saves it and calls apply() again through changed.
 */
#include "gui/app/speed_limits.h"

#include "core/text/size_text.h"
#include "gui/app/settings_binding.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {
namespace {

constexpr int kScheduleLookMs = 10000;

QString rate_words(int64_t bytes_per_second) {
  return bytes_per_second > 0 ? qs(util::size_text(bytes_per_second)) + "/s" : QString::fromUtf8("不限");
}

}  // namespace

SpeedLimits::SpeedLimits(SettingsBinding* binding, QObject* parent) : QObject(parent), binding_(binding) {
  timer_ = new QTimer(this);
  timer_->setInterval(kScheduleLookMs);
  connect(timer_, &QTimer::timeout, this, &SpeedLimits::look_at_schedule);
  timer_->start();
  connect(binding_, &SettingsBinding::changed, this, &SpeedLimits::apply);
  apply(binding_->settings());
}

void SpeedLimits::apply(const config::Settings& settings) {
  const config::LimitsInForce now = config::limits_in_force(settings);
  downloads_->set_rate(now.download);
  uploads_->set_rate(now.upload);
  if (now != in_force_) {
    in_force_ = now;
    emit in_force_changed(now);
  }
  // Also looked at after each change, so a schedule just edited takes effect without waiting for
  // the timer.
  look_at_schedule();
}

void SpeedLimits::set_alternative(bool on) {
  binding_->change([on](config::Settings& s) { s.alt_limits = on; });
}

void SpeedLimits::look_at_schedule() {
  if (std::optional<bool> switched = schedule_.look(binding_->settings(), config::week_time_of(clock())))
    set_alternative(*switched);
}

QString limit_words(const config::LimitsInForce& limits) {
  // Nothing limited in either direction reads 不限速; otherwise a zero rate reads 不限 on its own side.
  if (!limits.alternative && limits.download == 0 && limits.upload == 0) return QString::fromUtf8("不限速");
  return QString::fromUtf8(limits.alternative ? "备用限速" : "限速") + QString::fromUtf8(" ↓") +
         rate_words(limits.download) + QString::fromUtf8(" ↑") + rate_words(limits.upload);
}

}  // namespace quarrow::gui
