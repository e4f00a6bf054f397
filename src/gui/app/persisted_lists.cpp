#include "gui/app/persisted_lists.h"

#include <memory>

#include "core/download/list_store.h"
#include "gui/app/main_window.h"
#include "gui/download/download_controller.h"

namespace quarrow::gui {

void install_persisted_lists(MainWindow& window) {
  MainWindow* main = &window;
  DownloadController* downloads = window.downloads();
  // Made at the first activation, after the lists were read; gone with the window.
  auto saver = std::make_shared<std::unique_ptr<download::ListSaver>>();
  window.on_first_activation = [downloads, saver] {
    download::LoadedLists lists = download::load_lists();
    downloads->engine().restore(std::move(lists.downloads), std::move(lists.completed));
    *saver = std::make_unique<download::ListSaver>(downloads->engine());
  };
  window.on_exit_save = [main, downloads, saver] {
    saver->reset();  // ends its thread; what it had pending is written
    // The transfers end first, so the lists say what was under way.
    downloads->shutdown();
    config::WriteResult written = download::save_lists(downloads->engine());
    if (!written) emit main->settings_not_saved(QString::fromStdString(written.error));
  };
  // A window that goes without its exit save still writes what is pending.
  QObject::connect(main, &MainWindow::closing, downloads, [saver] { saver->reset(); });
}

}  // namespace quarrow::gui
