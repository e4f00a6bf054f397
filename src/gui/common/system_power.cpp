/*
 * Talks to logind's manager over the system bus. SleepInhibitor keeps at most one asynchronous
 * Inhibit call pending: wanted_ records the latest set_held, asking_ marks the pending call and
 * fd_ holds the lock. The reply is kept only if the lock is still wanted. request_power_action
 * sends Suspend or PowerOff without waiting for a reply.
 */
#include "gui/common/system_power.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace quarrow::gui {
namespace {

constexpr char kLogin[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";

QDBusMessage manager_call(const char* method) {
  return QDBusMessage::createMethodCall(kLogin, kManagerPath, kManager, QString::fromLatin1(method));
}

}  // namespace

SleepInhibitor::SleepInhibitor(QObject* parent) : QObject(parent) {}

void SleepInhibitor::set_held(bool held) {
  wanted_ = held;
  // No second request goes out while one is pending; if a release and a new hold both come before
  // the reply, the reply is kept because wanted_ is true again.
  if (held && !fd_.isValid() && !asking_) ask();
  if (!held && fd_.isValid()) {
    fd_ = QDBusUnixFileDescriptor();  // closing it ends the lock
    emit changed(false);
  }
}

void SleepInhibitor::ask() {
  QDBusConnection bus = QDBusConnection::systemBus();
  // With no system bus nothing is asked and asking_ stays false, so a later set_held(true) tries
  // again.
  if (!bus.isConnected()) return;
  QDBusMessage call = manager_call("Inhibit");
  call << QString::fromLatin1("sleep") << QString::fromUtf8("Quarrow盘") << QString::fromUtf8("正在下载文件")
       << QString::fromLatin1("block");
  asking_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    asking_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
    if (reply.isError() || !reply.value().isValid()) return;  // no logind, or it refused
    if (!wanted_) return;  // released meanwhile: the answer's descriptor closes here
    fd_ = reply.value();
    emit changed(true);
  });
}

bool request_power_action(PowerAction action) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = manager_call(action == PowerAction::suspend ? "Suspend" : "PowerOff");
  call << false;  // not interactive: the user chose it beforehand
  return bus.send(call);
}

}  // namespace quarrow::gui
