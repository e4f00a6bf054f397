// quarrow: the desktop program.
#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include "gui/app/app.h"
#include "gui/app/exit_signals.h"
#include "gui/app/single_instance.h"
#include "gui/common/icons.h"
#include "gui/common/translations.h"

namespace {

// Printed on stderr, with exit status 2, for any option still in argv after Qt has taken its own.
constexpr char kUsage[] =
    "Usage: quarrow [--version | --tray] [TEXT_OR_LINK...]\n"
    "  --tray  start in the system tray, without showing the window (as the session starts it)\n"
    "Share links, share texts or file URLs open NewTaskWindow with them, in the\n"
    "program that already runs when there is one. The desktop program takes no\n"
    "other options besides Qt's own (such as -platform).\n";

}  // namespace

int main(int argc, char** argv) {
  // Before QApplication, which needs a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quarrow %s\n", QUARROW_VERSION);
    return 0;
  }
  quarrow::gui::use_chinese_locale();
  QApplication application(argc, argv);
  // QApplication has taken its own options out of argv: what is left are --tray,
  // links, and unknown options.
  bool tray = false;
  QStringList texts;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == "--tray") {
      tray = true;
      continue;
    }
    if (arg.startsWith('-')) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    texts << arg;
  }
  // Hiding to the tray closes the last window, so the program ends only through App::finished.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("quarrow");
  QApplication::setApplicationVersion(QUARROW_VERSION);
  // The desktop entry's name: desktops match the window and its notifications to it.
  QGuiApplication::setDesktopFileName("io.github.quarrow.Quarrow");
  QApplication::setWindowIcon(quarrow::gui::app_icon());
  quarrow::gui::install_qt_translations();

  quarrow::gui::SingleInstance instance(QString::fromUtf8("Quarrow网盘禁止重复运行标识文本"));
  // Several texts become one, joined by newlines. With no texts the result is empty and no task
  // window opens.
  const QString text = texts.join('\n');
  // When this returns false the process ends with status 0; by the usage text, the texts then go
  // to the program already running.
  if (!instance.ensure_single_instance(text)) return 0;

  quarrow::gui::App app;
  app.start_in_tray = tray;
  app.serve_instance(instance);
  if (!text.isEmpty()) app.open_new_task(text);
  // Queued, so quit runs once the emitter of finished has returned to the event loop.
  QObject::connect(&app, &quarrow::gui::App::finished, &application, &QApplication::quit, Qt::QueuedConnection);
  // SIGTERM and SIGINT call the same exit_program as the tray's exit.
  quarrow::gui::ExitSignals signals_([&app] { app.exit_program(); });

  app.start();
  const int status = QApplication::exec();
  // A refusal from the app makes the status 1, whatever exec returned.
  return app.refused() ? 1 : status;
}
