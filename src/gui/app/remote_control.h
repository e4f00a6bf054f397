// 远程控制: while the setting is on, the desktop program serves the remote
// API and web page over its window's download engine, as quarrow-cli daemon
// does, on threads of the server's own. Those threads never touch a widget:
// what new tasks take (the save folder, 智能处理ke扩展名) is a copy they read.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <string>

#include "core/config/settings.h"
#include "core/download/engine.h"
#include "daemon/engine_methods.h"

namespace quarrow::daemon {
class RemoteServer;
}

namespace quarrow::gui {

class RemoteControl : public QObject {
  Q_OBJECT
 public:
  // `address_box` shows the page's address, or why it is not served.
  RemoteControl(download::DownloadEngine& engine, QLineEdit* address_box, QObject* parent);
  ~RemoteControl() override;

  // Serves while settings.remote_control is on; new tasks take its folder.
  void apply(const config::Settings& settings);
  // Ends every request under way and joins the server's threads (before the engine goes).
  void stop();

  bool serving() const { return server_ != nullptr; }
  // The page with its token; "" while not serving.
  QString page_url() const;

 private:
  struct Defaults {
    std::mutex mutex;
    daemon::AddDefaults values;
  };
  void start();
  void show_address(const QString& text);

  download::DownloadEngine& engine_;
  QPointer<QLineEdit> address_box_;
  std::shared_ptr<Defaults> defaults_ = std::make_shared<Defaults>();
  std::unique_ptr<daemon::RemoteServer> server_;
};

}  // namespace quarrow::gui
