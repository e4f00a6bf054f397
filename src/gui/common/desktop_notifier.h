// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus), so that they reach its
// list and history and can carry actions. Where no server runs, callers fall
// back to the tray's balloon.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace quarrow::gui {

struct NotificationAction {
  QString key;    // what on_action receives
  QString label;  // the button's words
};

class DesktopNotifier : public QObject {
  Q_OBJECT
 public:
  // On the bus notifier_hooks() gives, the session bus by default.
  explicit DesktopNotifier(QObject* parent = nullptr);

  // A notification server runs on the bus, or the bus would start one. Known
  // without waiting: asked once when made, then followed as servers come and go.
  bool available() const { return running_ || activatable_; }
  // Sends one notification without waiting for the server's answer;
  // `on_action` receives the key of the action the user picks, if any.
  void notify(const QString& title, const QString& text, const std::vector<NotificationAction>& actions = {},
              std::function<void(const QString& key)> on_action = {});

 private slots:
  void action_invoked(uint id, const QString& key);
  void closed(uint id, uint reason);

 private:
  void ask_availability();

  QDBusConnection bus_;
  bool running_ = false;
  bool activatable_ = false;
  std::map<uint, std::function<void(const QString&)>> waiting_;  // by the server's id
};

struct NotifierHooks {
  // The bus the notifications go over (tests give one of their own).
  std::function<QDBusConnection()> bus;
};
NotifierHooks& notifier_hooks();

}  // namespace quarrow::gui
