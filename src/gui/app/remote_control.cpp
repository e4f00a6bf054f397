/*
 * Keeps the remote API server in step with the settings. apply copies the fixed folder and the ke
 * setting into a mutex-guarded Defaults shared with the server's threads, then starts or stops the
 * server as remote_control says. start loads or makes the token in the run directory, starts the
 * server and writes its address file; any failure puts its reason in the address box and leaves
 * server_ empty. stop does the reverse: stops the server, removes the address file and clears the
 * box.
 */
#include "gui/app/remote_control.h"

#include "core/config/run_dir.h"
#include "daemon/remote_server.h"
#include "daemon/rpc_token.h"
#include "daemon/run_files.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

RemoteControl::RemoteControl(download::DownloadEngine& engine, QLineEdit* address_box, QObject* parent)
    : QObject(parent), engine_(engine), address_box_(address_box) {}

RemoteControl::~RemoteControl() { stop(); }

void RemoteControl::apply(const config::Settings& settings) {
  {
    // The server's threads read these through api.defaults, so the write holds the same mutex.
    std::lock_guard lock(defaults_->mutex);
    defaults_->values = {settings.fixed_folder, settings.smart_ke};
  }
  // Only a change of the setting starts or stops; applying the same value again leaves a running
  // server alone.
  if (settings.remote_control && !server_) start();
  else if (!settings.remote_control && server_) stop();
}

void RemoteControl::start() {
  const Text run_dir = config::run_dir();
  const daemon::TokenFile token = daemon::load_or_make_token(run_dir);
  if (token.token.empty()) {
    show_address(QString::fromUtf8("无法开启：") + QString::fromStdString(token.error));
    return;
  }
  daemon::EngineApi api;
  api.engine = &engine_;
  // The lambda holds the shared_ptr, not this, so Defaults outlives any server call, and each call
  // returns a copy taken under the lock.
  api.defaults = [defaults = defaults_] {
    std::lock_guard lock(defaults->mutex);
    return defaults->values;
  };
  daemon::ServerOptions options;
  options.token = token.token;
  auto server = std::make_unique<daemon::RemoteServer>(api, options);
  std::string error;
  if (!server->start(&error)) {
    show_address(QString::fromUtf8("无法开启：") + QString::fromStdString(error));
    return;
  }
  if (!daemon::write_address(run_dir, server->base_url(), &error)) {
    show_address(QString::fromUtf8("无法开启：") + QString::fromStdString(error));
    return;  // the server stops with `server`: no client could find it
  }
  // server_ is set only once every step succeeded, so serving() is true only with an address file
  // written.
  server_ = std::move(server);
  show_address(page_url());
}

void RemoteControl::stop() {
  if (!server_) return;
  server_->stop();
  daemon::remove_address(config::run_dir(), server_->base_url());
  server_.reset();
  show_address({});
}

QString RemoteControl::page_url() const { return server_ ? QString::fromStdString(server_->page_url()) : QString(); }

void RemoteControl::show_address(const QString& text) {
  if (!address_box_) return;
  address_box_->setText(text);
  // Cursor at 0 keeps the start of a long address or message in view.
  address_box_->setCursorPosition(0);
}

}  // namespace quarrow::gui
