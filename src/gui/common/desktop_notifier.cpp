/*
 * Sends desktop notifications over D-Bus and routes the user's action clicks back to the callbacks
 * given with them. The constructor subscribes to the server's ActionInvoked and NotificationClosed
 * signals, watches the service's owner and asks, without waiting, whether a server runs or can be
 * started. notify() records a callback under the id the server returns. That callback stays in
 * waiting_ until the server reports that notification closed.
 */
#include "gui/common/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

namespace quarrow::gui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusConnection bus_of_hooks() {
  // The hook's bus when a test set one, else the session bus.
  return notifier_hooks().bus ? notifier_hooks().bus() : QDBusConnection::sessionBus();
}

}  // namespace

NotifierHooks& notifier_hooks() {
  static NotifierHooks hooks;
  return hooks;
}

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent), bus_(bus_of_hooks()) {
  // With no bus, nothing is subscribed and available() stays false.
  if (!bus_.isConnected()) return;
  bus_.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(action_invoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(closed(uint, uint)));
  auto* watcher = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { running_ = !owner.isEmpty(); });
  ask_availability();
}

// The UI thread never waits on the bus: both questions are asked without waiting.
void DesktopNotifier::ask_availability() {
  const QString bus_name = QStringLiteral("org.freedesktop.DBus");
  const QString bus_path = QStringLiteral("/org/freedesktop/DBus");
  QDBusMessage owner = QDBusMessage::createMethodCall(bus_name, bus_path, bus_name, "NameHasOwner");
  owner << kService;
  auto* has_owner = new QDBusPendingCallWatcher(bus_.asyncCall(owner), this);
  connect(has_owner, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<bool> reply = *w;
    // This answer only ever turns running_ on; the owner watcher is what turns it off.
    if (reply.isValid() && reply.value()) running_ = true;
    w->deleteLater();
  });
  auto* names = new QDBusPendingCallWatcher(
      bus_.asyncCall(QDBusMessage::createMethodCall(bus_name, bus_path, bus_name, "ListActivatableNames")), this);
  connect(names, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<QStringList> reply = *w;
    // True only when the bus lists the notification service among the names it can start.
    activatable_ = reply.isValid() && reply.value().contains(kService);
    w->deleteLater();
  });
}

void DesktopNotifier::notify(const QString& title, const QString& text, const std::vector<NotificationAction>& actions,
                             std::function<void(const QString&)> on_action) {
  QStringList action_list;
  // The spec's flat list of pairs, e.g. {key "open", label "打开"} becomes "open", "打开".
  for (const NotificationAction& a : actions) action_list << a.key << a.label;
  QVariantMap hints;
  // The desktop matches the notification to the program's entry (its name and icon).
  if (!QGuiApplication::desktopFileName().isEmpty()) hints["desktop-entry"] = QGuiApplication::desktopFileName();
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  // The arguments are the app name, replaces_id 0 (a new notification), the icon, the summary, the
  // body, the actions, the hints, and an expiry of -1, which leaves the timeout to the server.
  call << QString::fromUtf8("Quarrow盘") << uint(0) << QGuiApplication::desktopFileName() << title << text
       << action_list << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, on_action = std::move(on_action)](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<uint> reply = *w;
            // Only a valid reply with a callback is kept, keyed by the server's id; an action on
            // any other id is ignored.
            if (reply.isValid() && on_action) waiting_[reply.value()] = on_action;
            w->deleteLater();
          });
}

void DesktopNotifier::action_invoked(uint id, const QString& key) {
  const auto found = waiting_.find(id);
  if (found == waiting_.end()) return;
  // Run from a copy, so a change to waiting_ during the callback does not affect the function
  // being run.
  const std::function<void(const QString&)> act = found->second;
  act(key);
}

// Whatever the reason, the id's callback is dropped; an unknown id changes nothing.
void DesktopNotifier::closed(uint id, uint) { waiting_.erase(id); }

}  // namespace quarrow::gui
