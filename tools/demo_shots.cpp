// quarrow-demo-shots: drives the desktop program's windows the way a person
// would, against the emulated service the demo script started, and saves what
// the screen shows at each step. Run by scripts/demo under Xvfb.
// Usage: quarrow-demo-shots OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <cstdio>
#include <functional>

#include "gui/app/app.h"
#include "gui/app/login_window.h"
#include "gui/app/main_window.h"
#include "gui/common/file_dialogs.h"
#include "gui/common/icons.h"
#include "gui/common/translations.h"
#include "gui/disk/disk_browser.h"
#include "core/download/task_records.h"
#include "core/text/codepage.h"
#include "gui/download/download_controller.h"
#include "gui/upload/upload_window.h"

namespace {

using quarrow::gui::MainWindow;
using quarrow::operator""_t;

void pause_ms(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool wait_until(const std::function<bool()>& ready, int ms = 20000) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (ready()) return true;
    pause_ms(50);
  }
  return ready();
}

bool shoot(const QString& folder, const char* name) {
  pause_ms(600);  // the last paint reaches the X server
  const QString path = folder + "/" + name;
  const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
  std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
  return saved;
}

// A right click on the disk-list row named `title`, then the menu item.
bool disk_command(MainWindow* w, const QString& title, QAction* item) {
  QTreeView* list = w->disk_list();
  const QAbstractItemModel* model = list->model();
  for (int i = 0; i < model->rowCount(); ++i) {
    const QModelIndex row = model->index(i, 0);
    if (row.data().toString() != title) continue;
    list->setCurrentIndex(row);
    emit list->customContextMenuRequested(list->visualRect(row).center());
    w->disk_menu().menu->hide();
    item->trigger();
    return true;
  }
  std::fprintf(stderr, "no row %s\n", qPrintable(title));
  return false;
}

// The disk-list row named `title` made current, and its menu opened from the keyboard.
bool open_row_menu(MainWindow* w, const QString& title) {
  QTreeView* list = w->disk_list();
  const QAbstractItemModel* model = list->model();
  for (int i = 0; i < model->rowCount(); ++i) {
    const QModelIndex row = model->index(i, 0);
    if (row.data().toString() != title) continue;
    list->setFocus();
    list->setCurrentIndex(row);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::sendEvent(list, &press);
    return true;
  }
  std::fprintf(stderr, "no row %s\n", qPrintable(title));
  return false;
}

