// What the program asks of the system's power management (logind, over the
// system bus): no sleep while downloads run, and a suspend or a power-off
// when the user asked for one after the last download. Every call returns at
// once; a system without logind just does without.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace quarrow::gui {

class SleepInhibitor : public QObject {
  Q_OBJECT
 public:
  explicit SleepInhibitor(QObject* parent = nullptr);

  // Holds the lock while `held` (asked for again when the answer comes after a release).
  void set_held(bool held);
  bool held() const { return fd_.isValid(); }

 signals:
  void changed(bool held);

 private:
  void ask();

  QDBusUnixFileDescriptor fd_;  // logind keeps the lock while this stays open
  bool wanted_ = false;
  bool asking_ = false;
};

enum class PowerAction { suspend, power_off };
// Asks logind to suspend or power off the machine (the user's own request,
// after the last download); false when the request could not be sent.
bool request_power_action(PowerAction action);

}  // namespace quarrow::gui
