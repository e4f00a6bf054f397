// SIGTERM (a session ending) and SIGINT end the program through the same exit
// save as "退出云盘": the handler only writes a byte to a socket the event loop
// watches, and the exit runs on the UI thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace quarrow::gui {

class ExitSignals : public QObject {
  Q_OBJECT
 public:
  ExitSignals(std::function<void()> on_signal, QObject* parent = nullptr);
  ~ExitSignals() override;

 private:
  std::function<void()> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quarrow::gui