int run(const QString& folder) {
  quarrow::gui::App app;
  app.start();
  if (!wait_until([&] { return app.login_window() && app.login_window()->isVisible(); })) return 1;
  QWidget* login = app.login_window();
  login->findChild<QLineEdit*>("编辑框_账号")->setText("demo");
  login->findChild<QLineEdit*>("编辑框_密码")->setText("demo123");
  shoot(folder, "1-login-window.png");
  login->findChild<QPushButton*>("按钮_登录")->click();

  MainWindow* w = nullptr;
  if (!wait_until([&] { return (w = app.main_window()) && w->first_activation_done() && !w->disk_browser()->listing(); }))
    return 1;
  w->move(20, 20);
  w->resize(650, 440);
  shoot(folder, "2-main-window.png");
  w->resize(980, 680);
  shoot(folder, "3-main-window-larger.png");

  // A folder's menu, as Shift+F10 opens it on the row: its words say 文件夹.
  if (!open_row_menu(w, QString::fromUtf8("加密分享"))) return 1;
  shoot(folder, "3b-folder-menu.png");
  w->disk_menu().menu->hide();

  // "下载文件" asks where to save: Qt's folder dialog, in Chinese.
  // Emptied first: files of an earlier run would give the new ones "(2)" names.
  const QString saves = QDir::temp().filePath("quarrow-demo-downloads");
  QDir(saves).removeRecursively();
  QDir().mkpath(saves);
  // The program's own file dialog, in the details view: dates, sizes and
  // types in Chinese although the demo runs under an English locale.
  // A folder with a few files, so the sizes show.
  const QString shown = QDir::temp().filePath("quarrow-demo-files");
  QDir().mkpath(shown);
  for (const auto& [name, size] : {std::pair{"说明.txt", 1234}, std::pair{"报告.pdf", 300 * 1024},
                                   std::pair{"照片.jpg", 2621440}}) {
    QFile file(QDir(shown).filePath(QString::fromUtf8(name)));
    if (file.open(QIODevice::WriteOnly)) file.resize(size);
  }
  w->folder_picker = [&] {
    QFileDialog* dialog = quarrow::gui::make_file_dialog(w, QString::fromUtf8("请选择保存位置"), shown);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    shoot(folder, "4-file-dialog.png");
    dialog->close();
    delete dialog;
    return saves;
  };
  // A download limit of 2 MB/s in force, shared by the transfers: the list and
  // the status bar show it.
  if (auto* limit = w->findChild<QSpinBox*>("编辑框_下载限速")) limit->setValue(2048);
  // Downloads held to a slow rate by the service: the list while several run,
  // one paused, one failed on a dead link.
  namespace dl = quarrow::download;
  dl::DownloadEngine& engine = w->downloads()->engine();
  const char* files[] = {"演示视频.mp4", "演示音乐.flac", "安装镜像.iso"};
  for (size_t i = 0; i < std::size(files); ++i) {
    if (!disk_command(w, QString::fromUtf8(files[i]), w->disk_menu().download)) return 1;
    // The row comes once the service has told its share link; it starts as it is added.
    wait_until([&] { return engine.count(dl::TaskList::download) > i; });
  }
  const QByteArray share_host = qgetenv("QUARROW_SHARE_HOST");
  engine.add(dl::new_task("旧链接.zip"_t, "12.0 M"_t, quarrow::Text::from_utf8(share_host.toStdString()) + "/inosuchshare",
                          {}, quarrow::util::from_local_path(saves.toStdString()) + "/"));
  w->tabs()->setCurrentIndex(1);
  wait_until([&] {
    int moving = 0;
    bool failed = false;
    for (const dl::Task& t : engine.tasks(dl::TaskList::download)) {
      moving += t.done > 0 && t.speed > 0;
      failed = failed || t.state == dl::TaskState::failed;
    }
    return moving >= 3 && failed;
  });
  const std::vector<dl::Task> rows = engine.tasks(dl::TaskList::download);
  engine.pause({rows[2].id});
  w->download_list()->setCurrentIndex(w->download_list()->model()->index(0, 0));
  pause_ms(2500);
  shoot(folder, "5-download-list.png");
  engine.pause_all();
  wait_until([&] { return !engine.stats().running; });

  // A folder comes down whole: its files join the list as its folders are listed.
  w->tabs()->setCurrentIndex(0);
  w->folder_picker = [saves] { return saves; };
  if (!disk_command(w, QString::fromUtf8("项目资料"), w->disk_menu().download)) return 1;
  wait_until([&] { return engine.count(quarrow::download::TaskList::download) >= 6; });
  w->tabs()->setCurrentIndex(1);
  wait_until([&] { return engine.stats().active >= 2 && engine.stats().speed > 0; });
  pause_ms(1500);
  shoot(folder, "8-folder-download.png");
  engine.pause_all();
  wait_until([&] { return !engine.stats().running; });

  // A folder dropped on the upload window: a row per folder and file of its tree.
  const QString tree = QDir::temp().filePath("quarrow-demo-upload/旅行照片");
  for (const char* sub : {"", "/第一天", "/第一天/原图", "/第二天"}) QDir().mkpath(tree + QString::fromUtf8(sub));
  for (const char* file : {"/行程.txt", "/第一天/海边.jpg", "/第一天/原图/海边-原图.jpg", "/第二天/山顶.jpg", "/空文件.txt"}) {
    QFile f(tree + QString::fromUtf8(file));
    if (f.open(QIODevice::WriteOnly) && !QString::fromUtf8(file).contains(QString::fromUtf8("空")))
      f.write(QByteArray(20000, 'x'));
  }
  quarrow::gui::UploadWindow* upload = quarrow::gui::UploadWindow::open(w->upload_target());
  upload->move(w->x() + 80, w->y() + 80);
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(tree)});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(upload, &enter);
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(upload, &drop);
  wait_until([&] { return upload->upload_list()->topLevelItemCount() > 0; }, 3000);
  shoot(folder, "9-upload-dropped-folder.png");
  upload->close();

  w->tabs()->setCurrentIndex(3);
  shoot(folder, "6-settings.png");

  w->tabs()->setCurrentIndex(0);
  if (!disk_command(w, QString::fromUtf8("加密分享"), w->disk_menu().set_password)) return 1;
  QWidget* dialog = nullptr;
  wait_until([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "FolderPasswordDialog" && top->isVisible()) dialog = top;
    return dialog != nullptr;
  });
  if (dialog) dialog->move(w->x() + 120, w->y() + 90);
  shoot(folder, "7-password-dialog.png");
  if (dialog) dialog->close();

  app.exit_program();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quarrow::gui::use_chinese_locale();
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(quarrow::gui::app_icon());
  quarrow::gui::install_qt_translations();
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarrow-demo-shots OUTPUT_FOLDER\n");
    return 2;
  }
  return run(QString::fromLocal8Bit(argv[1]));
}
