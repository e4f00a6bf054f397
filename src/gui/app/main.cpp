// quarrow: the desktop program.
#include <QApplication>

#include "gui/app/app.h"
#include "gui/app/exit_signals.h"
#include "gui/app/single_instance.h"
#include "gui/common/icons.h"
#include "gui/common/translations.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("quarrow");
  QApplication::setWindowIcon(quarrow::gui::app_icon());
  quarrow::gui::install_qt_translations();

  quarrow::gui::SingleInstance instance(QString::fromUtf8("Quarrow网盘禁止重复运行标识文本"));
  if (!instance.ensure_single_instance()) return 0;

  quarrow::gui::App app;
  QObject::connect(&instance, &quarrow::gui::SingleInstance::activation_requested, &app,
                   &quarrow::gui::App::activate);
  QObject::connect(&app, &quarrow::gui::App::finished, &application, &QApplication::quit, Qt::QueuedConnection);
  quarrow::gui::ExitSignals signals_([&app] { app.exit_program(); });

  app.start();
  return QApplication::exec();
}
