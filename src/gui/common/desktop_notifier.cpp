#include "gui/common/desktop_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace quarrow::gui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusConnection bus_of_hooks() {
  return notifier_hooks().bus ? notifier_hooks().bus() : QDBusConnection::sessionBus();
}

}  // namespace

NotifierHooks& notifier_hooks() {
  static NotifierHooks hooks;
  return hooks;
}

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent), bus_(bus_of_hooks()) {
  if (!bus_.isConnected()) return;
  bus_.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(action_invoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(closed(uint, uint)));
}

bool DesktopNotifier::available() {
  if (!bus_.isConnected() || !bus_.interface()) return false;
  QDBusConnectionInterface* names = bus_.interface();
  if (names->isServiceRegistered(kService)) return true;
  const QDBusReply<QStringList> activatable = names->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

void DesktopNotifier::notify(const QString& title, const QString& text, const std::vector<NotificationAction>& actions,
                             std::function<void(const QString&)> on_action) {
  QStringList action_list;
  for (const NotificationAction& a : actions) action_list << a.key << a.label;
  QVariantMap hints;
  // The desktop matches the notification to the program's entry (its name and icon).
  if (!QGuiApplication::desktopFileName().isEmpty()) hints["desktop-entry"] = QGuiApplication::desktopFileName();
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  call << QString::fromUtf8("Quarrow盘") << uint(0) << QGuiApplication::desktopFileName() << title << text
       << action_list << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, on_action = std::move(on_action)](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isValid() && on_action) waiting_[reply.value()] = on_action;
            w->deleteLater();
          });
}

void DesktopNotifier::action_invoked(uint id, const QString& key) {
  const auto found = waiting_.find(id);
  if (found == waiting_.end()) return;
  const std::function<void(const QString&)> act = found->second;
  act(key);
}

void DesktopNotifier::closed(uint id, uint) { waiting_.erase(id); }

}  // namespace quarrow::gui
