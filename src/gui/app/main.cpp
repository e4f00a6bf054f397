// quarrow: the desktop program.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "gui/app/app.h"
#include "gui/app/exit_signals.h"
#include "gui/app/single_instance.h"
#include "gui/common/icons.h"
#include "gui/common/translations.h"

namespace {

constexpr char kUsage[] =
    "Usage: quarrow [--version | --tray]\n"
    "  --tray  start in the system tray, without showing the window (as the session starts it)\n"
    "The desktop program takes no other options besides Qt's own (such as -platform).\n";

}  // namespace

int main(int argc, char** argv) {
  // Before QApplication, which needs a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quarrow %s\n", QUARROW_VERSION);
    return 0;
  }
  quarrow::gui::use_chinese_locale();
  QApplication application(argc, argv);
  // QApplication has taken its own options out of argv: anything left but --tray is unknown.
  const bool tray = argc == 2 && std::strcmp(argv[1], "--tray") == 0;
  if (argc > 1 && !tray) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("quarrow");
  QApplication::setApplicationVersion(QUARROW_VERSION);
  // The desktop entry's name: desktops match the window and its notifications to it.
  QGuiApplication::setDesktopFileName("io.github.quarrow.Quarrow");
  QApplication::setWindowIcon(quarrow::gui::app_icon());
  quarrow::gui::install_qt_translations();

  quarrow::gui::SingleInstance instance(QString::fromUtf8("Quarrow网盘禁止重复运行标识文本"));
  if (!instance.ensure_single_instance()) return 0;

  quarrow::gui::App app;
  app.start_in_tray = tray;
  QObject::connect(&instance, &quarrow::gui::SingleInstance::activation_requested, &app,
                   &quarrow::gui::App::activate);
  QObject::connect(&app, &quarrow::gui::App::finished, &application, &QApplication::quit, Qt::QueuedConnection);
  quarrow::gui::ExitSignals signals_([&app] { app.exit_program(); });

  app.start();
  return QApplication::exec();
}
