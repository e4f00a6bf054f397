#include "gui/app/persisted_lists.h"

#include <memory>
#include <set>

#include "core/download/list_store.h"
#include "core/download/partial_file.h"
#include "core/download/task_records.h"
#include "gui/common/background.h"
#include "gui/app/main_window.h"
#include "gui/download/download_controller.h"

namespace quarrow::gui {

void install_persisted_lists(MainWindow& window) {
  MainWindow* main = &window;
  DownloadController* downloads = window.downloads();
  // Made at the first activation, after the lists were read; gone with the window.
  auto saver = std::make_shared<std::unique_ptr<download::ListSaver>>();
  window.on_first_activation = [main, downloads, saver] {
    download::LoadedLists lists = download::load_lists();
    // What a program killed while it saved a task's record left in its folders.
    std::set<Text> folders;
    for (const download::Task& task : lists.downloads)
      if (!task.folder.empty()) folders.insert(task.folder);
    downloads->engine().restore(std::move(lists.downloads), std::move(lists.completed));
    // Rows of a damaged list are left out; the next save writes the list without them.
    if (lists.unreadable > 0)
      main->show_balloon_tip(0, 0, QString::fromUtf8("下载列表中有 %1 行无法读取，已略过").arg(lists.unreadable));
    if (!folders.empty())
      run_in_background(main, make_cancel_flag(), [folders] {
        for (const Text& folder : folders) download::remove_stale_record_temporaries(folder);
        return 0;
      }, [](int) {});
    // Results come on the saver's thread, which ends before the window goes;
    // the window hears of them on its own.
    *saver = std::make_unique<download::ListSaver>(downloads->engine(), [main](const config::WriteResult& written) {
      QMetaObject::invokeMethod(
          main, [main, written] { main->report_save(SavePart::lists, written); }, Qt::QueuedConnection);
    });
  };
  window.retry_list_save = [saver] {
    if (*saver) (*saver)->save_soon();
  };
  window.on_exit_save = [main, downloads, saver] {
    saver->reset();  // ends its thread; what it had pending is written
    // The transfers end first, so the lists say what was under way.
    downloads->shutdown();
    main->report_save(SavePart::lists, download::save_lists(downloads->engine()));
  };
  // A window that goes without its exit save still writes what is pending.
  QObject::connect(main, &MainWindow::closing, downloads, [saver] { saver->reset(); });
}

}  // namespace quarrow::gui
