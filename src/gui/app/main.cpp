// quarrow: the desktop program.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>

#include "gui/app/app.h"
#include "gui/app/single_instance.h"
#include "gui/common/icons.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("quarrow");
  QApplication::setWindowIcon(quarrow::gui::app_icon());

  quarrow::gui::SingleInstance instance(QString::fromUtf8("Quarrow网盘禁止重复运行标识文本"));
  if (!instance.ensure_single_instance()) return 0;

  quarrow::gui::App app;
  QObject::connect(&instance, &quarrow::gui::SingleInstance::activation_requested, &app,
                   &quarrow::gui::App::activate);
  QObject::connect(&app, &quarrow::gui::App::finished, &application, &QApplication::quit, Qt::QueuedConnection);

  // SIGTERM (a session ending) and SIGINT end the program through the same exit save.
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe);
  QSocketNotifier notifier(g_signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(g_signal_pipe[0], &byte, 1);
    app.exit_program();
  });
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);

  app.start();
  int status = application.exec();
  return status;
}
